// Sign-in through auth.js and the real bundled client against the auth stand-in while its token
// endpoint misbehaves: a failed exchange rejects the sign-in with a message, leaves no session
// (in the client or in the sealed store), and the next sign-in once the fault is gone works.
// A callback replayed after a completed sign-in is refused without touching the stored session.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes, webcrypto } from 'node:crypto';
import { MemoryStorage, bundleRealClient, captureConsole, fakeBridge, flush, removeScratchFolders, scratchFolder } from './support/harness.mjs';
import { AuthStandin } from './auth_standin_process.mjs';

const SESSION_KEY = 'sb-127-auth-token';

// Opens a value of the sealed store: base64(iv || ciphertext), the entry's name as additional data.
async function unseal(rawKey, name, stored) {
  const bytes = Buffer.from(stored, 'base64');
  const key = await webcrypto.subtle.importKey('raw', Buffer.from(rawKey, 'base64'), 'AES-GCM', false, ['decrypt']);
  const plain = await webcrypto.subtle.decrypt(
    { name: 'AES-GCM', iv: bytes.subarray(0, 12), additionalData: new TextEncoder().encode(name) },
    key,
    bytes.subarray(12),
  );
  return new TextDecoder().decode(plain);
}

let bundle;
let standin;

before(async () => {
  bundle = await bundleRealClient();
  standin = await new AuthStandin({ args: ['--user-name', 'Ada', '--user-email', 'ada@example.com'] }).start();
  // Node 20 has no WebSocket; the realtime part of the client only needs the name.
  globalThis.WebSocket ??= class WebSocket {};
});

after(async () => {
  if (standin) assert.equal(await standin.stop(), 0);
  removeScratchFolders();
});

// Walks an authorize address through the stand-in as the default browser would, answering the
// consent page with "allow", and gives the query of the vorn://oauth/callback link it ends at.
async function followAuthorize(url) {
  const authorize = await fetch(url, { redirect: 'manual' });
  assert.equal(authorize.status, 302);
  const consent = new URL(authorize.headers.get('location'), url);
  consent.searchParams.set('decision', 'allow');
  const answer = await fetch(consent, { redirect: 'manual' });
  assert.equal(answer.status, 302);
  const callback = new URL(answer.headers.get('location'));
  assert.equal(`${callback.protocol}//${callback.host}${callback.pathname}`, 'vorn://oauth/callback');
  return callback.search.slice(1);
}

// One page load of auth.js with its own sealed store and a bridge whose open_oauth_url follows
// the address and then emits the callback, as the shell does. `beforeCallback` runs between the
// two; `deliver` = false keeps the callback back (the test emits what it wants instead).
async function openPage() {
  const storage = new MemoryStorage();
  const rawKey = randomBytes(32).toString('base64');
  const page = {
    storage,
    secrets: new Set(),
    beforeCallback: async () => {},
    deliver: true,
    lastCallback: null,
    walks: [],
  };
  page.bridge = fakeBridge({
    invoke: (command, args) => {
      assert.equal(command, 'open_oauth_url');
      const walk = (async () => {
        const query = await followAuthorize(args.url);
        page.lastCallback = query;
        page.secrets.add(new URLSearchParams(query).get('code'));
        for (const [name, value] of storage.map) {
          if (name.startsWith(`${SESSION_KEY}-code-verifier`)) {
            page.secrets.add((await unseal(rawKey, name, value)).split('/')[0]);
          }
        }
        await page.beforeCallback();
        if (page.deliver) page.bridge.emit('oauth-callback', query);
      })();
      page.walks.push(walk);
      return null;
    },
  });
  globalThis.localStorage = storage;
  globalThis.__VORN_SESSION_KEY__ = async () => ({ key: rawKey, kept: true });
  globalThis.__NATIVE__ = page.bridge;
  const folder = scratchFolder({
    'auth.js': true,
    'session-store.js': true,
    'vendor/supabase.js': bundle,
    'supabase-config.js': `export const SUPABASE_CONFIG = { url: '${standin.url}', anonKey: 'anon-key' };\n`,
  });
  page.auth = await import(new URL('auth.js', folder));

  // The session as the sealed store holds it: null when absent; a stored value must open.
  page.storedSession = async () => {
    const stored = storage.getItem(SESSION_KEY);
    return stored === null ? null : JSON.parse(await unseal(rawKey, SESSION_KEY, stored));
  };
  page.close = async () => {
    await Promise.allSettled(page.walks);
    await page.auth.supabase.auth.stopAutoRefresh();
    delete globalThis.localStorage;
    delete globalThis.__VORN_SESSION_KEY__;
    delete globalThis.__NATIVE__;
  };
  return page;
}

