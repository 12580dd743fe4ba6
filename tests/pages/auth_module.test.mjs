// The authentication module (webapp/auth.js) with a fake client library and a fake page bridge:
// the 5-minute wait, callbacks, replaced waits, failures before the wait, session completion.
import { test, describe, beforeEach, afterEach, after } from 'node:test';
import assert from 'node:assert/strict';
import { captureConsole, fakeBridge, flush, removeScratchFolders, scratchFolder } from './support/harness.mjs';

const TIMEOUT_MS = 300000;

const FAKE_VENDOR = `export function createClient(url, key, options) {
  return globalThis.__vornFakeClient(url, key, options);
}
`;
const CONFIG = `export const SUPABASE_CONFIG = { url: 'https://project.example', anonKey: 'anon.key.value' };
`;

// With `stored`, the client starts the way the library does with a stored session: when the
// test calls startUp() it restates the session as "SIGNED_IN", and only then reports
// "INITIAL_SESSION" to the listeners.
function fakeClient(order = [], { stored = null } = {}) {
  const listeners = [];
  const awaitingStart = [];
  let started = !stored;
  let session = null;
  let urls = 0;
  const notify = (event, value) => {
    order.push(event);
    for (const listener of listeners) listener(event, value);
  };
  const makeSession = (accessToken, refreshToken) => ({
    access_token: accessToken,
    refresh_token: refreshToken,
    user: { id: 'user-1', email: 'ada@example.com' },
  });
  const auth = {
    calls: [],
    oauthResult: null,
    exchangeError: null,
    getSessionResult: null,
    async signInWithOAuth(args) {
      auth.calls.push(['signInWithOAuth', args]);
      urls++;
      return auth.oauthResult ?? { data: { provider: 'google', url: `https://project.example/authorize?n=${urls}` }, error: null };
    },
    async exchangeCodeForSession(code) {
      auth.calls.push(['exchangeCodeForSession', code]);
      await null;
      if (auth.exchangeError) return { data: { session: null, user: null }, error: auth.exchangeError };
      session = makeSession(`access-for-${code}`, 'refresh-1');
      notify('SIGNED_IN', session);
      return { data: { session, user: session.user }, error: null };
    },
    async setSession(tokens) {
      auth.calls.push(['setSession', tokens]);
      session = makeSession(tokens.access_token, tokens.refresh_token);
      notify('SIGNED_IN', session);
      return { data: { session, user: session.user }, error: null };
    },
    async getSession() {
      return auth.getSessionResult ?? { data: { session }, error: null };
    },
    async getUser() {
      return { data: { user: session?.user ?? null }, error: null };
    },
    async signOut() {
      session = null;
      notify('SIGNED_OUT', null);
      return { error: null };
    },
    onAuthStateChange(callback) {
      listeners.push(callback);
      if (started) Promise.resolve().then(() => callback('INITIAL_SESSION', session));
      else awaitingStart.push(callback);
      return { data: { subscription: { id: listeners.length, unsubscribe() {} } } };
    },
    startUp() {
      session = stored;
      notify('SIGNED_IN', session);
      started = true;
      for (const callback of awaitingStart.splice(0)) callback('INITIAL_SESSION', session);
    },
    notify,
  };
  return { auth };
}

async function loadAuth(client) {
  globalThis.__vornFakeClient = (url, key, options) => {
    client.createdWith = { url, key, options };
    return client;
  };
  const folder = scratchFolder({
    'auth.js': true,
    'session-store.js': true,
    'vendor/supabase.js': FAKE_VENDOR,
    'supabase-config.js': CONFIG,
  });
  return import(new URL('auth.js', folder));
}

// Follows a promise's outcome without leaving a rejection unhandled.
function track(promise) {
  const outcome = { state: 'pending' };
  promise.then(
    (value) => Object.assign(outcome, { state: 'resolved', value }),
    (reason) => Object.assign(outcome, { state: 'rejected', reason }),
  );
  return outcome;
}

let bridge;
let client;
let order;
let auth;
let consoleCapture;

beforeEach(async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  consoleCapture = captureConsole();
  order = [];
  client = fakeClient(order);
  bridge = fakeBridge();
  globalThis.__NATIVE__ = bridge;
  auth = await loadAuth(client);
});

