"""The page bridge `__NATIVE__`: on which pages it exists, that pages cannot replace it, and what
the commands and the event subscription answer through it."""

import pytest

from conftest import APP_ORIGIN, REMOTE_URL
from harness import poll

# Answers "absent" when the page has no bridge, else what the bridge answers for the version.
PROBE = "typeof window.__NATIVE__ === 'undefined' ? 'absent' : __NATIVE__.invoke('get_app_version')"

ELSEWHERE = """<!DOCTYPE html><title>Elsewhere</title>
<script>
if (window.parent !== window) window.parent.postMessage({bridge: typeof window.__NATIVE__}, '*');
</script>"""


def open_page(session, url):
    session.navigate(url)
    poll(lambda: session.execute("return document.readyState"), until=lambda s: s == "complete")
    assert session.url.startswith(url)


@pytest.mark.parametrize("where", ["application origin", "remote origin"])
def test_bridge_exists_on_the_application_and_remote_origins(session, where):
    url = {"application origin": f"{APP_ORIGIN}/login.html", "remote origin": f"{REMOTE_URL}/other"}[where]
    open_page(session, url)
    assert session.settle(PROBE) == {"value": "2.0.0"}


@pytest.mark.parametrize("where, offered", [("application origin", "function"),
                                           ("remote origin", "undefined")])
def test_only_the_application_origin_may_ask_for_the_session_key_or_end_the_session(session, where, offered):
    url = {"application origin": f"{APP_ORIGIN}/login.html", "remote origin": f"{REMOTE_URL}/other"}[where]
    open_page(session, url)
    assert session.execute("return [typeof __VORN_SESSION_KEY__, typeof __VORN_END_SESSION__]") == \
        [offered, offered]


@pytest.mark.parametrize("where", ["other origin over HTTP", "other port of the remote host"])
def test_bridge_is_absent_on_other_origins_even_in_the_top_frame(launch_app, page_server, where):
    # The window never shows such a page in its top frame; the test build lets one in, to show
    # that the bridge holds on its own.
    server = page_server(ELSEWHERE, tls=where == "other port of the remote host")
    session = launch_app(env={"VORN_TEST_EXTRA_TOP_ORIGIN": server.origin}).session
    open_page(session, server.url)
    assert session.settle(PROBE) == {"value": "absent"}


def test_cross_origin_frame_of_the_remote_page_gets_no_bridge(session, page_server):
    frame = page_server(ELSEWHERE, tls=True)
    answer = session.execute_async("""
        const done = arguments[arguments.length - 1];
        window.addEventListener('message', event => {
          if (event.origin === arguments[1]) done(event.data);
        });
        const frame = document.createElement('iframe');
        frame.src = arguments[0];
        document.body.appendChild(frame);
    """, frame.url, frame.origin)
    assert answer == {"bridge": "undefined"}
    assert session.settle(PROBE) == {"value": "2.0.0"}


def test_page_code_cannot_replace_the_bridge_or_its_members(session):
    kept = session.settle("""(async () => {
      const bridge = window.__NATIVE__, invoke = bridge.invoke, event = bridge.event,
            listen = bridge.event.listen;
      const forged = () => Promise.resolve('forged');
      const attempts = [
        () => { window.__NATIVE__ = {invoke: forged}; },
        () => { delete window.__NATIVE__; },
        () => { Object.defineProperty(window, '__NATIVE__', {value: {invoke: forged}}); },
        () => { __NATIVE__.invoke = forged; },
        () => { delete __NATIVE__.invoke; },
        () => { Object.defineProperty(__NATIVE__, 'invoke', {value: forged}); },
        () => { __NATIVE__.event = {listen: forged}; },
        () => { __NATIVE__.event.listen = forged; },
        () => { Object.setPrototypeOf(__NATIVE__, {invoke: forged}); },
      ];
      for (const attempt of attempts) { try { attempt(); } catch (e) {} }
      return [window.__NATIVE__ === bridge, __NATIVE__.invoke === invoke, __NATIVE__.event === event,
              __NATIVE__.event.listen === listen, await __NATIVE__.invoke('get_app_version')];
    })()""")
    assert kept == {"value": [True, True, True, True, "2.0.0"]}


