// Authentication module: Google sign-in through the Supabase authentication service, with the
// provider's pages in the user's default browser and the result coming back as the shell event
// `oauth-callback`. Every page that imports this module in one page load shares its client,
// its session and its sign-in state.

import { createClient } from './vendor/supabase.js';
import { SUPABASE_CONFIG } from './supabase-config.js';
import { sessionStore } from './session-store.js';

const REDIRECT_URL = 'vorn://oauth/callback';
const OAUTH_TIMEOUT_MS = 300000;

export const supabase = createClient(SUPABASE_CONFIG.url, SUPABASE_CONFIG.anonKey, {
  auth: {
    flowType: 'pkce',
    autoRefreshToken: true,
    detectSessionInUrl: false,
    persistSession: true,
    storage: sessionStore,
  },
});

// The client also reports "SIGNED_IN" when it merely restores a stored session: while it starts
// up (before it reports "INITIAL_SESSION") and again whenever the page becomes visible, with the
// session it already announced. For the pages "SIGNED_IN" means a completed sign-in, so such
// restatements are marked here (this listener is registered before any page's) and the pages'
// listeners only log them.
let initialSessionSeen = false;
let announcedAccessToken = null;
const restatedSessions = new WeakSet();
supabase.auth.onAuthStateChange((event, session) => {
  const token = session?.access_token ?? null;
  if (event === 'SIGNED_IN' && session && (!initialSessionSeen || token === announcedAccessToken)) {
    restatedSessions.add(session);
  }
  if (event === 'INITIAL_SESSION') initialSessionSeen = true;
  announcedAccessToken = event === 'SIGNED_OUT' ? null : token;
});

// The waiting sign-in's settle functions: both set or both empty.
let oauthResolve = null;
let oauthReject = null;
let isListening = false;

// Shown by the sign-in pages when they are opened outside Vorn (say from the development
// server in a browser), where there is no bridge to open the system browser or bring the
// callback back.
export const OUTSIDE_VORN_MESSAGE = 'Open this page in Vorn to sign in.';

export function nativeBridgeAvailable() {
  const bridge = globalThis.__NATIVE__;
  return Boolean(bridge && typeof bridge.invoke === 'function');
}

function getInvoke() {
  const bridge = globalThis.__NATIVE__;
  if (bridge && typeof bridge.invoke === 'function') {
    return bridge.invoke.bind(bridge);
  }
  throw new Error('Native interface not available - sign in works only inside the Vorn app');
}

function getListen() {
  const bridge = globalThis.__NATIVE__;
  if (bridge && bridge.event && typeof bridge.event.listen === 'function') {
    return bridge.event.listen.bind(bridge.event);
  }
  return () => Promise.resolve(() => {});
}

function takeWaitingPair() {
  const pair = { resolve: oauthResolve, reject: oauthReject };
  oauthResolve = null;
  oauthReject = null;
  return pair;
}

// Whatever a link carries comes from whoever made the link. A refusal is shown with a fixed text;
// its error code only when it is a plain code, never its description.
const PLAIN_ERROR_CODE = /^[a-z0-9_]{1,64}$/;

function refusal(error) {
  const code = PLAIN_ERROR_CODE.test(error) ? error : '';
  const message = code ? `Google sign-in did not complete (${code})` : 'Google sign-in did not complete';
  return { message, code };
}

function handleCallbackEvent(event) {
  console.log('Received OAuth callback');
  const params = new URLSearchParams(String(event?.payload ?? ''));

  if (params.has('error')) {
    if (!oauthReject) return;
    takeWaitingPair().reject(refusal(params.get('error')));
    return;
  }

  // Only a code is taken: it is worth nothing without this client's proof key, so it can only
  // complete the sign-in that this client started. Tokens in a link could be anybody's.
  if (params.has('code')) {
    if (!oauthResolve) return;
    // The pair is cleared before the session is made, so no later callback can reach this
    // sign-in; it resolves only once the client holds the session ("SIGNED_IN" has fired), and
    // the time-out still runs meanwhile, so a token endpoint that never answers ends it too.
    const { resolve, reject } = takeWaitingPair();
    handleOAuthCallback(params).then(() => resolve(params), reject);
  }
}

function setupOAuthListener() {
  if (isListening) return;
  isListening = true;
  getListen()('oauth-callback', handleCallbackEvent);
}

function commandFailure(failure) {
  return typeof failure === 'object' && failure !== null ? failure : new Error(String(failure));
}

export async function signInWithGoogle() {
  setupOAuthListener();

  let url;
  try {
    const { data, error } = await supabase.auth.signInWithOAuth({
      provider: 'google',
      options: {
        redirectTo: REDIRECT_URL,
        queryParams: { access_type: 'offline', prompt: 'consent' },
        skipBrowserRedirect: true,
      },
    });
    if (error) throw error;
    url = data?.url;
    if (!url) throw new Error('Failed to generate OAuth URL');

    console.log('Opening OAuth URL in system browser:', url);
    const invoke = getInvoke();
    try {
      await invoke('open_oauth_url', { url });
    } catch (failure) {
      throw commandFailure(failure);
    }
  } catch (error) {
    console.error('Error during Google sign in:', error);
    throw error;
  }

  return new Promise((resolve, reject) => {
    let settled = false;
    const timer = setTimeout(() => {
      if (oauthResolve === settleResolve) {
        oauthResolve = null;
        oauthReject = null;
      }
      if (!settled) {
        settled = true;
        reject(new Error('OAuth timeout - please try again'));
      }
    }, OAUTH_TIMEOUT_MS);

    function settleResolve(value) {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      resolve(value);
    }
    function settleReject(reason) {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      reject(reason);
    }

    oauthResolve = settleResolve;
    oauthReject = settleReject;
  });
}

export async function handleOAuthCallback(params) {
  try {
    if (params.has('code')) {
      const { data, error } = await supabase.auth.exchangeCodeForSession(params.get('code'));
      if (error) throw error;
      return { session: data.session, user: data.user };
    }
    // Tokens from a link are not taken (see handleCallbackEvent).
    throw new Error('No valid OAuth data received');
  } catch (error) {
    console.error('Error handling OAuth callback:', error);
    throw error;
  }
}

export async function getSession() {
  try {
    const { data, error } = await supabase.auth.getSession();
    if (error) throw error;
    return data.session ?? null;
  } catch (error) {
    console.error('Error getting session:', error);
    return null;
  }
}

export async function getUser() {
  try {
    const { data, error } = await supabase.auth.getUser();
    if (error) throw error;
    return data.user ?? null;
  } catch (error) {
    console.error('Error getting user:', error);
    return null;
  }
}

// Signs out. Once the client has let the session go, the shell forgets the key that sealed the
// stored session, so that it stays unreadable even when the disk did not take its removal (the
// shell tells the user when the sign-out cannot outlive the run). Gives {lasting}.
export async function signOut() {
  const { error } = await supabase.auth.signOut();
  if (error) {
    console.error('Error signing out:', error);
    throw error;
  }
  return sessionStore.endStoredSession();
}

export function onAuthStateChange(callback) {
  return supabase.auth.onAuthStateChange((event, session) => {
    console.log('Auth state changed:', event);
    if (event === 'SIGNED_IN' && session && restatedSessions.has(session)) return;
    callback(event, session);
  });
}
