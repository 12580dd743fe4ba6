"""The bridge and the link relay under load, all on loopback: many calls in flight, pages that
leave with calls outstanding, a default browser that never returns, bursts of second starts, and
links that are huge or not text. Figures go to artifacts/stress-figures.txt; nothing here asserts
on time."""

import statistics
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

from conftest import APP_ORIGIN, REMOTE_URL
from harness import poll, wait_until
from processes import stop, with_environment

# Subscribes one handler that records every oauth-callback payload in window.__got.
SUBSCRIBE = """window.__got = [];
__NATIVE__.event.listen('oauth-callback', event => __got.push(event.payload)).then(() => true)"""


def note(artifacts, text):
    with open(artifacts / "stress-figures.txt", "a") as figures:
        figures.write(text + "\n")
    print(text)


def received(session, count, timeout=60.0):
    return poll(lambda: session.execute("return window.__got"), until=lambda got: len(got) >= count,
                timeout=timeout)


def page_loaded(session, url):
    wait_until(lambda: session.url.startswith(url)
               and session.execute("return document.readyState") == "complete",
               what=f"{url} to load")


def test_ten_thousand_calls_in_flight_each_get_their_own_answer(session, artifacts):
    answers = session.settle("""(async () => {
      const started = performance.now();
      const answers = await Promise.all(Array.from({length: 10000}, (_, i) =>
        __NATIVE__.invoke('greet', {name: 'n' + i})));
      return {answers, ms: performance.now() - started};
    })()""")["value"]
    assert answers["answers"] == [f"Hello, n{i}! Welcome to Vorn" for i in range(10000)]
    note(artifacts, f"10,000 greet calls in flight: all answered in {answers['ms']:.0f} ms")


# Calls of every kind, made in one turn and across turns: (call, answer at once?, expected). The
# browser calls answer later, on their own, and must not hold up or disturb the others.
MIXED_CALLS = [
    ("__NATIVE__.invoke('greet', {name: 'g' + i})", lambda i: ("ok", f"Hello, g{i}! Welcome to Vorn")),
    ("__NATIVE__.invoke('get_app_version', {ignored: i})", lambda i: ("ok", "2.0.0")),
    ("__NATIVE__.invoke('missing' + i)", lambda i: ("err", f"Command missing{i} not found")),
    ("__NATIVE__.invoke('greet', {name: i})",
     lambda i: ("err-prefix", "invalid args `name` for command `greet`: ")),
    ("__NATIVE__.event.listen((i - 4) % 12 ? 'oauth-callback' : 'bad name', () => {}).then(off => typeof off)",
     lambda i: ("ok", "function") if (i - 4) % 12 else ("err-prefix", "invalid args `event` for command `listen`")),
    ("__NATIVE__.invoke('greet', {name: 'g' + i, extra: 10n})",
     lambda i: ("err-prefix", "")),  # not JSON: rejected in the page, never sent
]
LATER_CALLS = {  # call number -> (call, expected); few, since each starts the fake browser
    7: ("__NATIVE__.invoke('open_oauth_url', {url: 'https://127.0.0.1:47480/batch' + i})", ("ok", None)),
    1500: ("__NATIVE__.invoke('open_oauth_url', {})",
           ("err", "invalid args `url` for command `open_oauth_url`: command open_oauth_url missing "
                   "required key url")),
    2999: ("__NATIVE__.invoke('open_oauth_url', {url: 'https://127.0.0.1:47480/batch' + i})", ("ok", None)),
}


