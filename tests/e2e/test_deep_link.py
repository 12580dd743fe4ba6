"""Deep links handed to the running app, by a second start and by the desktop's URL opener, reach
the pages as `oauth-callback` events."""

from harness import poll

# Subscribes one handler per tag; each handler records the payloads it gets in __got[tag].
SUBSCRIBE = """Promise.all(args.map(tag => {
  window.__got = window.__got || {};
  window.__off = window.__off || {};
  __got[tag] = [];
  return __NATIVE__.event.listen('oauth-callback', event => __got[tag].push(event.payload))
    .then(off => { __off[tag] = off; });
})).then(() => true)"""


def received(session, count, tag="a"):
    """The payloads that handler `tag` has got, once it has `count` of them (or the deadline passed)."""
    return poll(lambda: session.execute("return (window.__got || {})[arguments[0]] || []", tag),
                until=lambda got: len(got) >= count)


def test_second_start_delivers_its_links_in_order(app, session):
    desktop = app.desktop
    # Before any page listens, a link is dropped, not kept for later.
    assert desktop.run(desktop.binary, "vorn://oauth/callback?code=early") == 0
    assert session.settle(SUBSCRIBE, "a") == {"value": True}

    deliveries = [  # one second start each, with its links
        ["vorn://oauth/callback?code=abc"],
        ["vorn://oauth/callback?code=1&state=s#access_token=t&refresh_token=r"],
        ["vorn://oauth/callback", "vorn://oauth/callback?#"],  # nothing to relay
        ["vorn://[bad", "vorn://oauth/callback?code=after-bad"],
        ["vorn://oauth/callback?code=one", "vorn://oauth/callback?code=two"],
        ["vorn://elsewhere/path?error=access_denied&error_description=No%20thanks"],
    ]
    for links in deliveries:
        assert desktop.run(desktop.binary, *links) == 0, links

    expected = ["code=abc", "access_token=t&refresh_token=r", "code=after-bad", "code=one", "code=two",
                "error=access_denied&error_description=No%20thanks"]
    assert received(session, len(expected)) == expected
    assert_not_logged(app, ["code=early"] + expected)


def test_every_subscription_gets_the_event_until_it_unsubscribes(app, session):
    desktop = app.desktop
    assert session.settle(SUBSCRIBE, "a", "b") == {"value": True}

    assert desktop.run(desktop.binary, "vorn://oauth/callback?code=abc") == 0
    assert received(session, 1, "a") == ["code=abc"]
    assert received(session, 1, "b") == ["code=abc"]

    session.execute("__off.a()")
    # Through the desktop's URL opener: the app's desktop entry handles vorn: links.
    assert desktop.run("gio", "open", "vorn://oauth/callback?code=a%20b#") == 0
    assert received(session, 2, "b") == ["code=abc", "code=a%20b"]
    assert received(session, 1, "a") == ["code=abc"]
    assert_not_logged(app, ["code=abc", "code=a%20b"])


def assert_not_logged(app, payloads):
    """Neither the app nor the second starts write a link or a payload to their output."""
    outputs = [app.stdout, app.stderr, app.desktop.base / "commands.log"]
    text = "".join(path.read_text(errors="replace") for path in outputs if path.exists())
    for payload in payloads:
        assert payload not in text
