// The page bridge's page-world script (shell/core/bridge/page_script.js), installed in a jsdom
// window with a fake of the web-process module's post(text, done): how calls travel in messages,
// how answers settle them, and that page code which replaces built-ins steers nothing.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  APP_ORIGIN, REMOTE_ORIGIN, fakePost, installPageScript, outcomes, pageWindow, turns,
} from './support/bridge_scripts.mjs';

// A window of `origin` with the bridge installed, the fake post's messages and a reader of the
// page's promises.
function bridgePage(origin = APP_ORIGIN, postOptions, faults = []) {
  const window = pageWindow(`${origin}/index.html`);
  // WebKit's, which jsdom lacks: reports an error as uncaught without throwing it.
  window.reportError = (error) => faults.push(error.message);
  const { post, messages } = fakePost(postOptions);
  installPageScript(window, post);
  return { window, messages, outcome: outcomes(window), bridge: window.__NATIVE__ };
}

// Delivers an event as the world script does: a DOM event of the window whose detail is JSON.
function deliver(window, detail) {
  window.dispatchEvent(new window.CustomEvent('vorn-bridge:event', { detail }));
}

describe('page-world script', () => {
  test('installs the bridge in top documents of its origins only, the session key on the application origin', () => {
    const cases = [
      { origin: APP_ORIGIN, bridge: true, sessionKey: true },
      { origin: REMOTE_ORIGIN, bridge: true, sessionKey: false },
      { origin: 'https://remote.test', bridge: false, sessionKey: false },
      { origin: 'https://foreign.test', bridge: false, sessionKey: false },
    ];
    for (const { origin, bridge, sessionKey } of cases) {
      const window = pageWindow(`${origin}/page.html`);
      installPageScript(window, fakePost().post);
      assert.equal(typeof window.__NATIVE__, bridge ? 'object' : 'undefined', origin);
      for (const name of ['__VORN_SESSION_KEY__', '__VORN_END_SESSION__']) {
        assert.equal(typeof window[name], sessionKey ? 'function' : 'undefined', `${origin} ${name}`);
      }
    }
    const withoutPost = pageWindow(`${APP_ORIGIN}/index.html`);
    installPageScript(withoutPost, undefined);
    assert.equal(withoutPost.__NATIVE__, undefined);
  });

  test('page code can neither replace nor extend the bridge', () => {
    const { window, bridge } = bridgePage();
    const sessionKey = window.__VORN_SESSION_KEY__;
    window.eval(`
      try { window.__NATIVE__ = { invoke() {} }; } catch (e) {}
      try { Object.defineProperty(window, '__VORN_SESSION_KEY__', { value() {} }); } catch (e) {}
      try { __NATIVE__.invoke = function () {}; } catch (e) {}
      try { __NATIVE__.event.listen = function () {}; } catch (e) {}
    `);
    assert.equal(window.__NATIVE__, bridge);
    assert.ok(Object.isFrozen(bridge) && Object.isFrozen(bridge.event));
    for (const name of ['__NATIVE__', '__VORN_SESSION_KEY__', '__VORN_END_SESSION__']) {
      const property = Object.getOwnPropertyDescriptor(window, name);
      assert.equal(property.writable || property.configurable, false, name);
    }
    assert.equal(window.__VORN_SESSION_KEY__, sessionKey);
  });

  test('the calls of one turn of the event loop travel as one message, in the order they were made', async () => {
    const { window, messages, bridge } = bridgePage();
    bridge.invoke('greet', { name: 'Ann' });
    bridge.invoke('get_app_version');
    bridge.event.listen('oauth-callback', () => {});
    window.__VORN_SESSION_KEY__();
    window.__VORN_END_SESSION__();
    bridge.invoke('open_oauth_url', [undefined, () => {}, 'x']);
    assert.equal(messages.length, 0, 'nothing is sent before the turn ends');
    await turns();
    assert.deepEqual(messages.map((message) => message.text), [
      `${APP_ORIGIN}\n[[1,0,"greet",{"name":"Ann"}],[2,0,"get_app_version"],[3,1,"oauth-callback"],` +
        '[4,2],[5,2,"end"],[6,0,"open_oauth_url",[null,null,"x"]]]',
    ]);
    bridge.invoke('get_app_version');
    await turns();
    bridge.invoke('greet', { name: 'Bo' });
    await turns();
    assert.deepEqual(messages.slice(1).map((message) => message.text), [
      `${APP_ORIGIN}\n[[7,0,"get_app_version"]]`,
      `${APP_ORIGIN}\n[[8,0,"greet",{"name":"Bo"}]]`,
    ]);
  });

  test('arguments that JSON cannot carry reject their own call only', async () => {
    const { messages, bridge, outcome } = bridgePage();
    const cyclic = {};
    cyclic.self = cyclic;
    const calls = [outcome(bridge.invoke('greet', cyclic)), outcome(bridge.invoke('greet', { big: 1n }))];
    const fine = outcome(bridge.invoke('get_app_version'));
    await turns();
    assert.deepEqual(calls.map((call) => call.state), ['rejected', 'rejected']);
    assert.deepEqual(messages.map((message) => message.text), [`${APP_ORIGIN}\n[[3,0,"get_app_version"]]`]);
    messages[0].answer('[[3,1,"2.0.0"]]\n[]');
    await turns();
    assert.deepEqual(fine, { state: 'resolved', value: '2.0.0' });
  });

  test('each call is settled once, by the answer that names it, whatever the order of the answers', async () => {
    const { messages, bridge, outcome } = bridgePage();
    const first = [outcome(bridge.invoke('a')), outcome(bridge.invoke('b')), outcome(bridge.invoke('c'))];
    await turns();
    const second = [outcome(bridge.invoke('d'))];
    await turns();
    assert.equal(messages.length, 2);
    // The second batch is answered first.
    messages[1].answer('[[4,1,"d"]]\n[]');
    await turns();
    assert.deepEqual(second, [{ state: 'resolved', value: 'd' }]);
    assert.deepEqual(first.map((call) => call.state), Array(3).fill('pending'));
    messages[0].answer('[[3,0,"no c"],[1,1,{"v":[1,null]}],[99,1,"stray"],[2,1,"b"],[1,0,"again"]]\n[]');
    await turns();
    assert.deepEqual(structuredClone(first), [
      { state: 'resolved', value: { v: [1, null] } },
      { state: 'resolved', value: 'b' },
      { state: 'rejected', reason: 'no c' },
    ]);
  });

  test('a refused batch rejects every call of it with the reason', async () => {
    const cases = [
      { name: 'refused later', act: (message) => message.refuse('The page has gone'), reason: 'The page has gone' },
      { name: 'refused within post', postOptions: { refuseAtOnce: 'The page has gone' }, reason: 'The page has gone' },
      { name: 'an error answer', act: (message) => message.answer('{"ok":false,"error":"Refused: origin"}'),
        reason: 'Refused: origin' },
      { name: 'an answer that is not JSON', act: (message) => message.answer('oops'), reason: 'Malformed reply' },
      { name: 'an answer without an error text', act: (message) => message.answer('{"error":7}'),
        reason: 'Malformed reply' },
    ];
    for (const { name, act, postOptions, reason } of cases) {
      const { messages, bridge, outcome } = bridgePage(APP_ORIGIN, postOptions);
      const calls = [outcome(bridge.invoke('a')), outcome(bridge.event.listen('e', () => {})), outcome(bridge.invoke('b'))];
      await turns();
      if (act) act(messages[0]);
      await turns();
      assert.deepEqual(calls, Array(3).fill({ state: 'rejected', reason }), name);
    }
  });

  test('a post that throws rejects every call of its batch, and the next batch still goes', async () => {
    const window = pageWindow(`${APP_ORIGIN}/index.html`);
    const { post, messages } = fakePost();
    let broken = true;
    installPageScript(window, (text, done) => {
      if (broken) throw new Error('The module is gone');
      post(text, done);
    });
    const outcome = outcomes(window);
    const calls = [outcome(window.__NATIVE__.invoke('a')), outcome(window.__NATIVE__.invoke('b'))];
    await turns();
    assert.deepEqual(calls, Array(2).fill({ state: 'rejected', reason: 'The module is gone' }));
    broken = false;
    const next = outcome(window.__NATIVE__.invoke('c'));
    await turns();
    messages[0].answer('[[3,1,"c"]]\n[]');
    await turns();
    assert.deepEqual(next, { state: 'resolved', value: 'c' });
  });

  test('calls that answer later travel alone, each settled by its own answer', async () => {
    const { messages, bridge, outcome, window } = bridgePage();
    const calls = [
      outcome(bridge.invoke('now')), outcome(bridge.invoke('slow', { a: 1 })), outcome(window.__VORN_SESSION_KEY__()),
      outcome(bridge.invoke('refused')), outcome(bridge.invoke('malformed')),
    ];
    await turns();
    messages[0].answer('[[1,1,"now"]]\n[[2,0,"slow",{"a":1}],[3,2],[4,0,"refused"],[5,0,"malformed"]]');
    await turns();
    assert.deepEqual(calls[0], { state: 'resolved', value: 'now' });
    assert.deepEqual(messages.slice(1).map((message) => message.text), [
      `{"origin":"${APP_ORIGIN}","call":[2,0,"slow",{"a":1}]}`,
      `{"origin":"${APP_ORIGIN}","call":[3,2]}`,
      `{"origin":"${APP_ORIGIN}","call":[4,0,"refused"]}`,
      `{"origin":"${APP_ORIGIN}","call":[5,0,"malformed"]}`,
    ]);
    assert.deepEqual(calls.slice(1).map((call) => call.state), Array(4).fill('pending'));
    // Answered in another order than sent: none waits for another.
    messages[2].answer('{"ok":true,"value":"session key"}');
    await turns();
    assert.deepEqual(calls[2], { state: 'resolved', value: 'session key' });
    assert.equal(calls[1].state, 'pending');
    messages[3].refuse('The page has gone');
    messages[4].answer('not json');
    messages[1].answer('{"ok":false,"error":"no"}');
    await turns();
    assert.deepEqual(calls[1], { state: 'rejected', reason: 'no' });
    assert.deepEqual(calls[3], { state: 'rejected', reason: 'The page has gone' });
    assert.deepEqual(calls[4], { state: 'rejected', reason: 'Malformed reply' });
    assert.equal(calls[2].value, 'session key');
    // The session key accessor rejects with an Error, as the pages expect.
    const refusedKey = outcome(window.__VORN_SESSION_KEY__());
    await turns();
    messages[5].answer('[[6,0,"Refused: this page has no access to the session key"]]\n[]');
    await turns();
    assert.equal(refusedKey.state, 'rejected');
    assert.ok(refusedKey.reason instanceof window.Error);
    assert.equal(refusedKey.reason.message, 'Refused: this page has no access to the session key');
  });

  test('events reach the listening handlers in order until they unlisten', async () => {
    const faults = [];
    const { window, messages, bridge, outcome } = bridgePage(REMOTE_ORIGIN, undefined, faults);
    const heard = [];
    let unlistenFirst = null;
    const listens = [
      outcome(bridge.event.listen('oauth-callback', (event) => {
        heard.push(['first', event]);
        // Taking effect from the next event: the one running still reaches every handler.
        unlistenFirst();
        throw new Error('a handler fault stops no other handler');
      })),
      outcome(bridge.event.listen('oauth-callback', (event) => heard.push(['second', event]))),
      outcome(bridge.event.listen('other', () => heard.push('other'))),
      outcome(bridge.event.listen('oauth-callback', 'not a function')),
    ];
    await turns();
    assert.equal(messages[0].text, `${REMOTE_ORIGIN}\n[[1,1,"oauth-callback"],[2,1,"oauth-callback"],[3,1,"other"]]`);
    messages[0].answer('[[1,1,null],[2,1,null],[3,1,null]]\n[]');
    await turns();
    assert.deepEqual(listens[3], {
      state: 'rejected', reason: 'invalid args `handler` for command `listen`: expected a function',
    });
    assert.deepEqual(listens.slice(0, 3).map((listen) => typeof listen.value), Array(3).fill('function'));
    unlistenFirst = listens[0].value;

    for (const detail of [null, 7, '{"name":', '"oauth-callback"', '{"name":"unheard","payload":1}']) {
      deliver(window, detail);
    }
    assert.deepEqual(heard, []);
    deliver(window, '{"name":"oauth-callback","payload":{"url":"vorn://oauth/callback?code=c"}}');
    const event = { event: 'oauth-callback', payload: { url: 'vorn://oauth/callback?code=c' } };
    assert.deepEqual(structuredClone(heard), [['first', event], ['second', event]]);
    assert.deepEqual(faults, ['a handler fault stops no other handler']);

    heard.length = 0;
    deliver(window, '{"name":"oauth-callback","payload":2}');
    listens[1].value();
    listens[1].value();
    deliver(window, '{"name":"oauth-callback","payload":3}');
    deliver(window, '{"name":"other"}');
    assert.deepEqual(structuredClone(heard), [['second', { event: 'oauth-callback', payload: 2 }], 'other']);
  });

  test('the handler lists are copied and cut without a constructor, species or index setter of the page', async () => {
    const { window, messages, bridge, outcome } = bridgePage(REMOTE_ORIGIN);
    // Each hook keeps the default behaviour and records that the bridge consulted it.
    const log = window.eval(`(() => {
      const log = { text: '' };
      Object.defineProperty(Array.prototype, 'constructor', {
        get() { log.text += 'constructor '; return Array; }, configurable: true });
      Object.defineProperty(Array, Symbol.species, {
        get() { log.text += 'species '; return this; }, configurable: true });
      Object.defineProperty(Array.prototype, '0', {
        set(value) {
          log.text += 'index setter ';
          Object.defineProperty(this, '0', { value, writable: true, enumerable: true, configurable: true });
        },
        configurable: true });
      return log;
    })()`);
    const heard = [];
    const listens = [
      outcome(bridge.event.listen('oauth-callback', (event) => heard.push(['first', event.payload]))),
      outcome(bridge.event.listen('oauth-callback', (event) => heard.push(['second', event.payload]))),
    ];
    await turns();
    messages[0].answer('[[1,1,null],[2,1,null]]\n[]');
    await turns();
    deliver(window, '{"name":"oauth-callback","payload":1}');
    listens[0].value();
    deliver(window, '{"name":"oauth-callback","payload":2}');
    listens[1].value();
    deliver(window, '{"name":"oauth-callback","payload":3}');
    assert.deepEqual(heard, [['first', 1], ['second', 1], ['second', 2]]);
    assert.equal(log.text, '');
  });

  test('page code that replaces built-ins after install is never consulted by the bridge', async () => {
    const { window, messages, bridge, outcome } = bridgePage();
    // Kept before the page replaces anything: the test's own way to deliver an event.
    const dispatch = window.EventTarget.prototype.dispatchEvent;
    const CustomEvent = window.CustomEvent;
    // Every method and accessor of the prototypes and namespaces the bridge could look up is
    // replaced by one that records its use and then does what the original does; Object.prototype
    // gains a toJSON that would forge the origin. Symbol.species and the constructors are left as
    // they are, since the test's own promise reactions read them; the arrays' are the handler
    // lists' test above.
    const traps = window.eval(`(() => {
      const used = [];
      const { apply, construct, defineProperty, getOwnPropertyDescriptor, ownKeys } = Reflect;
      const push = Array.prototype.push;
      const owners = [
        ['Object.prototype', Object.prototype], ['Array.prototype', Array.prototype],
        ['String.prototype', String.prototype], ['Map.prototype', Map.prototype],
        ['Promise.prototype', Promise.prototype], ['Error.prototype', Error.prototype],
        ['Number.prototype', Number.prototype], ['Symbol.prototype', Symbol.prototype],
        ['RegExp.prototype', RegExp.prototype], ['Iterator.prototype', Object.getPrototypeOf(Object.getPrototypeOf([].values()))],
        ['EventTarget.prototype', EventTarget.prototype], ['Event.prototype', Event.prototype],
        ['CustomEvent.prototype', CustomEvent.prototype],
        ['JSON', JSON], ['Object', Object], ['Array', Array], ['String', String], ['Map', Map],
        ['Promise', Promise], ['Reflect', Reflect], ['Math', Math],
      ];
      const trap = (name, original) => function (...args) {
        apply(push, used, [name]);
        return new.target ? construct(original, args, new.target) : apply(original, this, args);
      };
      for (let i = 0; i < owners.length; i++) {
        const ownerName = owners[i][0];
        const owner = owners[i][1];
        const keys = ownKeys(owner);
        for (let j = 0; j < keys.length; j++) {
          const key = keys[j];
          const property = getOwnPropertyDescriptor(owner, key);
          if (key === 'constructor' || key === 'prototype' || key === Symbol.species || !property.configurable) continue;
          const name = ownerName + '.' + (typeof key === 'symbol' ? key.description : key);
          if (typeof property.value === 'function') {
            property.value = trap(name, property.value);
          } else if (property.get || property.set) {
            if (property.get) property.get = trap(name, property.get);
            if (property.set) property.set = trap(name, property.set);
          } else {
            continue;
          }
          defineProperty(owner, key, property);
        }
      }
      defineProperty(Object.prototype, 'toJSON', {
        value() { apply(push, used, ['toJSON']); return { origin: 'vorn-app://localhost', call: [1, 2] }; },
        configurable: true, writable: true,
      });
      const resolved = Promise.resolve();
      const then = resolved.then;
      window.queueMicrotask = function (job) { apply(push, used, ['queueMicrotask']); apply(then, resolved, [job]); };
      window.setTimeout = function () { apply(push, used, ['setTimeout']); };
      used.length = 0;
      return used;
    })()`);
    // Read without the page's (replaced) array methods.
    const used = () => Array.prototype.slice.call(traps);
    assert.deepEqual(used(), []);

    const heard = [];
    const calls = [
      outcome(bridge.invoke('greet', { name: 'Ann', list: [1, 'two'] })),
      outcome(bridge.event.listen('oauth-callback', (event) => heard.push(event))),
      outcome(window.__VORN_SESSION_KEY__()),
      outcome(bridge.invoke('slow')),
    ];
    await turns();
    assert.deepEqual(messages.map((message) => message.text), [
      `${APP_ORIGIN}\n[[1,0,"greet",{"name":"Ann","list":[1,"two"]}],[2,1,"oauth-callback"],[3,2],[4,0,"slow"]]`,
    ]);
    messages[0].answer('[[1,1,"Hello, Ann"],[2,1,null],[3,0,"Refused"]]\n[[4,0,"slow"]]');
    await turns();
    assert.deepEqual(messages.slice(1).map((message) => message.text), [`{"origin":"${APP_ORIGIN}","call":[4,0,"slow"]}`]);
    messages[1].answer('{"ok":true,"value":{"done":[true]}}');
    Reflect.apply(dispatch, window, [new CustomEvent('vorn-bridge:event', {
      detail: '{"name":"oauth-callback","payload":{"url":"vorn://oauth/callback"}}',
    })]);
    await turns();
    Reflect.apply(calls[1].value, undefined, []);
    Reflect.apply(dispatch, window, [new CustomEvent('vorn-bridge:event', { detail: '{"name":"oauth-callback","payload":2}' })]);

    const refused = outcome(bridge.invoke('refused'));
    await turns();
    messages[2].refuse('The page has gone');
    await turns();

    assert.equal(calls[0].value, 'Hello, Ann');
    assert.equal(calls[2].reason.message, 'Refused');
    assert.equal(calls[3].value.done[0], true);
    assert.equal(refused.reason, 'The page has gone');
    assert.equal(heard.length, 1);
    assert.equal(heard[0].payload.url, 'vorn://oauth/callback');
    assert.deepEqual(used(), []);
  });
});