def test_calls_of_every_kind_in_one_turn_and_across_turns_each_settle_once(session, artifacts):
    page_loaded(session, REMOTE_URL)
    count = 3000
    makers = "[" + ",".join(f"i => {call}" for call, _ in MIXED_CALLS) + "]"
    later = "{" + ",".join(f"{i}: i => {call}" for i, (call, _) in LATER_CALLS.items()) + "}"
    result = session.settle(f"""(async () => {{
      const makers = {makers}, later = {later};
      const settled = [];
      const make = i => (later[i] || makers[i % makers.length])(i).then(
        value => settled.push([i, 'ok', value === undefined ? null : value]),
        reason => settled.push([i, 'err', String(reason)]));
      const started = performance.now();
      const all = [];
      // Most calls in one turn; the rest from microtasks, from timers, and from the answers of
      // earlier calls, so that batches of every size meet.
      for (let i = 0; i < 2000; i++) all.push(make(i));
      for (let i = 2000; i < 2300; i++) all.push(Promise.resolve().then(() => make(i)));
      for (let i = 2300; i < 2600; i += 10) all.push(new Promise(done => setTimeout(() => {{
        const group = [];
        for (let j = i; j < i + 10; j++) group.push(make(j));
        done(Promise.all(group));
      }}, 0)));
      all.push((async () => {{ for (let i = 2600; i < {count}; i++) await make(i); }})());
      await Promise.all(all);
      return {{settled, ms: performance.now() - started}};
    }})()""")["value"]
    settled = result["settled"]
    numbers = [entry[0] for entry in settled]
    assert sorted(numbers) == list(range(count)), "a call settled twice or never"
    for number, kind, value in settled:
        expected = LATER_CALLS[number][1] if number in LATER_CALLS else MIXED_CALLS[number % len(MIXED_CALLS)][1](number)
        if expected[0] == "err-prefix":
            assert kind == "err" and value.startswith(expected[1]), (number, kind, value)
        else:
            assert [kind, value] == list(expected), (number, kind, value)
    # Invoke calls answered at once are settled in the order they were made within one turn (the
    # listen calls settle through a longer promise chain, and the BigInt call in the page itself).
    first_turn = [n for n in numbers if n < 2000 and n not in LATER_CALLS and n % len(MIXED_CALLS) < 4]
    assert first_turn == sorted(first_turn)
    note(artifacts, f"{count} mixed calls in one turn and across turns: all settled in {result['ms']:.0f} ms")


def test_forged_batches_and_replies_leave_real_calls_answered_once(session):
    page_loaded(session, REMOTE_URL)
    # Page code can raise DOM events of any name, calls and answers in the bridge's format among
    # them; calls and answers travel in no DOM event, so nothing forged this way reaches the native
    # side or settles a call.
    answers = session.settle("""(async () => {
      const forged = ['', 'not json', '{}', '[]', '[null, 5, "x", [1, "spawn"], [2, 9]]',
                      '[[424242, 0, "greet", {"name": "f"}]]',
                      '[[424243, "invoke", "greet", {"name": "f"}]]',
                      '[' + '['.repeat(5000) + ']'.repeat(5000) + ']'];
      const real = Array.from({length: 200}, (_, i) => __NATIVE__.invoke('greet', {name: 'r' + i}));
      for (const detail of forged) {
        dispatchEvent(new CustomEvent('vorn-bridge:call', {detail}));
        dispatchEvent(new CustomEvent('vorn-bridge:reply', {detail}));
      }
      dispatchEvent(new CustomEvent('vorn-bridge:call', {detail: {not: 'text'}}));
      dispatchEvent(new CustomEvent('vorn-bridge:reply', {detail: '[[999999, 1, "forged"]]'}));
      return Promise.all(real);
    })()""")
    assert answers == {"value": [f"Hello, r{i}! Welcome to Vorn" for i in range(200)]}


@pytest.mark.parametrize("leave", ["reload", "navigate to the application origin"])
def test_leaving_a_page_with_calls_outstanding_drops_their_answers(app, session, leave):
    page_loaded(session, REMOTE_URL)
    target = {"reload": REMOTE_URL, "navigate to the application origin": f"{APP_ORIGIN}/login.html"}[leave]
    session.execute("""
      for (let i = 0; i < 5000; i++) __NATIVE__.invoke('greet', {name: 'old' + i});
      for (let i = 0; i < 4; i++) __NATIVE__.invoke('open_oauth_url', {url: 'https://127.0.0.1:47480/old' + i});
      window.__old = true;
      if (arguments[0] === 'reload') location.reload(); else location.href = arguments[1];
    """, leave, target)
    wait_until(lambda: _is_new_page(session, target), what="the next page")
    # The next page's calls start again at the first call number: an answer meant for the old
    # page must not settle one of them.
    answers = session.settle("""Promise.all(Array.from({length: 300}, (_, i) =>
        __NATIVE__.invoke('greet', {name: 'new' + i})))""")
    assert answers == {"value": [f"Hello, new{i}! Welcome to Vorn" for i in range(300)]}
    assert session.settle("__NATIVE__.invoke('get_app_version')") == {"value": "2.0.0"}


