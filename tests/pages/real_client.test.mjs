// The real client library, bundled as the build bundles it, driven through auth.js against a
// loopback stand-in of the token endpoint: the PKCE address, the verifier in the sealed store,
// the completed session, a restart, and a console that never shows a secret.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { createServer } from 'node:http';
import { MemoryStorage, bundleRealClient, captureConsole, fakeBridge, flush, removeScratchFolders, scratchFolder } from './support/harness.mjs';

const AUTH_CODE = 'auth-code-' + randomBytes(8).toString('hex');
const ACCESS_TOKEN = 'access-' + randomBytes(12).toString('hex');
const REFRESH_TOKEN = 'refresh-' + randomBytes(12).toString('hex');
const USER = { id: '3f1c9a9e-0000-4000-8000-000000000001', aud: 'authenticated', email: 'ada@example.com', app_metadata: { provider: 'google' }, user_metadata: { full_name: 'Ada' } };

let bundle;
let server;
let baseUrl;
const requests = [];
let receivedVerifier = null;

before(async () => {
  bundle = await bundleRealClient();

  server = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => {
      requests.push({ method: req.method, url: req.url });
      if (req.method === 'POST' && req.url === '/auth/v1/token?grant_type=pkce') {
        const { auth_code: code, code_verifier: verifier } = JSON.parse(body);
        receivedVerifier = verifier;
        res.setHeader('Content-Type', 'application/json');
        if (code !== AUTH_CODE) {
          res.statusCode = 404;
          res.end(JSON.stringify({ code: 404, error_code: 'flow_state_not_found', msg: 'invalid flow state' }));
          return;
        }
        res.end(JSON.stringify({ access_token: ACCESS_TOKEN, token_type: 'bearer', expires_in: 3600, expires_at: Math.floor(Date.now() / 1000) + 3600, refresh_token: REFRESH_TOKEN, user: USER }));
        return;
      }
      res.statusCode = 404;
      res.end('{}');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  baseUrl = `http://127.0.0.1:${server.address().port}`;
  // Node 20 has no WebSocket; the realtime part of the client only needs the name.
  globalThis.WebSocket ??= class WebSocket {};
});

after(async () => {
  await new Promise((resolve) => server.close(resolve));
  removeScratchFolders();
});

function loadPage() {
  const folder = scratchFolder({
    'auth.js': true,
    'session-store.js': true,
    'vendor/supabase.js': bundle,
    'supabase-config.js': `export const SUPABASE_CONFIG = { url: '${baseUrl}', anonKey: 'anon-key' };\n`,
  });
  return import(new URL('auth.js', folder));
}

test('the bundle is self-contained and reaches for nothing when it loads', () => {
  assert.doesNotMatch(bundle, /(^|[^\w$.])import\s*\(/, 'no dynamic import');
  assert.doesNotMatch(bundle, /(^|[;}\n])\s*import[\s{*"']/, 'no static import');
  assert.match(bundle, /export\s*\{[^}]*as createClient\s*\}/);
});

test('a full sign-in through the real client', async () => {
  const storage = new MemoryStorage();
  const key = randomBytes(32).toString('base64');
  const bridge = fakeBridge();
  globalThis.localStorage = storage;
  globalThis.__VORN_SESSION_KEY__ = async () => ({ key, kept: true });
  globalThis.__NATIVE__ = bridge;
  const output = captureConsole();
  const clients = [];
  try {
    const auth = await loadPage();
    clients.push(auth.supabase);
    const events = [];
    auth.onAuthStateChange((event, session) => events.push([event, session?.access_token]));
    assert.equal(await auth.getSession(), null);
    assert.deepEqual(requests, [], 'nothing is requested at load');

    const signIn = auth.signInWithGoogle();
    // The client makes its code challenge with WebCrypto, whose work runs on Node's thread pool
    // and may take a while on a busy machine: wait for the call by time, not by a count of turns.
    for (const end = Date.now() + 5000; bridge.calls.length === 0 && Date.now() < end;) await flush();
    assert.equal(bridge.calls.length, 1);
    const { command, args } = bridge.calls[0];
    assert.equal(command, 'open_oauth_url');
    const address = new URL(args.url);
    assert.equal(address.origin + address.pathname, `${baseUrl}/auth/v1/authorize`);
    assert.match(args.url, /[?&]redirect_to=vorn%3A%2F%2Foauth%2Fcallback(&|$)/);
    assert.equal(address.searchParams.get('provider'), 'google');
    assert.equal(address.searchParams.get('code_challenge_method'), 's256');
    assert.equal(address.searchParams.get('access_type'), 'offline');
    assert.equal(address.searchParams.get('prompt'), 'consent');
    const verifierKey = 'sb-127-auth-token-code-verifier';
    assert.ok(storage.getItem(verifierKey), 'the verifier is kept in the session store');

    bridge.emit('oauth-callback', `code=${AUTH_CODE}`);
    const params = await signIn;
    assert.equal(params.get('code'), AUTH_CODE);
    assert.deepEqual(requests.map((r) => `${r.method} ${r.url}`), ['POST /auth/v1/token?grant_type=pkce']);
    // The verifier the service received is the one behind the challenge, and was never in the clear.
    const challenge = createHash('sha256').update(receivedVerifier).digest('base64url');
    assert.equal(address.searchParams.get('code_challenge'), challenge);
    assert.equal(storage.getItem(verifierKey), null, 'the verifier is dropped after the exchange');

    assert.deepEqual(events.map(([event]) => event), ['INITIAL_SESSION', 'SIGNED_IN']);
    assert.equal(events[1][1], ACCESS_TOKEN);
    const session = await auth.getSession();
    assert.equal(session.access_token, ACCESS_TOKEN);
    assert.equal(session.user.email, USER.email);

    const stored = [...storage.map.values()].join('\n');
    assert.ok(storage.getItem('sb-127-auth-token'), 'the session is persisted');
    for (const secret of [ACCESS_TOKEN, REFRESH_TOKEN, receivedVerifier, USER.email]) {
      assert.ok(!stored.includes(secret), 'nothing is stored in the clear');
    }

    // A restart: a new page load with the same key finds the session, and the client's
    // restatement of it is not announced to the page as a new sign-in.
    const nextPage = await loadPage();
    clients.push(nextPage.supabase);
    const nextEvents = [];
    nextPage.onAuthStateChange((event) => nextEvents.push(event));
    const restored = await nextPage.getSession();
    assert.equal(restored.access_token, ACCESS_TOKEN);
    await flush(20);
    assert.deepEqual(nextEvents, ['INITIAL_SESSION']);

    const logged = output.texts().join('\n');
    for (const secret of [AUTH_CODE, ACCESS_TOKEN, REFRESH_TOKEN, receivedVerifier, `code=${AUTH_CODE}`]) {
      assert.ok(!logged.includes(secret), 'no secret reaches the console');
    }
    assert.ok(output.texts().includes('Received OAuth callback'));
  } finally {
    output.restore();
    for (const client of clients) await client.auth.stopAutoRefresh();
    delete globalThis.localStorage;
    delete globalThis.__VORN_SESSION_KEY__;
    delete globalThis.__NATIVE__;
  }
});
