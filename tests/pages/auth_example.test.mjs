// Runs the inline module of webapp/auth-example.html against a fake DOM and a
// fake ./auth.js whose answers each test controls.
import { test, describe, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const PAGE = readFileSync(new URL('../../webapp/auth-example.html', import.meta.url), 'utf8');
const SCRIPT = PAGE.match(/<script type="module">([\s\S]*?)<\/script>/)[1];

class FakeText {
  constructor(text) {
    this.textContent = String(text);
  }
}

class FakeElement {
  constructor(tagName, id = '') {
    this.tagName = tagName.toUpperCase();
    this.id = id;
    this.className = '';
    this.childNodes = [];
    this.style = {};
    this.disabled = false;
    this.src = '';
    this.listeners = {};
  }
  get classList() {
    const names = () => this.className.split(/\s+/).filter(Boolean);
    return {
      add: (name) => { this.className = [...new Set([...names(), name])].join(' '); },
      remove: (name) => { this.className = names().filter((n) => n !== name).join(' '); },
      contains: (name) => names().includes(name),
    };
  }
  get textContent() {
    return this.childNodes.map((node) => node.textContent).join('');
  }
  set textContent(text) {
    this.childNodes = text === '' ? [] : [new FakeText(text)];
  }
  set innerHTML(_) {
    throw new Error(`markup written into ${this.tagName}#${this.id}`);
  }
  append(...nodes) {
    this.childNodes.push(...nodes.map((n) => (typeof n === 'string' ? new FakeText(n) : n)));
  }
  replaceChildren(...nodes) {
    this.childNodes = [];
    this.append(...nodes);
  }
  addEventListener(type, handler) {
    (this.listeners[type] ??= []).push(handler);
  }
  click() {
    for (const handler of this.listeners.click ?? []) handler({ type: 'click' });
  }
}

// The elements of the page in their state at load.
function fakeDocument() {
  const elements = {};
  const add = (tag, id, setup = () => {}) => {
    elements[id] = new FakeElement(tag, id);
    setup(elements[id]);
  };
  add('div', 'authWidget', (e) => { e.className = 'auth-widget logged-out'; });
  add('div', 'loggedOutView');
  add('button', 'loginBtn', (e) => e.append(new FakeElement('svg'), 'Sign in with Google'));
  add('div', 'loggedInView', (e) => { e.style.display = 'none'; });
  add('img', 'userAvatar');
  add('p', 'userName');
  add('p', 'userEmail');
  add('button', 'logoutBtn');
  add('section', 'protectedContent', (e) => { e.className = 'card protected-content'; });
  add('div', 'userDetails');
  add('div', 'loading', (e) => { e.style.display = 'none'; });
  return {
    elements,
    getElementById: (id) => elements[id] ?? null,
    createElement: (tag) => new FakeElement(tag),
  };
}

// A promise whose settling the test decides.
function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

let dir;
let loads = 0;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'auth-example-'));
  writeFileSync(join(dir, 'package.json'), '{"type": "module"}');
  writeFileSync(join(dir, 'page.js'), SCRIPT);
  writeFileSync(join(dir, 'auth.js'), [
    'const fake = () => globalThis.fakeAuth;',
    'export const signInWithGoogle = () => fake().signInWithGoogle();',
    'export const getSession = () => fake().getSession();',
    'export const signOut = () => fake().signOut();',
    'export const onAuthStateChange = (callback) => fake().onAuthStateChange(callback);',
    'export const nativeBridgeAvailable = () => true;',
    "export const OUTSIDE_VORN_MESSAGE = 'Open this page in Vorn to sign in.';",
  ].join('\n'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

// Loads the page script once with a fresh document. `session` is what the
// start-up check resolves with (a deferred's promise to hold it open).
async function loadPage(t, { session = null } = {}) {
  const calls = [];
  const auth = {
    calls,
    stateChange: null,
    signInWithGoogle: () => { calls.push('signInWithGoogle'); return Promise.resolve({}); },
    getSession: () => { calls.push('getSession'); return Promise.resolve(session); },
    signOut: () => { calls.push('signOut'); return Promise.resolve(); },
    onAuthStateChange: (callback) => {
      calls.push('onAuthStateChange');
      auth.stateChange = callback;
      return { data: { subscription: {} } };
    },
  };
  const document = fakeDocument();
  globalThis.fakeAuth = auth;
  globalThis.document = document;
  globalThis.alert = t.mock.fn();
  t.mock.method(console, 'log', () => {});
  t.mock.method(console, 'error', () => {});
  await import(`${pathToFileURL(join(dir, 'page.js'))}?load=${++loads}`);
  await settle();
  return { auth, el: document.elements, alert: globalThis.alert };
}

const consoleLines = (level) => console[level].mock.calls.map((call) => call.arguments);

// The white box in userDetails as [label, value] pairs.
function details(el) {
  const [box] = el.userDetails.childNodes;
  assert.equal(box.style.background, 'white');
  return box.childNodes.map((line) => {
    const [label, ...rest] = line.childNodes;
    assert.equal(label.tagName, 'STRONG');
    return [label.textContent, rest.map((n) => n.textContent).join('').trim()];
  });
}

function assertLoggedOut(el) {
  assert.equal(el.authWidget.className, 'auth-widget logged-out');
  assert.equal(el.loggedInView.style.display, 'none');
  assert.equal(el.protectedContent.classList.contains('visible'), false);
}

const CREATED = '2024-03-05T10:00:00Z';
const FULL_USER = {
  id: 'user-1',
  email: 'ada@example.com',
  created_at: CREATED,
  user_metadata: { full_name: 'Ada Lovelace', avatar_url: 'https://img.example.com/ada.png' },
  app_metadata: { provider: 'github' },
};

describe('page markup', () => {
  test('holds every element the script looks up and imports the four auth functions', () => {
    for (const [, id] of SCRIPT.matchAll(/byId\('(\w+)'\)/g)) {
      assert.match(PAGE, new RegExp(`id="${id}"`), id);
    }
    assert.match(SCRIPT,
      /import \{\s*signInWithGoogle, getSession, signOut, onAuthStateChange,[^}]*\} from '\.\/auth\.js';/);
  });
});

describe('updateUI with a signed-in user', () => {
  const cases = [
    { what: 'a full profile', user: FULL_USER,
      name: 'Ada Lovelace', avatar: 'https://img.example.com/ada.png', provider: 'github' },
    { what: 'no full_name: "User", never the e-mail', name: 'User',
      user: { ...FULL_USER, user_metadata: { avatar_url: 'https://img.example.com/ada.png' } } },
    { what: 'an empty full_name', name: 'User',
      user: { ...FULL_USER, user_metadata: { ...FULL_USER.user_metadata, full_name: '' } } },
    { what: 'no avatar_url: the placeholder', avatar: 'placeholder',
      user: { ...FULL_USER, user_metadata: { full_name: 'Ada Lovelace' } } },
    { what: 'an empty avatar_url', avatar: 'placeholder',
      user: { ...FULL_USER, user_metadata: { ...FULL_USER.user_metadata, avatar_url: '' } } },
    { what: 'no user_metadata at all', name: 'User', avatar: 'placeholder',
      user: { ...FULL_USER, user_metadata: undefined } },
    { what: 'no provider: "google"', provider: 'google', user: { ...FULL_USER, app_metadata: {} } },
    { what: 'an empty provider', provider: 'google',
      user: { ...FULL_USER, app_metadata: { provider: '' } } },
    { what: 'markup in the values, shown as text', name: '<img src=x onerror=alert(1)>',
      user: { ...FULL_USER, email: '<b>e</b>', user_metadata: { full_name: '<img src=x onerror=alert(1)>' } } },
  ];
  for (const c of cases) {
    test(c.what, async (t) => {
      const { el } = await loadPage(t, { session: { user: c.user } });

      assert.equal(el.authWidget.className, 'auth-widget logged-in');
      assert.equal(el.loggedOutView.style.display, 'none');
      assert.equal(el.loggedInView.style.display, 'flex');
      assert.equal(el.protectedContent.classList.contains('visible'), true);
      assert.equal(el.userEmail.textContent, c.user.email);
      if (c.name) assert.equal(el.userName.textContent, c.name);
      if (c.avatar === 'placeholder') {
        const svg = decodeURIComponent(el.userAvatar.src.replace(/^data:image\/svg\+xml,/, ''));
        assert.notEqual(svg, el.userAvatar.src, 'a data: address of an SVG image');
        assert.match(svg, /^<svg [^>]*width="40" height="40"/);
      } else if (c.avatar) {
        assert.equal(el.userAvatar.src, c.avatar);
      }
      assert.deepEqual(details(el), [
        ['User ID:', 'user-1'],
        ['Email:', c.user.email],
        ['Provider:', c.provider ?? 'github'],
        ['Created:', new Date(CREATED).toLocaleDateString()],
      ]);
    });
  }
});

describe('start-up check', () => {
  test('registers the state handler first, shows loading while the check runs', async (t) => {
    const pending = deferred();
    const { auth, el } = await loadPage(t, { session: pending.promise });
    assert.deepEqual(auth.calls, ['onAuthStateChange', 'getSession']);
    assert.equal(el.loading.style.display, 'block');

    pending.resolve(null);
    await settle();
    assert.equal(el.loading.style.display, 'none');
    assertLoggedOut(el);
    assert.equal(el.loggedOutView.style.display, 'block');
  });

  test('a failed check hides loading, logs and leaves the logged-out view', async (t) => {
    const pending = deferred();
    const { el } = await loadPage(t, { session: pending.promise });
    pending.reject(new Error('network down'));
    await settle();
    assert.equal(el.loading.style.display, 'none');
    assertLoggedOut(el);
    assert.deepEqual(consoleLines('error').map((line) => line[0]), ['Error checking session:']);
  });
});

describe('state changes', () => {
  test('SIGNED_OUT shows the sign-in button and hides the details with their section', async (t) => {
    const { auth, el } = await loadPage(t, { session: { user: FULL_USER } });
    const shown = details(el);

    auth.stateChange('SIGNED_OUT', null);
    assertLoggedOut(el);
    assert.equal(el.loggedOutView.style.display, 'block');
    assert.deepEqual(details(el), shown);
  });

  test('logs the event name only, never the session', async (t) => {
    const { auth } = await loadPage(t);
    auth.stateChange('TOKEN_REFRESHED', { access_token: 'SECRET-TOKEN', user: FULL_USER });
    assert.deepEqual(consoleLines('log'), [['Auth event:', 'TOKEN_REFRESHED']]);
  });
});

describe('sign-in button', () => {
  test('stays disabled on "Opening browser..." until SIGNED_IN restores it', async (t) => {
    const { auth, el } = await loadPage(t);
    const content = [...el.loginBtn.childNodes];
    el.loginBtn.click();
    await settle();
    assert.deepEqual(auth.calls.at(-1), 'signInWithGoogle');
    assert.equal(el.loginBtn.disabled, true);
    assert.equal(el.loginBtn.textContent, 'Opening browser...');

    auth.stateChange('SIGNED_IN', { user: FULL_USER });
    assert.equal(el.loginBtn.disabled, false);
    assert.deepEqual(el.loginBtn.childNodes, content);
    assert.equal(el.authWidget.className, 'auth-widget logged-in');
  });

  test('a failed sign-in alerts, logs and restores the button', async (t) => {
    const { auth, el, alert } = await loadPage(t);
    const content = [...el.loginBtn.childNodes];
    const failure = new Error('Authentication timeout - please try again');
    auth.signInWithGoogle = () => Promise.reject(failure);
    el.loginBtn.click();
    await settle();

    assert.deepEqual(alert.mock.calls.map((c) => c.arguments),
      [['Login failed: Authentication timeout - please try again']]);
    assert.deepEqual(consoleLines('error'), [['Login error:', failure]]);
    assert.equal(el.loginBtn.disabled, false);
    assert.deepEqual(el.loginBtn.childNodes, content);
  });
});

describe('logout button', () => {
  test('signs out and leaves the page to the state change', async (t) => {
    const { auth, el } = await loadPage(t, { session: { user: FULL_USER } });
    el.logoutBtn.click();
    await settle();
    assert.equal(auth.calls.at(-1), 'signOut');
    assert.equal(el.authWidget.className, 'auth-widget logged-in');
  });

  test('a failed sign-out alerts and logs', async (t) => {
    const { auth, el, alert } = await loadPage(t, { session: { user: FULL_USER } });
    const failure = new Error('network down');
    auth.signOut = () => Promise.reject(failure);
    el.logoutBtn.click();
    await settle();
    assert.deepEqual(alert.mock.calls.map((c) => c.arguments), [['Logout failed: network down']]);
    assert.deepEqual(consoleLines('error'), [['Logout error:', failure]]);
  });
});