def _is_new_page(session, url):
    try:
        return (session.url.startswith(url) and session.execute(
            "return document.readyState === 'complete' && !window.__old") is True)
    except Exception:  # the driver may answer while the old page is going away
        return False


def round_trips(session, count=200):
    """Times `count` get_app_version calls one after the other, in ms per call."""
    return session.settle(f"""(async () => {{
      const times = [];
      for (let i = 0; i < {count}; i++) {{
        const start = performance.now();
        if (await __NATIVE__.invoke('get_app_version') !== '2.0.0') throw new Error('wrong answer');
        times.push(performance.now() - start);
      }}
      return times;
    }})()""")["value"]


def summary(times):
    ordered = sorted(times)
    return (f"median {statistics.median(ordered):.2f} ms, p95 {ordered[int(len(ordered) * 0.95)]:.2f} ms, "
            f"max {ordered[-1]:.2f} ms over {len(ordered)} calls")


def test_a_browser_that_never_returns_leaves_the_window_responsive(launch_app, desktop, artifacts):
    app = launch_app(env={"VORN_FAKE_BROWSER_MODE": "hang", "VORN_FAKE_BROWSER_HANG_SECONDS": "120"})
    session = app.session
    # A script run before the start page has handed over would die with it.
    page_loaded(session, REMOTE_URL)
    try:
        before = round_trips(session)
        opens = session.settle("""(async () => {
          const start = performance.now();
          const answers = await Promise.all(Array.from({length: 8}, (_, i) =>
            __NATIVE__.invoke('open_oauth_url', {url: 'https://127.0.0.1:47480/hang' + i})));
          return {answers, ms: performance.now() - start};
        })()""")["value"]
        assert opens["answers"] == [None] * 8
        hanging = wait_until(lambda: len(browsers(desktop)) >= 8 and browsers(desktop),
                             what="the hanging browsers")
        during = round_trips(session)
        assert all(pid in browsers(desktop) for pid in hanging), "the browsers stopped hanging"
        note(artifacts, f"8 open_oauth_url calls with a hanging browser: answered in {opens['ms']:.0f} ms")
        note(artifacts, f"get_app_version round trips before: {summary(before)}")
        note(artifacts, f"get_app_version round trips with 8 hanging browsers: {summary(during)}")
    finally:
        stop(browsers(desktop))


def browsers(desktop):
    return with_environment("VORN_FAKE_BROWSER_LOG", str(desktop.browser_log))


def test_a_burst_of_second_starts_delivers_every_link_once_in_order(app, session, artifacts):
    desktop = app.desktop
    assert session.settle(SUBSCRIBE) == {"value": True}
    starts, per_start = 20, 50
    links = [[f"vorn://oauth/callback?code={s}-{i}" for i in range(per_start)] for s in range(starts)]
    began = time.monotonic()
    with ThreadPoolExecutor(max_workers=starts) as pool:
        statuses = list(pool.map(lambda own: desktop.run(desktop.binary, *own, timeout=120), links))
    forwarded = time.monotonic() - began
    assert statuses == [0] * starts
    got = received(session, starts * per_start)
    delivered = time.monotonic() - began
    assert sorted(got) == sorted(link.split("?", 1)[1] for own in links for link in own)
    for s in range(starts):
        mine = [payload for payload in got if payload.startswith(f"code={s}-")]
        assert mine == [f"code={s}-{i}" for i in range(per_start)], f"start {s}"
    # One delivery is relayed at once: its links are not interleaved with another's.
    runs = [payload.split("=")[1].split("-")[0] for payload in got]
    assert sum(1 for a, b in zip(runs, runs[1:]) if a != b) == starts - 1
    note(artifacts, f"{starts} parallel second starts x {per_start} links: forwarded in {forwarded:.2f} s, "
                    f"all {len(got)} events in the page after {delivered:.2f} s")


