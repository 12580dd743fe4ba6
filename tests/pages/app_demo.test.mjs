// Runs webapp/app.js against a small fake DOM, once as in a plain browser
// (no bridge) and once with a fake __NATIVE__ that answers like the shell.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const APP_URL = new URL('../../webapp/app.js', import.meta.url);
const APP_SOURCE = readFileSync(APP_URL, 'utf8');
const DEMO_PAGE = readFileSync(new URL('../fixtures/webapp/demo.html', import.meta.url), 'utf8');
const IDS = ['nameInput', 'greetBtn', 'greetResult', 'notifyBtn', 'versionBtn', 'versionResult'];

class FakeElement {
  constructor(id) {
    this.id = id;
    this.value = '';
    this.textContent = '';
    this.listeners = {};
  }
  set innerHTML(_) {
    throw new Error(`markup written into #${this.id}`);
  }
  addEventListener(type, handler) {
    (this.listeners[type] ??= []).push(handler);
  }
  dispatch(type, event = {}) {
    for (const handler of this.listeners[type] ?? []) handler({ type, ...event });
  }
  click() {
    this.dispatch('click');
  }
}

// Loads app.js into a fresh context. `native` becomes the global __NATIVE__
// when given; `missing` lists ids that the page does not hold.
function loadApp({ native, missing = [] } = {}) {
  const elements = Object.fromEntries(
    IDS.filter((id) => !missing.includes(id)).map((id) => [id, new FakeElement(id)]));
  const logs = [];
  const record = (level) => (...args) => logs.push({ level, args });
  const context = {
    document: { getElementById: (id) => elements[id] ?? null },
    console: { log: record('log'), error: record('error'), warn: record('warn') },
  };
  if (native) context.__NATIVE__ = native;
  vm.createContext(context);
  vm.runInContext(APP_SOURCE, context, { filename: 'app.js' });
  return { elements, logs };
}

// Objects made inside the script's context have that context's prototypes;
// copy them into this one before comparing.
const plain = (value) => structuredClone(value);

// Lets pending promise chains of the click handlers run to the end.
const settle = () => new Promise((resolve) => setImmediate(resolve));

// A stand-in for the shell's bridge: greet and get_app_version as the shell
// answers them, every other command rejected as unknown.
function fakeNative() {
  const calls = [];
  const subscriptions = [];
  return {
    calls,
    subscriptions,
    invoke(command, args) {
      calls.push({ command, args: plain(args) });
      if (command === 'greet') return Promise.resolve(`Hello, ${args.name}! Welcome to Vorn`);
      if (command === 'get_app_version') return Promise.resolve('2.0.0');
      return Promise.reject(new Error(`Command ${command} not found`));
    },
    event: {
      listen(name, handler) {
        subscriptions.push({ name, handler });
        return Promise.resolve(() => {});
      },
    },
  };
}

describe('demo page', () => {
  test('holds every element that app.js looks up and loads /app.js', () => {
    for (const id of APP_SOURCE.matchAll(/getElementById\('(\w+)'\)/g)) {
      assert.match(DEMO_PAGE, new RegExp(`id="${id[1]}"`), id[1]);
    }
    assert.match(DEMO_PAGE, /<script type="module" src="\/app\.js"><\/script>/);
  });
});

describe('in a plain browser', () => {
  const NOTIFICATION = { title: 'Vorn Notification', body: 'This is a test notification from your Vorn app!' };
  const cases = [
    { button: 'greetBtn', name: 'Ada', command: 'greet', args: { name: 'Ada' },
      shown: ['greetResult', 'Mock response for greet'] },
    { button: 'versionBtn', command: 'get_app_version', args: undefined,
      shown: ['versionResult', 'Version: Mock response for get_app_version'] },
    { button: 'notifyBtn', command: 'send_notification', args: NOTIFICATION, logged: 'Notification sent!' },
  ];
  for (const c of cases) {
    test(`${c.button} answers with the stand-in's text and logs the call`, async () => {
      const { elements, logs } = loadApp();
      if (c.name) elements.nameInput.value = c.name;
      elements[c.button].click();
      await settle();

      assert.match(String(logs[0].args[0]), /not available.*browser mode/);
      assert.deepEqual(plain(logs[1].args), ['Command:', c.command, 'Args:', c.args]);
      if (c.shown) {
        const [id, text] = c.shown;
        assert.equal(elements[id].textContent, text);
        assert.equal(logs.length, 2);
      } else {
        assert.deepEqual(logs[2], { level: 'log', args: [c.logged] });
        assert.equal(elements.greetResult.textContent, '');
        assert.equal(elements.versionResult.textContent, '');
      }
    });
  }
});