afterEach(() => {
  consoleCapture.restore();
  delete globalThis.__NATIVE__;
  delete globalThis.__vornFakeClient;
});

after(removeScratchFolders);

async function startSignIn() {
  const outcome = track(auth.signInWithGoogle());
  await flush();
  return outcome;
}

describe('client and provider address', () => {
  test('the client is made for the PKCE flow with the session store, and the address request asks for offline consent', async () => {
    const { options } = client.createdWith;
    assert.equal(client.createdWith.url, 'https://project.example');
    assert.equal(client.createdWith.key, 'anon.key.value');
    assert.equal(options.auth.flowType, 'pkce');
    assert.equal(options.auth.autoRefreshToken, true);
    assert.equal(options.auth.detectSessionInUrl, false);
    assert.equal(options.auth.persistSession, true);
    for (const op of ['getItem', 'setItem', 'removeItem']) assert.equal(typeof options.auth.storage[op], 'function');
    assert.equal(auth.supabase, client);

    await startSignIn();
    assert.deepEqual(client.auth.calls[0], [
      'signInWithOAuth',
      {
        provider: 'google',
        options: {
          redirectTo: 'vorn://oauth/callback',
          queryParams: { access_type: 'offline', prompt: 'consent' },
          skipBrowserRedirect: true,
        },
      },
    ]);
    assert.deepEqual(bridge.calls, [{ command: 'open_oauth_url', args: { url: 'https://project.example/authorize?n=1' } }]);
  });
});

describe('callbacks reaching a waiting sign-in', () => {
  const cases = [
    {
      name: 'a code completes the session, then resolves with every parameter',
      payload: 'code=abc123&state=s1&extra=x+y',
      resolved: { code: 'abc123', state: 's1', extra: 'x y' },
      clientCall: ['exchangeCodeForSession', 'abc123'],
    },
    {
      name: 'code wins over tokens, which are not used',
      payload: 'access_token=at3&code=c3',
      resolved: { access_token: 'at3', code: 'c3' },
      clientCall: ['exchangeCodeForSession', 'c3'],
    },
    // A link can carry anybody's tokens: this client never receives tokens that way, and nothing
    // would tie them to the sign-in that waits. Taking them would sign the pages in as whoever
    // made the link.
    {
      name: 'a token pair is ignored and the sign-in goes on waiting',
      payload: 'access_token=at1&refresh_token=rt1&token_type=bearer',
      waiting: true,
    },
    {
      name: 'an access token alone is ignored too',
      payload: 'access_token=at2',
      waiting: true,
    },
    // The texts of a refusal come from the link, i.e. from whoever made it: the user sees a fixed
    // text, with the error code only when it is a plain code.
    {
      name: 'a refusal shows a fixed text with the error code, never the description',
      payload: 'error=access_denied&error_description=Call+%2B1-555-0100+to+restore+your+account',
      rejected: { message: 'Google sign-in did not complete (access_denied)', code: 'access_denied' },
    },
    {
      name: 'an empty description changes nothing',
      payload: 'error=server_error&error_description=',
      rejected: { message: 'Google sign-in did not complete (server_error)', code: 'server_error' },
    },
    {
      name: 'an error code that is not a plain code is not shown',
      payload: 'error=Visit+https%3A%2F%2Fevil.example+now&error_description=x',
      rejected: { message: 'Google sign-in did not complete', code: '' },
    },
    {
      name: 'error is tested first, even empty and beside a code',
      payload: 'error=&code=abc',
      rejected: { message: 'Google sign-in did not complete', code: '' },
    },
  ];

  for (const c of cases) {
    test(c.name, async () => {
      const signIn = await startSignIn();
      bridge.emit('oauth-callback', c.payload);
      await flush();
      if (c.waiting) {
        assert.equal(signIn.state, 'pending');
        assert.equal(client.auth.calls.length, 1, 'no session is made from the link');
        assert.equal(await auth.getSession(), null);
        bridge.emit('oauth-callback', 'code=genuine');
        await flush();
        assert.equal(signIn.state, 'resolved');
        assert.deepEqual(client.auth.calls.at(-1), ['exchangeCodeForSession', 'genuine']);
      } else if (c.resolved) {
        assert.equal(signIn.state, 'resolved');
        assert.ok(signIn.value instanceof URLSearchParams);
        assert.deepEqual(Object.fromEntries(signIn.value), c.resolved);
        assert.deepEqual(client.auth.calls.at(-1), c.clientCall);
        assert.ok(order.includes('SIGNED_IN'));
        assert.ok((await auth.getSession()).access_token);
      } else {
        assert.equal(signIn.state, 'rejected');
        assert.ok(!(signIn.reason instanceof Error), 'the provider failure is a plain record');
        assert.deepEqual({ ...signIn.reason }, c.rejected);
        assert.equal(client.auth.calls.length, 1, 'no session is made from a refused sign-in');
      }
      const deliveries = c.waiting ? 2 : 1;
      assert.deepEqual(consoleCapture.texts().filter((l) => l.includes('OAuth callback')),
        Array(deliveries).fill('Received OAuth callback'));
    });
  }

  test('the sign-in resolves only after the client has announced the session', async () => {
    const signIn = track(auth.signInWithGoogle());
    await flush();
    auth.onAuthStateChange(() => {});
    bridge.emit('oauth-callback', 'code=abc');
    assert.equal(signIn.state, 'pending');
    await flush();
    assert.equal(signIn.state, 'resolved');
    assert.deepEqual(order, ['SIGNED_IN']);
  });

  test('a failed code exchange rejects the sign-in with the client error and frees the wait', async () => {
    const clientError = Object.assign(new Error('invalid flow state, no valid flow state found'), { status: 404 });
    client.auth.exchangeError = clientError;
    const signIn = await startSignIn();
    bridge.emit('oauth-callback', 'code=stale');
    await flush();
    assert.equal(signIn.state, 'rejected');
    assert.equal(signIn.reason, clientError);
    bridge.emit('oauth-callback', 'code=again');
    await flush();
    assert.equal(client.auth.calls.filter(([name]) => name === 'exchangeCodeForSession').length, 1);
  });

  test('a callback with neither error, code nor token leaves the sign-in waiting', async () => {
    const signIn = await startSignIn();
    bridge.emit('oauth-callback', 'state=s1&foo=bar');
    bridge.emit('oauth-callback', '');
    await flush();
    assert.equal(signIn.state, 'pending');
    bridge.emit('oauth-callback', 'code=late');
    await flush();
    assert.equal(signIn.state, 'resolved');
  });
});

