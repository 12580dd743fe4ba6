// The auto-login module (webapp/auto-login.js) against a jsdom document and a stand-in of
// auth.js: the overlay, its messages and delays, failures, retries and its settings.
import { test, describe, beforeEach, afterEach, after } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { FAKE_AUTH_MODULE, captureConsole, fakePageAuth, flush, removeScratchFolders, scratchFolder } from './support/harness.mjs';

const PAGE_ADDRESS = 'vorn-app://localhost/page.html';

let auth;
let output;
let doc;
let alerts;

// Loads the module; with `loading` the document has not finished parsing yet.
async function loadModule({ loading = false } = {}) {
  doc = new JSDOM('<!DOCTYPE html><html><body><main>page</main></body></html>').window.document;
  if (loading) Object.defineProperty(doc, 'readyState', { value: 'loading', configurable: true });
  globalThis.document = doc;
  globalThis.window = { location: { href: PAGE_ADDRESS } };
  const folder = scratchFolder({ 'auth.js': FAKE_AUTH_MODULE, 'auto-login.js': true });
  const module = await import(new URL('auto-login.js', folder));
  await flush();
  return module;
}

const overlays = () => doc.querySelectorAll('#auto-login-loading');
const message = () => doc.querySelector('#auto-login-loading p')?.textContent;
const location = () => globalThis.window.location.href;

beforeEach((t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  auth = fakePageAuth();
  globalThis.__pageAuth = auth;
  alerts = [];
  globalThis.alert = (text) => alerts.push(text);
  output = captureConsole();
});

afterEach(() => {
  output.restore();
  for (const name of ['document', 'window', '__pageAuth', 'alert']) delete globalThis[name];
});

after(removeScratchFolders);

