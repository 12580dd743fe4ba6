"""The page bridge `__NATIVE__`: on which pages it exists, that pages cannot replace it, and what
the commands and the event subscription answer through it."""

import threading

import pytest

from conftest import APP_ORIGIN, REMOTE_URL
from harness import poll, wait_until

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


# Replaces built-ins the way page code may. Every method and accessor of the prototypes named
# (their constructors aside, which `await` itself reads) is wrapped to record its name when it runs
# while `__armed` is set, and Object.prototype gets a toJSON that records too; so are some globals
# and static functions. RESTORE gives back what was replaced, using nothing that was.
TRAPS = r"""
window.__trapped = [];
window.__saved = [];
window.__armed = false;
const seen = __trapped, saved = __saved;
const record = name => { if (window.__armed) seen[seen.length] = name; };
const wrap = (name, original) => function (...args) {
  record(name);
  return new.target ? Reflect.construct(original, args, new.target) : Reflect.apply(original, this, args);
};
const replace = (owner, key, label) => {
  const found = Object.getOwnPropertyDescriptor(owner, key);
  if (!found || !found.configurable) return;
  const name = label + '.' + String(key);
  const trapped = {...found};
  if (typeof found.value === 'function') {
    trapped.value = wrap(name, found.value);
  } else if (found.get || found.set) {
    if (found.get) trapped.get = wrap(name + ' get', found.get);
    if (found.set) trapped.set = wrap(name + ' set', found.set);
  } else {
    return;
  }
  saved.push([owner, key, found]);
  Object.defineProperty(owner, key, trapped);
};
const prototypes = {Object: Object.prototype, Array: Array.prototype, String: String.prototype,
                    Map: Map.prototype, Promise: Promise.prototype, Function: Function.prototype,
                    EventTarget: EventTarget.prototype, Event: Event.prototype,
                    CustomEvent: CustomEvent.prototype};
for (const [label, prototype] of Object.entries(prototypes)) {
  for (const key of Reflect.ownKeys(prototype)) if (key !== 'constructor') replace(prototype, key, label);
}
for (const key of ['parse', 'stringify']) replace(JSON, key, 'JSON');
for (const key of ['isArray', 'from', 'of']) replace(Array, key, 'Array static');
for (const key of ['resolve', 'reject', 'all', 'race']) replace(Promise, key, 'Promise static');
for (const key of ['Event', 'CustomEvent', 'EventTarget', 'queueMicrotask', 'setTimeout', 'reportError'])
  replace(window, key, 'window');
saved.push([Object.prototype, 'toJSON', undefined]);
Object.defineProperty(Object.prototype, 'toJSON', {
  value: function () { record('Object.prototype.toJSON'); return this; },
  writable: true, configurable: true,
});
"""

RESTORE = r"""
window.__armed = false;
for (let i = __saved.length - 1; i >= 0; i--) {
  const entry = __saved[i];
  if (entry[2]) Object.defineProperty(entry[0], entry[1], entry[2]); else delete entry[0][entry[1]];
}
window.__saved = [];
"""


def test_page_code_that_replaces_built_ins_neither_breaks_the_bridge_nor_reaches_its_insides(
        app, session, page_server):
    # The bridge's script captured what it uses before any page script ran: page code that
    # replaces those built-ins afterwards must never have them called by the bridge, whether it
    # calls, listens, receives an event or unlistens, and every call must still be answered.
    # The page's own arguments have no prototype, so that nothing of the page's is looked up in
    # Object.prototype either. Between the page's steps it tells a server of its own where it is,
    # and the test hands it a deep link then.
    desktop = app.desktop
    signal = page_server("", tls=True)

    def deliver_when(step, link):
        wait_until(lambda: f"/{step}" in signal.requests, what=f"the page to reach {step}")
        assert desktop.run(desktop.binary, link) == 0

    links = threading.Thread(target=lambda: (
        deliver_when("listening", "vorn://oauth/callback?code=first"),
        deliver_when("unlistened", "vorn://oauth/callback?code=second")), daemon=True)
    links.start()
    try:
        result = session.execute_async(TRAPS + r"""
          const done = arguments[arguments.length - 1];
          const signal = arguments[0];
          const tell = step => { const image = new Image(); image.src = signal + step; };
          const bare = fields => Object.assign(Object.create(null), fields);
          const a = bare({name: 'a'}), b = bare({name: 'b'});
          let heardFirst, heardSecond;
          const first = new Promise(resolve => { heardFirst = resolve; });
          const second = new Promise(resolve => { heardSecond = resolve; });
          const got = {one: [], two: []};
          // Armed from the next task on, once the driver's own code around this script has run.
          setTimeout(async () => {
            const answers = [];
            window.__armed = true;
            try {
              const pending = [__NATIVE__.invoke('greet', a), __NATIVE__.invoke('get_app_version'),
                               __NATIVE__.invoke('nope')];
              answers[0] = await pending[0];
              answers[1] = await pending[1];
              try { await pending[2]; } catch (reason) { answers[2] = 'rejected: ' + reason; }
              answers[3] = await __NATIVE__.invoke('greet', b);
              try { await __NATIVE__.invoke('open_oauth_url', bare({url: 'nowhere:at-all'})); }
              catch (reason) { answers[4] = 'rejected: ' + reason; }
              try { await __NATIVE__.event.listen('bad name', () => {}); }
              catch (reason) { answers[5] = 'rejected: ' + reason; }
              const offOne = await __NATIVE__.event.listen('oauth-callback', event => {
                got.one[got.one.length] = event.payload; heardFirst();
              });
              const offTwo = await __NATIVE__.event.listen('oauth-callback', event => {
                got.two[got.two.length] = event.payload;
                if (got.two.length === 2) heardSecond();
              });
              tell('listening');
              await first;
              answers[6] = offOne();
              tell('unlistened');
              await second;
              offTwo();
            } catch (failure) {
              answers[answers.length] = 'failed: ' + failure;
            }
    """ + RESTORE + r"""
            done({answers, trapped: __trapped, got});
          }, 0);
        """, signal.url)
    finally:
        session.execute(f"if (window.__saved) {{ {RESTORE} }}")
    links.join(timeout=30)
    assert result["trapped"] == []
    assert result["answers"] == [
        "Hello, a! Welcome to Vorn", "2.0.0", "rejected: Command nope not found",
        "Hello, b! Welcome to Vorn",
        "rejected: Failed to open browser: only https addresses, and http addresses of this computer, "
        "can be opened",
        "rejected: invalid args `event` for command `listen`: Event name must include only "
        "alphanumeric characters, `-`, `/`, `:` and `_`.", None]
    assert result["got"] == {"one": ["code=first"], "two": ["code=first", "code=second"]}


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