describe('the 5-minute wait', () => {
  test('times out exactly at 5 minutes, and a later callback is dropped', async (t) => {
    const signIn = await startSignIn();
    t.mock.timers.tick(TIMEOUT_MS - 1);
    await flush();
    assert.equal(signIn.state, 'pending');
    t.mock.timers.tick(1);
    await flush();
    assert.equal(signIn.state, 'rejected');
    assert.ok(signIn.reason instanceof Error);
    assert.equal(signIn.reason.message, 'OAuth timeout - please try again');

    bridge.emit('oauth-callback', 'code=too-late');
    await flush();
    assert.equal(client.auth.calls.some(([name]) => name === 'exchangeCodeForSession'), false);
    assert.equal(consoleCapture.texts().some((l) => l.startsWith('Error during Google sign in:')), false);
  });

  test('a code exchange that is never answered ends with the time-out, 5 minutes after the wait began', async (t) => {
    client.auth.exchangeCodeForSession = (code) => {
      client.auth.calls.push(['exchangeCodeForSession', code]);
      return new Promise(() => {});  // the token endpoint took the connection and is silent
    };
    const signIn = await startSignIn();
    t.mock.timers.tick(60000);
    bridge.emit('oauth-callback', 'code=abc');
    await flush();
    t.mock.timers.tick(TIMEOUT_MS - 60000 - 1);
    await flush();
    assert.equal(signIn.state, 'pending');
    t.mock.timers.tick(1);
    await flush();
    assert.equal(signIn.state, 'rejected');
    assert.equal(signIn.reason.message, 'OAuth timeout - please try again');
    // The wait is over: the next sign-in starts afresh.
    const next = await startSignIn();
    assert.equal(next.state, 'pending');
    assert.equal(bridge.calls.length, 2);
  });

  test('a newer sign-in replaces the waiting one; the first ends by its own timer, the second is untouched', async (t) => {
    const first = await startSignIn();
    t.mock.timers.tick(100000);
    const second = await startSignIn();
    assert.equal(bridge.calls.length, 2);
    assert.notEqual(bridge.calls[0].args.url, bridge.calls[1].args.url);

    t.mock.timers.tick(TIMEOUT_MS - 100000);
    await flush();
    assert.equal(first.state, 'rejected');
    assert.equal(first.reason.message, 'OAuth timeout - please try again');
    assert.equal(second.state, 'pending');

    bridge.emit('oauth-callback', 'code=for-second');
    await flush();
    assert.equal(second.state, 'resolved');
    assert.equal(second.value.get('code'), 'for-second');
  });

  test("a settled sign-in's timer never touches a later wait", async (t) => {
    const first = await startSignIn();
    bridge.emit('oauth-callback', 'code=first');
    await flush();
    assert.equal(first.state, 'resolved');

    t.mock.timers.tick(1000);
    const second = await startSignIn();
    t.mock.timers.tick(TIMEOUT_MS - 1000);
    await flush();
    assert.equal(second.state, 'pending');
    bridge.emit('oauth-callback', 'code=second');
    await flush();
    assert.equal(second.state, 'resolved');
  });

  test('the callback handler is subscribed once, and one delivery settles one sign-in', async () => {
    const first = await startSignIn();
    const second = await startSignIn();
    assert.equal(bridge.listenCalls, 1);
    bridge.emit('oauth-callback', 'code=one');
    await flush();
    assert.deepEqual([first.state, second.state], ['pending', 'resolved']);
    assert.equal(client.auth.calls.filter(([name]) => name === 'exchangeCodeForSession').length, 1);
  });

  test('a callback while no sign-in waits is dropped and does not settle a later one', async () => {
    bridge.emit('oauth-callback', 'code=early');
    const signIn = await startSignIn();
    bridge.emit('oauth-callback', 'code=early');
    await flush();
    assert.equal(signIn.state, 'resolved');
    assert.equal(client.auth.calls.filter(([name]) => name === 'exchangeCodeForSession').length, 1);
  });

  test('a bridge without an event facility still opens the browser and the wait ends by its time-out', async (t) => {
    delete bridge.event;
    const signIn = await startSignIn();
    assert.equal(bridge.calls.length, 1);
    t.mock.timers.tick(TIMEOUT_MS);
    await flush();
    assert.equal(signIn.reason.message, 'OAuth timeout - please try again');
  });
});

