// Drives the real Supabase client library (v2) against the auth stand-in and
// prints a JSON report of what happened. The report holds outcomes only:
// no token, code or session ever reaches the output.
//
// Usage: node supabase_client_drive.mjs SUPABASE_JS_DIR BASE_URL ANON_KEY

import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';

const [pkgDir, baseUrl, anonKey] = process.argv.slice(2);
const require = createRequire(path.join(pkgDir, 'package.json'));
const { createClient } = require(pkgDir);

// The realtime part wants a WebSocket; nothing connects until a channel subscribes.
globalThis.WebSocket = class {
  constructor() { this.readyState = 3; }
  close() {}
  send() {}
  addEventListener() {}
  removeEventListener() {}
};

const store = new Map();
const storage = {
  getItem: (key) => (store.has(key) ? store.get(key) : null),
  setItem: (key, value) => { store.set(key, String(value)); },
  removeItem: (key) => { store.delete(key); },
};
// The verifier of the latest flow, which an exchange without a flow id reads.
const verifierKey = () => [...store.keys()].find((k) => k.endsWith('-auth-token-code-verifier'));

function location(url, method = 'GET') {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method }, (res) => {
      res.resume();
      res.on('end', () => resolve({ status: res.statusCode, location: res.headers.location }));
    });
    req.on('error', reject);
    req.end();
  });
}

async function walkProvider(authorizeUrl, decision) {
  const first = await location(authorizeUrl);
  if (first.status !== 302) throw new Error(`authorize answered ${first.status}`);
  const final = await location(`${first.location}&decision=${decision}`);
  if (final.status !== 302) throw new Error(`consent answered ${final.status}`);
  return new URL(final.location);
}

const supabase = createClient(baseUrl, anonKey, {
  auth: {
    flowType: 'pkce',
    autoRefreshToken: false,
    detectSessionInUrl: false,
    persistSession: true,
    storage,
  },
});

const events = [];
supabase.auth.onAuthStateChange((event) => { events.push(event); });

const signInOptions = {
  provider: 'google',
  options: {
    redirectTo: 'vorn://oauth/callback',
    queryParams: { access_type: 'offline', prompt: 'consent' },
    skipBrowserRedirect: true,
  },
};
const errorOf = (error) => (error ? { code: error.code ?? null, status: error.status ?? null } : null);
const report = {};

// Sign in: provider address, consent, code exchange.
const started = await supabase.auth.signInWithOAuth(signInOptions);
if (started.error) throw started.error;
const authorizeParams = Object.fromEntries(new URL(started.data.url).searchParams);
const hasChallenge = authorizeParams.code_challenge?.length >= 43;
delete authorizeParams.code_challenge;
report.authorizeParams = hasChallenge ? authorizeParams : { missing: 'code_challenge' };
const vKey = verifierKey();
const goodVerifier = storage.getItem(vKey);
const code = (await walkProvider(started.data.url, 'allow')).searchParams.get('code');

const exchanged = await supabase.auth.exchangeCodeForSession(code);
report.exchange = {
  error: errorOf(exchanged.error),
  hasSession: Boolean(exchanged.data.session?.access_token && exchanged.data.session?.refresh_token),
  email: exchanged.data.user?.email ?? null,
};

const gotSession = await supabase.auth.getSession();
report.getSession = {
  error: errorOf(gotSession.error),
  sameUser: gotSession.data.session?.user?.id === exchanged.data.user?.id,
};

const gotUser = await supabase.auth.getUser();
report.getUser = {
  error: errorOf(gotUser.error),
  fullName: gotUser.data.user?.user_metadata?.full_name ?? null,
  provider: gotUser.data.user?.app_metadata?.provider ?? null,
};

const refreshed = await supabase.auth.refreshSession();
report.refresh = {
  error: errorOf(refreshed.error),
  rotated: Boolean(refreshed.data.session) &&
    refreshed.data.session.refresh_token !== exchanged.data.session.refresh_token,
};

// A wrong verifier, then a replayed code, both through the client.
const second = await supabase.auth.signInWithOAuth(signInOptions);
const secondCode = (await walkProvider(second.data.url, 'allow')).searchParams.get('code');
storage.setItem(vKey, JSON.stringify('x'.repeat(64))); // the client keeps JSON text
report.badVerifier = errorOf((await supabase.auth.exchangeCodeForSession(secondCode)).error);

storage.setItem(vKey, goodVerifier);
report.replay = errorOf((await supabase.auth.exchangeCodeForSession(code)).error);

// The user refuses at the provider.
const third = await supabase.auth.signInWithOAuth(signInOptions);
const refused = (await walkProvider(third.data.url, 'deny')).searchParams;
report.denied = { error: refused.get('error'), hasDescription: Boolean(refused.get('error_description')) };

// Sign out: the session is gone here and at the service.
const before = (await supabase.auth.getSession()).data.session.access_token;
const signedOut = await supabase.auth.signOut();
const oldToken = await fetch(`${baseUrl}/auth/v1/user`, {
  headers: { apikey: anonKey, Authorization: `Bearer ${before}` },
});
report.signOut = {
  error: errorOf(signedOut.error),
  sessionAfter: (await supabase.auth.getSession()).data.session,
  oldTokenStatus: oldToken.status,
};

report.events = events;
process.stdout.write(`${JSON.stringify(report)}\n`);
process.exit(0);
