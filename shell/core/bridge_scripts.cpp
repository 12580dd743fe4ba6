/*
 * Holds the two scripts that carry page calls to the native side and the answers back, and fills
 * in their placeholders. The page script numbers each call, keeps its promise under that number
 * and dispatches the call as JSON text in a DOM event. The world script hears the event, adds the
 * origin, posts both to the native handler and sends the reply back under the same number, which
 * settles the promise. Both scripts need the same origins: where only the page script is active,
 * nothing hears its calls and their promises stay pending.
 */
#include "core/bridge_scripts.hpp"

#include <nlohmann/json.hpp>

namespace vorn {

namespace {

// Runs in the page's own world at document start, before any page script. Everything it uses is
// captured up front so that later page code cannot intercept the bridge by replacing globals.
constexpr std::string_view kPageScript = R"JS((function () {
  'use strict';
  const origins = __VORN_ORIGINS__;
  const appOrigin = __VORN_APP_ORIGIN__;
  const here = location.protocol + '//' + location.host;
  if (window !== window.top || origins.indexOf(here) < 0) return;

  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const PromiseCtor = Promise;
  const MapCtor = Map;
  const EventCtor = CustomEvent;
  const ErrorCtor = Error;
  const freeze = Object.freeze;
  const define = Object.defineProperty;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listenTo = EventTarget.prototype.addEventListener;
  const report = typeof reportError === 'function' ? reportError : function (e) { setTimeout(function () { throw e; }); };
  const target = window;

  const pending = new MapCtor();
  const handlers = new MapCtor();
  let nextId = 1;

  function send(call) {
    return new PromiseCtor(function (resolve, reject) {
      const id = nextId++;
      call.id = id;
      let text;
      try {
        text = stringify(call);
      } catch (error) {
        reject(String(error && error.message !== undefined ? error.message : error));
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject });
      dispatch.call(target, new EventCtor('vorn-bridge:call', { detail: text }));
    });
  }

  listenTo.call(target, 'vorn-bridge:reply', function (event) {
    if (typeof event.detail !== 'string') return;
    let reply;
    try { reply = parse(event.detail); } catch (error) { return; }
    const waiter = pending.get(reply.id);
    if (waiter === undefined) return;
    pending.delete(reply.id);
    if (reply.ok) waiter.resolve(reply.value); else waiter.reject(reply.error);
  });

  listenTo.call(target, 'vorn-bridge:event', function (event) {
    if (typeof event.detail !== 'string') return;
    let message;
    try { message = parse(event.detail); } catch (error) { return; }
    const list = handlers.get(message.name);
    if (list === undefined) return;
    // A snapshot: handlers added or removed by a handler take effect from the next event.
    const snapshot = list.slice();
    for (let i = 0; i < snapshot.length; i++) {
      try {
        snapshot[i]({ event: message.name, payload: message.payload });
      } catch (error) {
        report(error);
      }
    }
  });

  function invoke(command, args) {
    return send({ kind: 'invoke', command: String(command), args: args === undefined ? {} : args });
  }

  function listen(name, handler) {
    if (typeof handler !== 'function') {
      return PromiseCtor.reject('invalid args `handler` for command `listen`: expected a function');
    }
    return send({ kind: 'listen', event: name }).then(function () {
      const key = String(name);
      let list = handlers.get(key);
      if (list === undefined) { list = []; handlers.set(key, list); }
      const entry = function (event) { handler(event); };
      list.push(entry);
      return function unlisten() {
        const current = handlers.get(key);
        if (current === undefined) return;
        const index = current.indexOf(entry);
        if (index >= 0) current.splice(index, 1);
        if (current.length === 0) handlers.delete(key);
      };
    });
  }

  define(window, '__NATIVE__', {
    value: freeze({ invoke: invoke, event: freeze({ listen: listen }) }),
    writable: false, enumerable: false, configurable: false
  });

