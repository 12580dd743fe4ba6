// The page-world script that defines the read-only global __NATIVE__ (and, on the application
// origin only, the session key accessors): a function expression that the web-process module
// calls with post(text, done), its one way to the view, as each document of the top frame
// begins, before any page script. Everything it uses later is taken here, while the document's
// built-ins are still its own: methods are applied through functions made now (uncurry), objects
// it serialises have no prototype, and its texts are put together by hand, so that page code that
// replaces globals, prototype methods or accessors (a toJSON on Object.prototype, say) is never
// consulted by the bridge. The post function lives in this closure alone.
//
// __VORN_ORIGINS__ (the bridge's origins) and __VORN_APP_ORIGIN__ are replaced by JSON data when
// the script is embedded; these leading comment lines are left out of it.
(function (post) {
  'use strict';
  const origins = __VORN_ORIGINS__;
  const appOrigin = __VORN_APP_ORIGIN__;
  const here = location.protocol + '//' + location.host;
  if (window !== window.top || origins.indexOf(here) < 0 || typeof post !== 'function') return;

  // f(self, ...args) for the method f.
  const uncurry = Function.prototype.bind.bind(Function.prototype.call);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const isArray = Array.isArray;
  const hasOwn = Object.hasOwn;
  const freeze = Object.freeze;
  const define = Object.defineProperty;
  const setPrototypeOf = Object.setPrototypeOf;
  const PromiseCtor = Promise;
  const MapCtor = Map;
  const ErrorCtor = Error;
  const EventCtor = Event;
  const EventTargetCtor = EventTarget;
  const StringCtor = String;
  const mapGet = uncurry(Map.prototype.get);
  const mapSet = uncurry(Map.prototype.set);
  const mapDelete = uncurry(Map.prototype.delete);
  const indexOf = uncurry(String.prototype.indexOf);
  const slice = uncurry(String.prototype.slice);
  const copy = uncurry(Array.prototype.slice);
  const find = uncurry(Array.prototype.indexOf);
  const push = uncurry(Array.prototype.push);
  const splice = uncurry(Array.prototype.splice);
  const listenTo = uncurry(EventTarget.prototype.addEventListener);
  const dispatch = uncurry(EventTarget.prototype.dispatchEvent);
  const detailOf = uncurry(Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get);
  const report = typeof reportError === 'function' ? reportError : function (e) { setTimeout(function () { throw e; }); };
  const target = window;

  const schedule = queueMicrotask.bind(window);

  const pending = new MapCtor();
  const handlers = new MapCtor();
  let nextId = 1;
  // The JSON texts of the calls made in this turn of the event loop, comma-separated. They travel
  // together in one message once the turn's code has run.
  let batch = '';

  function message(error) {
    return StringCtor(error && error.message !== undefined ? error.message : error);
  }

  // JSON text of a value of the page's; what JSON leaves out becomes null, as in an array.
  function json(value) {
    const text = stringify(value);
    return text === undefined ? 'null' : text;
  }

  // A member of a parsed object, never one that it would inherit.
  function own(object, key) {
    return hasOwn(object, key) ? object[key] : undefined;
  }

  // A reviver that leaves parsed objects without a prototype, so that serialising them again
  // looks up nothing the page could have put on Object.prototype or Array.prototype.
  function bare(key, value) {
    if (value !== null && typeof value === 'object') setPrototypeOf(value, null);
    return value;
  }

  // The module calls back from outside any script of the page's event loop, where WebKit would run
  // the promise jobs that an answer starts only at the loop's next turn. So each answer is handed
  // on through an event of a target that only this script holds: its listener runs as any event
  // listener does, and the jobs run as soon as it returns.
  const channel = new EventTargetCtor();
  let handing = null;
  listenTo(channel, 'answer', function () {
    const answer = handing;
    handing = null;
    if (answer !== null) answer[0](answer[1], answer[2]);
  });
  function handOn(take) {
    return function (ok, text) {
      handing = [take, ok, text];
      dispatch(channel, new EventCtor('answer'));
    };
  }

  function settle(id, ok, value) {
    const waiter = mapGet(pending, id);
    if (waiter === undefined) return;
    mapDelete(pending, id);
    if (ok) waiter.resolve(value); else waiter.reject(value);
  }

  // Rejects every call of a batch that was refused as a whole.
  function refuse(calls, reason) {
    const list = parse(calls);
    for (let i = 0; i < list.length; i++) settle(list[i][0], false, reason);
  }

  // A call that answers later travels on its own, so that its answer does not wait for others.
  // `call` came parsed with bare().
  function sendAlone(call) {
    if (!isArray(call)) return;
    post('{"origin":' + stringify(here) + ',"call":' + stringify(call) + '}', handOn(function (ok, text) {
      if (!ok) { settle(call[0], false, text); return; }
      let reply = null;
      try { reply = parse(text); } catch (error) { /* answered as malformed below */ }
      if (reply === null || typeof reply !== 'object') reply = { ok: false, error: 'Malformed reply' };
      if (hasOwn(reply, 'ok') && reply.ok === true) settle(call[0], true, own(reply, 'value'));
      else settle(call[0], false, own(reply, 'error'));
    }));
  }

  // The answer is two lines: the answers for the page, [id, 1, value] or [id, 0, reason] in the
  // order of the calls they answer, then the calls to send again on their own.
  function answered(calls, ok, text) {
    const cut = ok && typeof text === 'string' ? indexOf(text, '\n') : -1;
    if (cut < 0) {
      let reason = text;
      if (ok) {
        let reply = null;
        try { reply = parse(text); } catch (error) { /* refused as malformed below */ }
        const error = reply !== null && typeof reply === 'object' ? own(reply, 'error') : undefined;
        reason = typeof error === 'string' ? error : 'Malformed reply';
      }
      refuse(calls, reason);
      return;
    }
    // Most batches hold no call that answers later: their second line is "[]".
    if (text.length - cut > 3) {
      const later = parse(slice(text, cut + 1), bare);
      for (let i = 0; i < later.length; i++) sendAlone(later[i]);
    }
    let replies;
    try { replies = parse(slice(text, 0, cut)); } catch (error) { return; }
    if (!isArray(replies)) return;
    for (let i = 0; i < replies.length; i++) {
      const reply = replies[i];
      if (isArray(reply)) settle(reply[0], reply[1] === 1, reply[2]);
    }
  }

  // The batch goes on as it stands; the module sends the document's origin beside it.
  function flush() {
    const calls = '[' + batch + ']';
    batch = '';
    try {
      post(here + '\n' + calls, handOn(function (ok, text) { answered(calls, ok, text); }));
    } catch (error) {
      refuse(calls, message(error));
    }
  }

  // Kinds of call, as the native side numbers them.
  const INVOKE = 0;
  const LISTEN = 1;
  const SESSION_KEY = 2;

  // Queues one call, [id, kind, name, args] in JSON (the name and the arguments only when `parts`
  // says so), to settle through resolve or reject.
  function enqueue(parts, kind, name, args, resolve, reject) {
    const id = nextId++;
    let text;
    try {
      text = '[' + id + ',' + kind + (parts > 0 ? ',' + json(name) : '') + (parts > 1 ? ',' + json(args) : '') + ']';
    } catch (error) {
      reject(message(error));
      return;
    }
    mapSet(pending, id, { resolve: resolve, reject: reject });
    if (batch === '') {
      batch = text;
      schedule(flush);
    } else {
      batch += ',' + text;
    }
  }

  listenTo(target, 'vorn-bridge:event', function (event) {
    const detail = detailOf(event);
    if (typeof detail !== 'string') return;
    let message;
    try { message = parse(detail); } catch (error) { return; }
    if (message === null || typeof message !== 'object') return;
    const name = own(message, 'name');
    const payload = own(message, 'payload');
    const list = mapGet(handlers, name);
    if (list === undefined) return;
    // A snapshot: handlers added or removed by a handler take effect from the next event.
    const snapshot = copy(list);
    for (let i = 0; i < snapshot.length; i++) {
      try {
        snapshot[i]({ event: name, payload: payload });
      } catch (error) {
        report(error);
      }
    }
  });

  function invoke(command, args) {
    const name = StringCtor(command);
    return new PromiseCtor(function (resolve, reject) {
      if (args === undefined) enqueue(1, INVOKE, name, undefined, resolve, reject);
      else enqueue(2, INVOKE, name, args, resolve, reject);
    });
  }

  function listen(name, handler) {
    return new PromiseCtor(function (resolve, reject) {
      if (typeof handler !== 'function') {
        reject('invalid args `handler` for command `listen`: expected a function');
        return;
      }
      enqueue(1, LISTEN, name, undefined, function () {
        const key = StringCtor(name);
        let list = mapGet(handlers, key);
        // Without a prototype, copying and cutting the list looks up no constructor, species or
        // index setter that page code could have put on Array or Array.prototype.
        if (list === undefined) { list = setPrototypeOf([], null); mapSet(handlers, key, list); }
        const entry = function (event) { handler(event); };
        push(list, entry);
        resolve(function unlisten() {
          const current = mapGet(handlers, key);
          if (current === undefined) return;
          const index = find(current, entry);
          if (index >= 0) splice(current, index, 1);
          if (current.length === 0) mapDelete(handlers, key);
        });
      }, reject);
    });
  }

  define(window, '__NATIVE__', {
    value: freeze({ invoke: invoke, event: freeze({ listen: listen }) }),
    writable: false, enumerable: false, configurable: false
  });

  if (here === appOrigin) {
    define(window, '__VORN_SESSION_KEY__', {
      value: function () {
        return new PromiseCtor(function (resolve, reject) {
          enqueue(0, SESSION_KEY, undefined, undefined, resolve, function (message) {
            reject(new ErrorCtor(StringCtor(message)));
          });
        });
      },
      writable: false, enumerable: false, configurable: false
    });
    define(window, '__VORN_END_SESSION__', {
      value: function () {
        return new PromiseCtor(function (resolve, reject) {
          enqueue(1, SESSION_KEY, 'end', undefined, resolve, function (message) {
            reject(new ErrorCtor(StringCtor(message)));
          });
        });
      },
      writable: false, enumerable: false, configurable: false
    });
  }
})