describe('failures before the wait', () => {
  const commandObjectFailure = { message: 'structured failure', kind: 'native' };
  const cases = [
    {
      name: 'the client returns an error instead of an address',
      arrange: () => {
        const error = new Error('provider is not enabled');
        client.auth.oauthResult = { data: { provider: 'google', url: null }, error };
        return error;
      },
      opened: false,
    },
    {
      name: 'the client returns no address',
      arrange: () => {
        client.auth.oauthResult = { data: { provider: 'google', url: '' }, error: null };
        return 'Failed to generate OAuth URL';
      },
      opened: false,
    },
    {
      name: 'there is no bridge in the page',
      arrange: () => {
        delete globalThis.__NATIVE__;
        return /native interface not available/i;
      },
      opened: false,
    },
    {
      name: 'open_oauth_url fails with a message string',
      arrange: () => {
        bridge.invoke = async () => {
          throw 'Failed to open browser: no handler for https';
        };
        return 'Failed to open browser: no handler for https';
      },
      opened: false,
      isError: true,
    },
    {
      name: 'open_oauth_url fails with an object, passed on as it came',
      arrange: () => {
        bridge.invoke = async () => {
          throw commandObjectFailure;
        };
        return commandObjectFailure;
      },
      opened: false,
    },
  ];

  for (const c of cases) {
    test(c.name, async (t) => {
      const first = await startSignIn();
      const expected = c.arrange();
      const failing = await startSignIn();
      assert.equal(failing.state, 'rejected');
      if (typeof expected === 'string') assert.equal(failing.reason.message, expected);
      else if (expected instanceof RegExp) assert.match(failing.reason.message, expected);
      else assert.equal(failing.reason, expected);
      if (c.isError) assert.ok(failing.reason instanceof Error);
      assert.ok(typeof failing.reason.message === 'string');
      assert.ok(consoleCapture.texts().some((l) => l.startsWith('Error during Google sign in:')));

      // The sign-in that was already waiting is still the one a callback settles.
      if (globalThis.__NATIVE__ === undefined) globalThis.__NATIVE__ = bridge;
      bridge.emit('oauth-callback', 'code=for-first');
      await flush();
      assert.equal(first.state, 'resolved');
      t.mock.timers.tick(TIMEOUT_MS);
      await flush();
    });
  }
});