describe('in the shell', () => {
  const greetings = [
    { name: 'Ada', shown: 'Hello, Ada! Welcome to Vorn' },
    { name: '', shown: 'Hello, ! Welcome to Vorn' },
    { name: '<b>Bob</b>', shown: 'Hello, <b>Bob</b>! Welcome to Vorn' },
  ];
  for (const { name, shown } of greetings) {
    test(`greets ${JSON.stringify(name)} with the shell's answer as plain text`, async () => {
      const native = fakeNative();
      const { elements } = loadApp({ native });
      elements.nameInput.value = name;
      elements.greetBtn.click();
      await settle();
      assert.deepEqual(native.calls, [{ command: 'greet', args: { name } }]);
      assert.equal(elements.greetResult.textContent, shown);
    });
  }

  test('shows the version', async () => {
    const { elements } = loadApp({ native: fakeNative() });
    elements.versionBtn.click();
    await settle();
    assert.equal(elements.versionResult.textContent, 'Version: 2.0.0');
  });

  test('logs the rejected notification and leaves the page unchanged', async () => {
    const native = fakeNative();
    const { elements, logs } = loadApp({ native });
    elements.notifyBtn.click();
    await settle();
    assert.deepEqual(native.calls, [{
      command: 'send_notification',
      args: { title: 'Vorn Notification', body: 'This is a test notification from your Vorn app!' },
    }]);
    assert.equal(logs.length, 1);
    assert.equal(logs[0].level, 'error');
    assert.equal(logs[0].args[0], 'Notification error:');
    assert.equal(logs[0].args[1].message, 'Command send_notification not found');
    assert.equal(elements.greetResult.textContent, '');
    assert.equal(elements.versionResult.textContent, '');
  });

  const rejections = [
    { button: 'greetBtn', result: 'greetResult', reason: 'invalid args `name` for command `greet`: bad' },
    { button: 'versionBtn', result: 'versionResult', reason: 'boom' },
  ];
  for (const { button, result, reason } of rejections) {
    for (const [kind, rejection] of [['a message', reason], ['an Error', new Error(reason)]]) {
      test(`${button} shows "Error: " and the reason when rejected with ${kind}`, async () => {
        const native = fakeNative();
        native.invoke = () => Promise.reject(rejection);
        const { elements } = loadApp({ native });
        elements[button].click();
        await settle();
        assert.equal(elements[result].textContent, `Error: ${reason}`);
      });
    }
  }

  test('Enter in the name field greets like a click; other keys do nothing', async () => {
    const native = fakeNative();
    const { elements } = loadApp({ native });
    elements.nameInput.value = 'Ada';
    elements.nameInput.dispatch('keydown', { key: 'a' });
    elements.nameInput.dispatch('keydown', { key: 'Tab' });
    await settle();
    assert.deepEqual(native.calls, []);

    elements.nameInput.dispatch('keydown', { key: 'Enter' });
    await settle();
    assert.deepEqual(native.calls, [{ command: 'greet', args: { name: 'Ada' } }]);
    assert.equal(elements.greetResult.textContent, 'Hello, Ada! Welcome to Vorn');
  });

  test('subscribes to custom-event once and keeps the payload out of the console', () => {
    const native = fakeNative();
    const { logs } = loadApp({ native });
    assert.deepEqual(native.subscriptions.map((s) => s.name), ['custom-event']);

    native.subscriptions[0].handler({ event: 'custom-event', payload: 'code=SECRET-42' });
    assert.equal(logs.length, 1);
    assert.equal(logs[0].args[0], 'Received custom event:');
    assert.doesNotMatch(JSON.stringify(logs), /SECRET-42/);
  });

  test('each answer overwrites the result when it arrives, so the last to arrive stands', async () => {
    const native = fakeNative();
    const pending = [];
    native.invoke = (command, args) => new Promise((resolve) => pending.push(() => resolve(`hi ${args.name}`)));
    const { elements } = loadApp({ native });
    for (const name of ['first', 'second']) {
      elements.nameInput.value = name;
      elements.greetBtn.click();
    }
    pending[1]();
    await settle();
    assert.equal(elements.greetResult.textContent, 'hi second');
    pending[0]();
    await settle();
    assert.equal(elements.greetResult.textContent, 'hi first');
  });

  test('a missing result element still sends the command and leaves the page alone', async () => {
    const native = fakeNative();
    const { elements } = loadApp({ native, missing: ['greetResult', 'versionResult'] });
    elements.greetBtn.click();
    elements.versionBtn.click();
    await settle();
    assert.deepEqual(native.calls.map((c) => c.command), ['greet', 'get_app_version']);
  });

  test('a missing button stops the script before the later steps', () => {
    const native = fakeNative();
    assert.throws(() => loadApp({ native, missing: ['notifyBtn'] }));
    assert.deepEqual(native.subscriptions, []);
  });
});