def test_page_code_that_replaces_built_ins_neither_breaks_the_bridge_nor_reaches_its_insides(session):
    # The bridge's script captured what it uses before any page script ran: page code that
    # replaces those built-ins afterwards must see none of the bridge's own objects go through
    # them (its private event target, its callbacks), and the calls must still be answered.
    result = session.settle("""(async () => {
      const seen = [];
      const saved = [];
      const replace = (owner, name) => {
        const original = owner[name];
        saved.push([owner, name, original]);
        owner[name] = function (...args) {
          seen.push(name);
          return new.target ? Reflect.construct(original, args, new.target)
                            : Reflect.apply(original, this, args);
        };
      };
      for (const name of ['call', 'apply', 'bind']) replace(Function.prototype, name);
      for (const name of ['dispatchEvent', 'addEventListener']) replace(EventTarget.prototype, name);
      for (const name of ['parse', 'stringify']) replace(JSON, name);
      for (const name of ['Event', 'CustomEvent', 'EventTarget']) replace(window, name);
      let answers;
      try {
        answers = await Promise.all([
          __NATIVE__.invoke('greet', {name: 'a'}), __NATIVE__.invoke('get_app_version'),
          __NATIVE__.invoke('nope').catch(reason => 'rejected: ' + reason),
        ]);
        answers.push(await __NATIVE__.invoke('greet', {name: 'b'}));
      } finally {
        for (const [owner, name, original] of saved.reverse()) owner[name] = original;
      }
      return {answers, seen};
    })()""")
    assert result == {"value": {
        "answers": ["Hello, a! Welcome to Vorn", "2.0.0", "rejected: Command nope not found",
                    "Hello, b! Welcome to Vorn"],
        "seen": []}}


GREET_MISSING = "invalid args `name` for command `greet`: command greet missing required key name"


def test_commands_answer_through_the_bridge(session):
    cases = [  # (command, args) -> how the promise settles
        (("get_app_version", None), {"value": "2.0.0"}),
        (("get_app_version", {"name": 1}), {"value": "2.0.0"}),
        (("greet", {"name": "Ada"}), {"value": "Hello, Ada! Welcome to Vorn"}),
        (("greet", {"name": ""}), {"value": "Hello, ! Welcome to Vorn"}),
        (("greet", {"name": "<b>x</b>"}), {"value": "Hello, <b>x</b>! Welcome to Vorn"}),
        (("greet", None), {"reason": GREET_MISSING, "reason_type": "string"}),
        (("greet", {}), {"reason": GREET_MISSING, "reason_type": "string"}),
        (("nope", None), {"reason": "Command nope not found", "reason_type": "string"}),
        (("Greet", {"name": "Ada"}), {"reason": "Command Greet not found", "reason_type": "string"}),
    ]
    for (command, args), expected in cases:
        call = "__NATIVE__.invoke(args[0])" if args is None else "__NATIVE__.invoke(args[0], args[1])"
        assert session.settle(call, command, args) == expected, (command, args)

    typed = session.settle("__NATIVE__.invoke('greet', {name: 5})")
    assert typed["reason_type"] == "string"
    assert typed["reason"].startswith("invalid args `name` for command `greet`: ")


def test_calls_in_flight_together_each_get_their_own_answer(session):
    answers = session.settle("""Promise.all(Array.from({length: 60}, (_, i) =>
        i % 3 === 0 ? __NATIVE__.invoke('greet', {name: 'n' + i})
      : i % 3 === 1 ? __NATIVE__.invoke('get_app_version')
      : __NATIVE__.invoke('missing' + i).catch(reason => 'rejected: ' + reason)))""")
    assert answers == {"value": [
        f"Hello, n{i}! Welcome to Vorn" if i % 3 == 0 else
        "2.0.0" if i % 3 == 1 else f"rejected: Command missing{i} not found"
        for i in range(60)]}


def test_listen_checks_the_event_name(session):
    bad_name = ("invalid args `event` for command `listen`: Event name must include only "
                "alphanumeric characters, `-`, `/`, `:` and `_`.")
    for name in ("oauth callback", "oauth.callback", "", "événement!"):
        assert session.settle("__NATIVE__.event.listen(args[0], () => {})", name) == {
            "reason": bad_name, "reason_type": "string"}, name
    for name in ("oauth-callback", "a/b:c_d", "événement"):
        assert session.settle(
            "__NATIVE__.event.listen(args[0], () => {}).then(off => typeof off)", name) == {
            "value": "function"}, name