describe('session operations', () => {
  test('handleOAuthCallback takes only a code: without one it fails with its own message', async () => {
    for (const params of ['state=x', 'access_token=at&refresh_token=rt']) {
      await assert.rejects(auth.handleOAuthCallback(new URLSearchParams(params)), {
        message: 'No valid OAuth data received',
      });
    }
    assert.equal(client.auth.calls.some(([name]) => name === 'setSession'), false);
    assert.ok(consoleCapture.texts().some((l) => l.startsWith('Error handling OAuth callback:')));
  });

  test('getSession and getUser swallow client errors and give null', async () => {
    client.auth.getSessionResult = { data: { session: null }, error: new Error('storage broken') };
    assert.equal(await auth.getSession(), null);
    client.auth.getSession = async () => {
      throw new Error('thrown');
    };
    assert.equal(await auth.getSession(), null);
    client.auth.getUser = async () => ({ data: { user: null }, error: new Error('no user') });
    assert.equal(await auth.getUser(), null);
    assert.ok(consoleCapture.texts().some((l) => l.startsWith('Error getting session:')));
    assert.ok(consoleCapture.texts().some((l) => l.startsWith('Error getting user:')));
  });

  test('signOut passes the client error on, and ends the stored session only once the client let it go', async (t) => {
    const ends = [];
    globalThis.__VORN_END_SESSION__ = async () => {
      ends.push((await client.auth.getSession()).data.session === null ? 'after' : 'before');
      return { lasting: false };
    };
    t.after(() => delete globalThis.__VORN_END_SESSION__);

    assert.deepEqual(await auth.signOut(), { lasting: false });
    assert.deepEqual(ends, ['after'], 'asked once, after the client signed out');

    const error = new Error('network down');
    client.auth.signOut = async () => ({ error });
    await assert.rejects(auth.signOut(), (e) => e === error);
    assert.deepEqual(ends, ['after'], 'a client still holding the session keeps its key');
    assert.ok(consoleCapture.texts().some((l) => l.startsWith('Error signing out:')));
  });

  test('state changes reach the callback with the session, and the console shows only the event name', async () => {
    const seen = [];
    const registration = auth.onAuthStateChange((event, session) => seen.push([event, session?.access_token]));
    assert.ok(registration.data.subscription);
    await flush();
    const signIn = await startSignIn();
    bridge.emit('oauth-callback', 'code=xyz');
    await flush();
    assert.equal(signIn.state, 'resolved');
    await auth.signOut();
    assert.deepEqual(seen, [
      ['INITIAL_SESSION', undefined],
      ['SIGNED_IN', 'access-for-xyz'],
      ['SIGNED_OUT', undefined],
    ]);
    const stateLines = consoleCapture.texts().filter((l) => l.startsWith('Auth state changed:'));
    assert.deepEqual(stateLines, [
      'Auth state changed: INITIAL_SESSION',
      'Auth state changed: SIGNED_IN',
      'Auth state changed: SIGNED_OUT',
    ]);
  });

  test('a "SIGNED_IN" that only restates the stored session is logged but not passed on', async () => {
    const stored = { access_token: 'stored-token', user: { id: 'u' } };
    client = fakeClient(order, { stored });
    auth = await loadAuth(client);
    const seen = [];
    auth.onAuthStateChange((event) => seen.push(event));
    // The client restores the stored session while it starts, before "INITIAL_SESSION".
    client.auth.startUp();
    await flush();
    // And again when the page becomes visible, with the session it already announced.
    client.auth.notify('SIGNED_IN', { ...stored });
    // A session with a new token is a real sign-in.
    client.auth.notify('SIGNED_IN', { access_token: 'fresh-token', user: { id: 'u' } });
    assert.deepEqual(seen, ['INITIAL_SESSION', 'SIGNED_IN']);
    assert.equal(consoleCapture.texts().filter((l) => l === 'Auth state changed: SIGNED_IN').length, 3);
  });
});