function assertNothingSecretLogged(output, page, session) {
  const logged = output.texts().join('\n');
  const secrets = [...page.secrets, session?.access_token, session?.refresh_token].filter(Boolean);
  assert.ok(secrets.length >= 2, 'codes and verifiers were collected');
  for (const secret of secrets) assert.ok(!logged.includes(secret), 'no token, code or verifier reaches the console');
}

async function assertSignInWorks(page) {
  await page.auth.signInWithGoogle();
  const session = await page.auth.getSession();
  assert.equal(session?.user?.email, 'ada@example.com');
  const stored = await page.storedSession();
  assert.equal(stored.access_token, session.access_token, 'the sealed store holds the session');
  assert.equal(stored.refresh_token, session.refresh_token);
  return session;
}

const setMode = (fields) => ({ inject: () => standin.control({ endpoints: ['token'], ...fields }), clear: () => standin.control({ mode: 'normal' }) });

// A lost callback would leave a sign-in waiting for minutes; fail such a test instead.
const HANG_GUARD = { timeout: 60000 };

const FAULTS = [
  { name: 'the token endpoint drops the connection', ...setMode({ mode: 'down' }) },
  { name: 'the token endpoint answers 200 with an HTML body', ...setMode({ mode: 'garbage' }) },
  { name: 'the token endpoint answers 500 with an error body', ...setMode({ mode: 'error', status: 500 }) },
  {
    // The browser has walked the consent page; the service is gone when the code is exchanged.
    name: 'the service refuses connections',
    inject: () => {},
    beforeCallback: () => standin.stop(),
    clear: async () => {
      if (!standin.child) await standin.start();
    },
  },
];

for (const fault of FAULTS) {
  test(`sign-in when ${fault.name}: rejected cleanly, then works once the fault is gone`, HANG_GUARD, async () => {
    const page = await openPage();
    const output = captureConsole();
    try {
      await fault.inject();
      if (fault.beforeCallback) page.beforeCallback = fault.beforeCallback;
      const failure = await page.auth.signInWithGoogle().then(
        () => assert.fail('the sign-in succeeded'),
        (error) => error,
      );
      assert.equal(typeof failure?.message, 'string');
      assert.notEqual(failure.message.trim(), '');
      assert.equal(await page.auth.getSession(), null);
      assert.equal(await page.storedSession(), null, 'no session is stored');

      await fault.clear();
      page.beforeCallback = async () => {};
      const session = await assertSignInWorks(page);
      assertNothingSecretLogged(output, page, session);
    } finally {
      output.restore();
      await fault.clear();
      await page.close();
    }
  });
}

test('a slow token endpoint that still answers completes the sign-in', HANG_GUARD, async () => {
  const page = await openPage();
  const output = captureConsole();
  try {
    await standin.control({ mode: 'slow', delay: 1.5, endpoints: ['token'] });
    const session = await assertSignInWorks(page);
    assertNothingSecretLogged(output, page, session);
  } finally {
    output.restore();
    await standin.control({ mode: 'normal' });
    await page.close();
  }
});

test('a callback replayed after a completed sign-in rejects the waiting sign-in and keeps the session', HANG_GUARD, async () => {
  const page = await openPage();
  const output = captureConsole();
  try {
    const session = await assertSignInWorks(page);
    const usedCallback = page.lastCallback;
    const sealedBefore = page.storage.getItem(SESSION_KEY);

    page.deliver = false;
    const second = page.auth.signInWithGoogle();
    // The second sign-in reaches the browser after real asynchronous work (the PKCE digest, the
    // session store); on a busy machine that can take longer than a fixed number of turns.
    const deadline = Date.now() + 10_000;
    while (page.walks.length < 2 && Date.now() < deadline) await flush();
    assert.equal(page.walks.length, 2, 'the second sign-in opened the browser');
    await page.walks[1];
    await flush();
    page.bridge.emit('oauth-callback', usedCallback);
    const failure = await second.then(
      () => assert.fail('the replayed callback signed in'),
      (error) => error,
    );
    assert.equal(typeof failure?.message, 'string');
    assert.notEqual(failure.message.trim(), '');

    const kept = await page.auth.getSession();
    assert.equal(kept?.access_token, session.access_token, 'the client keeps its session');
    assert.equal(page.storage.getItem(SESSION_KEY), sealedBefore, 'the stored session is untouched');
    assert.equal((await page.storedSession()).refresh_token, session.refresh_token);
    assertNothingSecretLogged(output, page, session);
  } finally {
    output.restore();
    await page.close();
  }
});
