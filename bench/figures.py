"""Medians and percentiles of the runs' samples."""

import statistics


def median(values):
    return statistics.median(values) if values else float("nan")


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))] if ordered else float("nan")


def trimmed_mean(values, fraction=0.1):
    """The mean of the values left when `fraction` of them is taken off each end: spared the
    outliers as a median is, but not held to the steps of a coarse timer as a median is."""
    ordered = sorted(values)
    cut = int(fraction * len(ordered))
    kept = ordered[cut:len(ordered) - cut]
    return statistics.fmean(kept) if kept else float("nan")