  if (here === appOrigin) {
    define(window, '__VORN_SESSION_KEY__', {
      value: function () {
        return send({ kind: 'session-key' }).then(undefined, function (message) {
          throw new ErrorCtor(String(message));
        });
      },
      writable: false, enumerable: false, configurable: false
    });
  }
})();
)JS";

// Runs in the bridge world, which alone can reach the native message handler.
constexpr std::string_view kWorldScript = R"JS((function () {
  'use strict';
  const origins = __VORN_ORIGINS__;
  const here = location.protocol + '//' + location.host;
  if (window !== window.top || origins.indexOf(here) < 0) return;
  const handler = window.webkit.messageHandlers.__VORN_HANDLER__;

  function answer(id, reply) {
    reply.id = id;
    window.dispatchEvent(new CustomEvent('vorn-bridge:reply', { detail: JSON.stringify(reply) }));
  }

  window.addEventListener('vorn-bridge:call', function (event) {
    if (typeof event.detail !== 'string') return;
    let call;
    try { call = JSON.parse(event.detail); } catch (error) { return; }
    if (call === null || typeof call !== 'object') return;
    const id = call.id;
    handler.postMessage(JSON.stringify({ origin: here, call: call })).then(function (text) {
      let reply;
      try { reply = JSON.parse(text); } catch (error) { reply = { ok: false, error: 'Malformed reply' }; }
      answer(id, reply);
    }, function (error) {
      answer(id, { ok: false, error: String(error && error.message !== undefined ? error.message : error) });
    });
  });
})();
)JS";

// The token must not be empty, since an empty one is found again at every position and the loop
// would not end.
void replace_all(std::string& text, std::string_view token, std::string_view value) {
  // The search resumes behind the inserted value, so a value that contains the token is not
  // expanded again. With the 16-character "__VORN_ORIGINS__" found at 40 and replaced by the 9
  // characters of ["a","b"], it goes on at 49.
  for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

std::string json_text(const nlohmann::json& value) {
  // JSON is a subset of JavaScript here: "</script>" cannot occur since these scripts are never
  // inlined into HTML, and U+2028/U+2029 are valid in string literals since ES2019.
  return value.dump(-1, ' ', true);
}

}  // namespace

// The script compares origins as exact strings with the page's protocol, "//" and host, so an
// entry with a trailing slash matches no page. In a subframe, or on an origin outside
// `bridge_origins`, it returns before defining anything; `app_origin` therefore has to be in that
// list too for the session key accessor to appear.
std::string page_bridge_script(std::span<const std::string> bridge_origins,
                               std::string_view app_origin) {
  // Replies may arrive in any order, as the script finds each promise by its number; the number is
  // removed before the promise settles, so a repeated reply is ignored. A listener is added only
  // once its listen call has been answered, and events delivered before that do not reach it.
  std::string script(kPageScript);
  // An empty span becomes [], and the script then stops at its origin check on every page.
  replace_all(script, "__VORN_ORIGINS__",
              json_text(nlohmann::json(std::vector<std::string>(bridge_origins.begin(),
                                                                bridge_origins.end()))));
  replace_all(script, "__VORN_APP_ORIGIN__", json_text(std::string(app_origin)));
  return script;
}

// The origin sent with a call is the one this script reads from its own location, whatever the
// event's detail holds. The native handler has to be registered for the world that runs the script
// before it starts, because the script looks it up once, at the beginning.
std::string world_bridge_script(std::span<const std::string> bridge_origins) {
  std::string script(kWorldScript);
  replace_all(script, "__VORN_ORIGINS__",
              json_text(nlohmann::json(std::vector<std::string>(bridge_origins.begin(),
                                                                bridge_origins.end()))));
  // Inserted as it stands and not as JSON, because the token is a property name behind a dot;
  // kBridgeHandler has to be a valid JavaScript identifier.
  replace_all(script, "__VORN_HANDLER__", kBridgeHandler);
  return script;
}

}  // namespace vorn
