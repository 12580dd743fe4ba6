// The launcher page (webapp/launcher.html): its inline module runs against a jsdom document and
// a stand-in of auth.js, with mocked timers for the hand-over delays.
import { test, describe, beforeEach, afterEach, after } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import {
  FAKE_AUTH_MODULE, captureConsole, fakePageAuth, flush, inlineModule, removeScratchFolders, scratchFolder, webappText,
} from './support/harness.mjs';

const HTML = webappText('launcher.html');
const START_ADDRESS = 'vorn-app://localhost/launcher.html';
const REMOTE = '@VORN_REMOTE_URL@';

let auth;
let output;
let doc;

async function openLauncher() {
  doc = new JSDOM(HTML).window.document;
  globalThis.document = doc;
  globalThis.window = { location: { href: START_ADDRESS } };
  const folder = scratchFolder({ 'auth.js': FAKE_AUTH_MODULE, 'launcher-page.mjs': inlineModule(HTML) });
  await import(new URL('launcher-page.mjs', folder));
  await flush();
}

const status = () => doc.getElementById('status').textContent;
const retryShown = () => doc.getElementById('retryBtn').style.display;
const location = () => globalThis.window.location.href;

beforeEach((t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  auth = fakePageAuth();
  globalThis.__pageAuth = auth;
  output = captureConsole();
});

afterEach(() => {
  output.restore();
  delete globalThis.document;
  delete globalThis.window;
  delete globalThis.__pageAuth;
});

after(removeScratchFolders);

test('the document as it loads', () => {
  const page = new JSDOM(HTML).window.document;
  assert.equal(page.documentElement.lang, 'en');
  assert.equal(page.title, 'Vorn - Loading');
  const container = page.querySelector('.container');
  assert.deepEqual([...container.children].map((e) => e.tagName + (e.id ? '#' + e.id : '') + (e.className ? '.' + e.className : '')),
    ['H1', 'H2', 'DIV.spinner', 'P#status.status', 'BUTTON#retryBtn']);
  assert.equal(page.querySelector('h1').textContent, '🚀');
  assert.equal(page.querySelector('h2').textContent, 'Vorn');
  assert.equal(page.getElementById('status').textContent, 'Checking authentication...');
  assert.equal(page.getElementById('retryBtn').textContent, 'Retry Sign In');
  assert.match(HTML, /button\s*\{[^}]*display:\s*none/);
  assert.match(HTML, /@keyframes spin\s*\{\s*to\s*\{\s*transform:\s*rotate\(360deg\)/);
  assert.ok(HTML.includes(`window.location.href = '${REMOTE}';`));
});

describe('start-up', () => {
  test('a stored session hands over to the remote application after 500 ms, without a sign-in', async (t) => {
    auth.session = { user: { email: 'ada@example.com' } };
    await openLauncher();
    assert.deepEqual(auth.order, ['onAuthStateChange', 'getSession']);
    assert.equal(status(), 'Welcome back! Loading app...');
    t.mock.timers.tick(499);
    assert.equal(location(), START_ADDRESS);
    t.mock.timers.tick(1);
    assert.equal(location(), REMOTE);
    assert.equal(auth.signIns.length, 0);
  });

  test('without a session it signs in and hands over 800 ms after "SIGNED_IN" with a session', async (t) => {
    await openLauncher();
    assert.equal(status(), 'Opening sign in...');
    auth.signIns[0].resolve(new URLSearchParams('code=x'));
    await flush();
    assert.equal(status(), 'Opening sign in...');
    assert.equal(retryShown(), '');
    auth.emit('SIGNED_IN', null);
    assert.equal(status(), 'Opening sign in...');
    auth.emit('SIGNED_IN', { user: {} });
    assert.equal(status(), 'Sign in successful! Loading app...');
    t.mock.timers.tick(799);
    assert.equal(location(), START_ADDRESS);
    t.mock.timers.tick(1);
    assert.equal(location(), REMOTE);
    assert.deepEqual(output.texts().filter((l) => l.startsWith('Auth event:')), ['Auth event: SIGNED_IN', 'Auth event: SIGNED_IN']);
  });
});

describe('failures, sign-out and retry', () => {
  test('a failed sign-in shows the fixed text and the button; a click hides it and checks again', async () => {
    await openLauncher();
    auth.signIns[0].reject(new Error('OAuth timeout - please try again'));
    await flush();
    assert.equal(status(), 'Sign in failed. Please try again.');
    assert.equal(retryShown(), 'inline-block');
    assert.ok(output.texts().some((l) => l.startsWith('Auth error:') && l.includes('OAuth timeout')));

    doc.getElementById('retryBtn').click();
    assert.equal(retryShown(), 'none');
    assert.equal(status(), 'Checking authentication...');
    await flush();
    assert.equal(status(), 'Opening sign in...');
    assert.equal(auth.signIns.length, 2);
  });

  test('"SIGNED_OUT" while a sign-in waits offers the button, and a click starts a second sign-in', async () => {
    await openLauncher();
    auth.emit('SIGNED_OUT', null);
    assert.equal(status(), 'Signed out. Please sign in again.');
    assert.equal(retryShown(), 'inline-block');
    doc.getElementById('retryBtn').click();
    await flush();
    assert.equal(auth.signIns.length, 2);
    assert.equal(status(), 'Opening sign in...');
  });
});
