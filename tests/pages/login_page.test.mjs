// The login page (webapp/login.html with login.js) against a jsdom document and a stand-in of
// auth.js: its two views, the status line and its hide timers, user data as plain text.
import { test, describe, beforeEach, afterEach, after } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { FAKE_AUTH_MODULE, captureConsole, fakePageAuth, flush, removeScratchFolders, scratchFolder, webappText } from './support/harness.mjs';

const HTML = webappText('login.html');
const ADA = { email: 'ada@example.com', user_metadata: { full_name: 'Ada Lovelace', avatar_url: 'https://images.example/ada.png' } };

let auth;
let output;
let doc;

async function openLogin() {
  doc = new JSDOM(HTML).window.document;
  globalThis.document = doc;
  const folder = scratchFolder({ 'auth.js': FAKE_AUTH_MODULE, 'login.js': true });
  await import(new URL('login.js', folder));
  await flush();
}

const el = (id) => doc.getElementById(id);
const statusLine = () => ({ text: el('statusMessage').textContent, className: el('statusMessage').className });
const signedIn = () => el('userInfo').classList.contains('show');

beforeEach((t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  auth = fakePageAuth();
  globalThis.__pageAuth = auth;
  output = captureConsole();
});

afterEach(() => {
  output.restore();
  delete globalThis.document;
  delete globalThis.__pageAuth;
});

after(removeScratchFolders);

test('the document as it loads', () => {
  const page = new JSDOM(HTML).window.document;
  assert.equal(page.title, 'Vorn - Login');
  assert.equal(page.querySelector('link[rel=stylesheet]').getAttribute('href'), 'styles.css');
  assert.equal(page.querySelector('.login-card h1').textContent, 'Welcome to Vorn');
  assert.equal(page.querySelector('.login-card > p').textContent, 'Sign in to continue');
  assert.equal(page.querySelector('.app-logo').textContent, '🚀');
  const button = page.getElementById('googleSignInBtn');
  assert.equal(button.className, 'google-btn');
  assert.equal(button.textContent.trim(), 'Sign in with Google');
  assert.deepEqual([...button.querySelectorAll('svg path')].map((p) => p.getAttribute('fill')), ['#4285F4', '#34A853', '#FBBC05', '#EA4335']);
  assert.equal(button.querySelector('svg').getAttribute('viewBox'), '0 0 24 24');
  assert.equal(page.getElementById('statusMessage').className, 'status-message');
  assert.equal(page.getElementById('userAvatar').getAttribute('alt'), 'User Avatar');
  assert.equal(page.getElementById('signOutBtn').textContent, 'Sign Out');
  assert.equal(page.querySelector('script[type=module]').getAttribute('src'), 'login.js');
});

describe('user card', () => {
  const users = [
    ['name, e-mail and avatar', ADA, { name: 'Ada Lovelace', email: 'ada@example.com', avatar: 'block' }],
    ['no full name shows the e-mail address', { email: 'bob@example.com', user_metadata: {} }, { name: 'bob@example.com', email: 'bob@example.com', avatar: 'none' }],
    ['neither shows "User" and an empty line', { user_metadata: { full_name: '' } }, { name: 'User', email: '', avatar: 'none' }],
    ['markup in user data stays text', { email: 'x@example.com', user_metadata: { full_name: '<img src=x onerror=alert(1)>' } }, { name: '<img src=x onerror=alert(1)>', email: 'x@example.com', avatar: 'none' }],
  ];
  for (const [name, user, shown] of users) {
    test(`a stored session: ${name}`, async () => {
      auth.session = { user };
      await openLogin();
      assert.ok(signedIn());
      assert.equal(el('googleSignInBtn').style.display, 'none');
      assert.equal(el('userName').textContent, shown.name);
      assert.equal(el('userEmail').textContent, shown.email);
      assert.equal(el('userAvatar').style.display, shown.avatar);
      if (shown.avatar === 'block') assert.equal(el('userAvatar').src, user.user_metadata.avatar_url);
      assert.equal(el('userInfo').querySelectorAll('img').length, 1);
      assert.deepEqual(statusLine(), { text: '', className: 'status-message' });
    });
  }
});