HOSTILE = [  # raw link bytes -> what the page may get: a set of allowed payload lists
    (b"vorn://oauth/callback?code=" + b"a" * 120_000, {("code=" + "a" * 120_000,)}),
    (b"vorn://oauth/callback#access_token=" + b"t" * 120_000, {("access_token=" + "t" * 120_000,)}),
    # Bytes that are not UTF-8: skipped, or relayed with each bad byte as U+FFFD or as its own
    # percent-escape, never as the raw bytes.
    (b"vorn://oauth/callback?code=\xff\xfe", {(), ("code=%EF%BF%BD%EF%BF%BD",), ("code=%FF%FE",)}),
    (b"vorn://oauth/callback#state=\xc3(x", {(), ("state=%EF%BF%BD(x",), ("state=%C3(x",)}),
    (b"vorn://\xff\xfe/callback?code=host", {(), ("code=host",)}),
    (b"\xff\xfe\xfd", {()}),
    # A host of many non-ASCII labels, whose domain processing grows with the square of the count.
    (("vorn://" + "ü." * 40_000 + "x/?code=labels").encode(), {(), ("code=labels",)}),
    (b"vorn://oauth/callback?code=nul\x01\x7f", {(), ("code=nul%01%7F",)}),
]


def test_huge_and_malformed_links_are_skipped_or_relayed_and_the_app_lives_on(app, session):
    desktop = app.desktop
    assert session.settle(SUBSCRIBE) == {"value": True}
    for number, (link, allowed) in enumerate(HOSTILE):
        session.execute("window.__got = []")
        assert desktop.run(desktop.binary, link, f"vorn://oauth/callback?code=sentinel{number}") == 0
        got = received(session, 1)
        assert got[-1] == f"code=sentinel{number}", link[:60]
        assert tuple(got[:-1]) in allowed, (link[:60], [payload[:60] for payload in got[:-1]])


def test_links_megabytes_long_from_the_bus_are_relayed(app, session, artifacts):
    bus_links = pytest.importorskip("bus_links", reason="needs python3-gi to talk to the bus")
    assert session.settle(SUBSCRIBE) == {"value": True}
    forms = {"replaced": "code=" + "%EF%BF%BD" * 8, "escaped": "code=" + "%FE" * 8}
    for size in (1 << 20, 4 << 20, 16 << 20):
        code = ("x" * 61 + "%20=") * (size // 65)
        links = [f"vorn://oauth/callback?code={code}".encode(),
                 b"vorn://oauth/callback?code=" + b"\xfe" * (1 << 20),
                 b"vorn://oauth/callback?code=after"]
        began = time.monotonic()
        assert bus_links.deliver(*links) == 0
        got = poll(lambda: session.execute(
            "return window.__got.map(p => [p.length, p.slice(0, 80), p.slice(-40)])"),
            until=lambda g: len(g) >= 1 and g[-1][1] == "code=after", timeout=120)
        elapsed = time.monotonic() - began
        payload = "code=" + code
        assert got[0] == [len(payload), payload[:80], payload[-40:]]
        # The megabyte of bytes that are not UTF-8 is skipped, or relayed with each byte replaced
        # or escaped.
        assert len(got) in (2, 3)
        form = "skipped"
        if len(got) == 3:
            form = next(name for name, start in forms.items() if got[1][1].startswith(start))
        assert got[-1][1] == "code=after"
        note(artifacts, f"delivery over the bus of a {size >> 20} MiB link and 1 MiB of bytes that are "
                        f"not UTF-8 ({form}): all relayed after {elapsed:.2f} s")
        session.execute("window.__got = []")