test('the overlay', async () => {
  await loadModule();
  assert.equal(overlays().length, 1);
  const overlay = overlays()[0];
  assert.equal(overlay, doc.body.lastElementChild);
  const style = overlay.style;
  assert.deepEqual(
    [style.position, style.top, style.left, style.width, style.height, style.zIndex, style.display, style.flexDirection],
    ['fixed', '0px', '0px', '100%', '100%', '9999', 'flex', 'column'],
  );
  assert.equal(overlay.querySelector('h2').textContent, 'Vorn');
  assert.equal(overlay.querySelectorAll('p').length, 1);
  assert.ok(overlay.textContent.includes('🚀'));
  const bar = overlay.querySelector('div > div > div > div');
  assert.match(bar.style.cssText, /linear-gradient\(90deg, #4285F4 0%, #34A853 50%, #FBBC05 100%\)|rgb\(66, 133, 244\)/i);
  assert.match(bar.style.animation, /loading 1\.5s ease-in-out infinite/);
  assert.match(overlay.querySelector('style').textContent, /@keyframes loading/);
});

describe('a run', () => {
  test('a stored session: "Welcome back!", the overlay goes 500 ms later, no sign-in and no navigation', async (t) => {
    auth.session = { user: { email: 'ada@example.com' } };
    const { AUTO_LOGIN_CONFIG } = await loadModule();
    assert.equal(AUTO_LOGIN_CONFIG.enabled, true);
    assert.equal(message(), 'Welcome back!');
    assert.ok(output.texts().includes('User already authenticated: ada@example.com'));
    t.mock.timers.tick(499);
    assert.equal(overlays().length, 1);
    t.mock.timers.tick(1);
    assert.equal(overlays().length, 0);
    assert.equal(auth.signIns.length, 0);
    assert.equal(location(), PAGE_ADDRESS);
  });

  test('redirectOnSuccess, set after import, navigates to the start page', async (t) => {
    auth.session = { user: { email: 'ada@example.com' } };
    const { AUTO_LOGIN_CONFIG } = await loadModule();
    AUTO_LOGIN_CONFIG.redirectOnSuccess = true;
    t.mock.timers.tick(500);
    assert.equal(location(), '/index.html');
  });

  test('without a session the sign-in starts 500 ms after "Opening sign-in..." and "SIGNED_IN" ends it', async (t) => {
    const { AUTO_LOGIN_CONFIG } = await loadModule();
    assert.equal(message(), 'Opening sign-in...');
    assert.ok(output.texts().includes('No active session - triggering auto sign-in'));
    t.mock.timers.tick(499);
    await flush();
    assert.equal(auth.signIns.length, 0);
    t.mock.timers.tick(1);
    await flush();
    assert.equal(auth.signIns.length, 1);
    auth.signIns[0].resolve(new URLSearchParams('code=c'));
    await flush();
    assert.equal(message(), 'Opening sign-in...');

    AUTO_LOGIN_CONFIG.redirectOnSuccess = true;
    auth.emit('SIGNED_IN', null);
    assert.equal(message(), 'Opening sign-in...');
    auth.emit('SIGNED_IN', { user: {} });
    assert.equal(message(), 'Sign-in successful!');
    t.mock.timers.tick(799);
    assert.equal(overlays().length, 1);
    t.mock.timers.tick(1);
    assert.equal(overlays().length, 0);
    assert.equal(location(), '/index.html');
  });

  test('a failure shows its message for 2000 ms, then removes the overlay and alerts', async (t) => {
    const run = await loadModule();
    t.mock.timers.tick(500);
    await flush();
    auth.signIns[0].reject(new Error('Failed to open browser: no handler'));
    await flush();
    assert.equal(message(), 'Sign-in failed. Please try again.');
    assert.ok(output.texts().some((l) => l.startsWith('Auto-login error:')));
    t.mock.timers.tick(1999);
    assert.equal(overlays().length, 1);
    assert.deepEqual(alerts, []);
    t.mock.timers.tick(1);
    assert.equal(overlays().length, 0);
    assert.deepEqual(alerts, ['Failed to sign in: Failed to open browser: no handler']);

    // autoLogin() never fails: a failed run resolves with nothing.
    auth.session = null;
    const again = run.autoLogin();
    await flush();
    t.mock.timers.tick(500);
    await flush();
    auth.signIns[1].reject({ message: 'User denied access', code: 'access_denied' });
    assert.equal(await again, undefined);
  });

  test('retryOnFailure starts a new run 2000 ms after each failure, without alerts', async (t) => {
    const { AUTO_LOGIN_CONFIG } = await loadModule();
    AUTO_LOGIN_CONFIG.retryOnFailure = true;
    for (let attempt = 1; attempt <= 3; attempt++) {
      t.mock.timers.tick(500);
      await flush();
      assert.equal(auth.signIns.length, attempt);
      auth.signIns[attempt - 1].reject(new Error('Failed to open browser: no handler'));
      await flush();
      t.mock.timers.tick(2000);
      await flush();
    }
    assert.deepEqual(alerts, []);
    assert.equal(overlays().length, 1);
  });

  test('showLoadingScreen false: no overlay, the sign-in and the alert as usual', async (t) => {
    const { AUTO_LOGIN_CONFIG } = await loadModule({ loading: true });
    AUTO_LOGIN_CONFIG.showLoadingScreen = false;
    doc.dispatchEvent(new doc.defaultView.Event('DOMContentLoaded'));
    await flush();
    t.mock.timers.tick(500);
    await flush();
    assert.equal(auth.signIns.length, 1);
    assert.equal(overlays().length, 0);
    auth.signIns[0].reject(new Error('boom'));
    await flush();
    t.mock.timers.tick(2000);
    assert.deepEqual(alerts, ['Failed to sign in: boom']);
  });
});

describe('start and sign-out', () => {
  test('while the document is loading the first run waits for DOMContentLoaded', async () => {
    await loadModule({ loading: true });
    assert.deepEqual(auth.order, ['onAuthStateChange']);
    assert.equal(overlays().length, 0);
    doc.dispatchEvent(new doc.defaultView.Event('DOMContentLoaded'));
    await flush();
    assert.deepEqual(auth.order, ['onAuthStateChange', 'getSession']);
    assert.equal(overlays().length, 1);
  });

  test('"SIGNED_OUT" starts a new run 1000 ms later while a sign-in waits, with still one overlay', async (t) => {
    await loadModule();
    t.mock.timers.tick(500);
    await flush();
    auth.emit('SIGNED_OUT', null);
    assert.ok(output.texts().includes('User signed out - may trigger auto-login again'));
    t.mock.timers.tick(999);
    await flush();
    assert.equal(auth.order.filter((c) => c === 'getSession').length, 1);
    t.mock.timers.tick(1);
    await flush();
    assert.equal(auth.order.filter((c) => c === 'getSession').length, 2);
    assert.equal(overlays().length, 1);
    t.mock.timers.tick(500);
    await flush();
    assert.equal(auth.signIns.length, 2);
  });

  test('enabled set to false after import stops runs after sign-out', async (t) => {
    const { AUTO_LOGIN_CONFIG } = await loadModule();
    AUTO_LOGIN_CONFIG.enabled = false;
    auth.emit('SIGNED_OUT', null);
    t.mock.timers.tick(5000);
    await flush();
    assert.equal(auth.order.filter((c) => c === 'getSession').length, 1);
    assert.deepEqual(output.texts().filter((l) => l.startsWith('Auto-login: Auth event:')), ['Auto-login: Auth event: SIGNED_OUT']);
  });
});
