"""Asset serving: answering each embedded asset's request against plain Brotli decompression."""


def asset_serving(suite):
    medians = suite.google_benchmark_medians("vorn_asset_bench")
    worst = 0.0
    for name in sorted(medians):
        if not name.startswith("answer/"):
            continue
        key = name[len("answer"):]
        answer, floor = medians[name], medians["brotli" + key]
        ratio = answer["cpu_time"] / floor["cpu_time"]
        worst = max(worst, ratio)
        suite.row("assets", key, "%.0f ns, %.0f MB/s" % (answer["cpu_time"], answer["bytes_per_second"] / 1e6),
                  "brotli %.0f ns, %.0f MB/s (%.2fx)" % (floor["cpu_time"], floor["bytes_per_second"] / 1e6, ratio),
                  "<= 1.20x", "met" if ratio <= 1.2 else "MISSED")
    suite.notes.append("asset serving: Google Benchmark, %d interleaved repetitions, medians; worst ratio %.2fx"
                       % (suite.args.asset_repetitions, worst))