describe('sign-in button', () => {
  test('success: loading, then success, the user card, and the message hidden 2000 ms later', async (t) => {
    await openLogin();
    assert.ok(!signedIn());
    el('googleSignInBtn').click();
    assert.equal(el('googleSignInBtn').disabled, true);
    assert.deepEqual(statusLine(), { text: 'Opening browser for sign in...', className: 'status-message loading' });
    auth.session = { user: ADA };
    auth.signIns[0].resolve(new URLSearchParams('code=c'));
    await flush();
    assert.deepEqual(statusLine(), { text: 'Successfully signed in!', className: 'status-message success' });
    assert.ok(signedIn());
    assert.equal(el('googleSignInBtn').disabled, false);
    t.mock.timers.tick(1999);
    assert.equal(statusLine().className, 'status-message success');
    t.mock.timers.tick(1);
    assert.deepEqual(statusLine(), { text: 'Successfully signed in!', className: 'status-message' });
  });

  const failures = [
    ['a time-out shows the module message', (s) => s.reject(new Error('OAuth timeout - please try again')), 'OAuth timeout - please try again'],
    ['a provider refusal shows its description', (s) => s.reject({ message: 'User denied access', code: 'access_denied' }), 'User denied access'],
    ['a failure without a message', (s) => s.reject({}), 'Failed to sign in. Please try again.'],
    ['a failure with an empty message', (s) => s.reject({ message: '', code: '' }), 'Failed to sign in. Please try again.'],
    ['no session after the sign-in', (s) => s.resolve(new URLSearchParams('code=c')), 'Failed to establish session'],
  ];
  for (const [name, settle, text] of failures) {
    test(name, async (t) => {
      await openLogin();
      el('googleSignInBtn').click();
      settle(auth.signIns[0]);
      await flush();
      assert.deepEqual(statusLine(), { text, className: 'status-message error' });
      assert.equal(el('googleSignInBtn').disabled, false);
      assert.ok(!signedIn());
      assert.ok(output.texts().some((l) => l.startsWith('Sign in error:')));
      t.mock.timers.tick(5000);
      assert.equal(statusLine().className, 'status-message error', 'an error stays');
    });
  }
});

describe('sign-out button', () => {
  test('success returns to the signed-out view, and the button can sign in again', async (t) => {
    auth.session = { user: ADA };
    await openLogin();
    el('signOutBtn').click();
    await flush();
    assert.deepEqual(statusLine(), { text: 'Signed out successfully', className: 'status-message success' });
    assert.ok(!signedIn());
    assert.equal(el('googleSignInBtn').style.display, 'inline-flex');
    t.mock.timers.tick(2000);
    assert.equal(statusLine().className, 'status-message');
    el('googleSignInBtn').click();
    assert.equal(auth.signIns.length, 1);
  });

  test('a failure keeps the card; a pending success timer hides the error with it', async (t) => {
    auth.session = { user: ADA };
    await openLogin();
    auth.emit('SIGNED_IN', { user: ADA });
    t.mock.timers.tick(1000);
    auth.signOutError = new Error('network down');
    el('signOutBtn').click();
    await flush();
    assert.deepEqual(statusLine(), { text: 'Failed to sign out', className: 'status-message error' });
    assert.ok(signedIn());
    assert.ok(output.texts().some((l) => l.startsWith('Sign out error:')));
    t.mock.timers.tick(1000);
    assert.equal(statusLine().className, 'status-message');
  });
});

test('state changes', async () => {
  await openLogin();
  const steps = [
    ['SIGNED_IN', { user: ADA }, true, 'status-message success'],
    ['TOKEN_REFRESHED', { user: ADA }, true, 'status-message success'],
    ['SIGNED_OUT', null, false, 'status-message success'],
    ['USER_UPDATED', { user: { email: 'new@example.com' } }, true, 'status-message success'],
    ['SIGNED_IN', null, false, 'status-message success'],
  ];
  for (const [event, session, shown, className] of steps) {
    auth.emit(event, session);
    assert.equal(signedIn(), shown, event);
    assert.equal(statusLine().className, className, event);
  }
  assert.equal(el('userName').textContent, 'new@example.com');
  assert.deepEqual(output.texts(), [
    'Auth event: SIGNED_IN', 'Auth event: TOKEN_REFRESHED', 'Token refreshed', 'Auth event: SIGNED_OUT',
    'Auth event: USER_UPDATED', 'Auth event: SIGNED_IN',
  ]);
});
