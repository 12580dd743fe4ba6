// Shared helpers of the page tests: loading the embedded modules from a scratch folder with
// their imports replaced by fakes, a fake page bridge, console capture and promise flushing.
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { inspect } from 'node:util';

export const WEBAPP = new URL('../../../webapp/', import.meta.url);

const scratchFolders = [];

// Copies `files` (names in webapp/, or {name: text}) into a fresh folder and returns its URL.
export function scratchFolder(files) {
  const folder = mkdtempSync(join(tmpdir(), 'vorn-pages-'));
  scratchFolders.push(folder);
  for (const [name, content] of Object.entries(files)) {
    const target = join(folder, name);
    mkdirSync(dirname(target), { recursive: true });
    if (content === true) copyFileSync(new URL(name, WEBAPP), target);
    else writeFileSync(target, content);
  }
  return pathToFileURL(folder + '/');
}

export function removeScratchFolders() {
  for (const folder of scratchFolders.splice(0)) rmSync(folder, { recursive: true, force: true });
}

export function webappText(name) {
  return readFileSync(new URL(name, WEBAPP), 'utf8');
}

// The inline module script of an embedded page.
export function inlineModule(html) {
  const match = html.match(/<script type="module">([\s\S]*?)<\/script>/);
  if (!match) throw new Error('page has no inline module script');
  return match[1];
}

// Lets pending promise reactions and I/O callbacks run (setImmediate is never mocked here).
export async function flush(rounds = 10) {
  for (let i = 0; i < rounds; i++) await new Promise((resolve) => setImmediate(resolve));
}

export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// Records every console line as text, in order, while still letting nothing through.
export function captureConsole() {
  const lines = [];
  const saved = {};
  for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
    saved[level] = console[level];
    console[level] = (...args) => {
      lines.push({
        level,
        text: args.map((a) => (typeof a === 'string' ? a : inspect(a, { depth: 6 }))).join(' '),
      });
    };
  }
  return {
    lines,
    texts: () => lines.map((line) => line.text),
    restore() {
      Object.assign(console, saved);
    },
  };
}

// A page bridge like the shell's: invoke(command, args) and event.listen(name, handler).
export function fakeBridge({ invoke } = {}) {
  const handlers = new Map();
  const calls = [];
  const bridge = {
    calls,
    listenCalls: 0,
    invoke: async (command, args) => {
      calls.push({ command, args });
      return invoke ? invoke(command, args) : null;
    },
    event: {
      listen: async (name, handler) => {
        bridge.listenCalls++;
        if (!handlers.has(name)) handlers.set(name, []);
        handlers.get(name).push(handler);
        return () => {};
      },
    },
    emit(name, payload) {
      for (const handler of handlers.get(name) ?? []) handler({ event: name, payload });
    },
  };
  return bridge;
}

// A stand-in of ./auth.js for page tests; each test controls it through globalThis.__pageAuth.
export const FAKE_AUTH_MODULE = `const auth = () => globalThis.__pageAuth;
export const getSession = (...args) => auth().getSession(...args);
export const signInWithGoogle = (...args) => auth().signInWithGoogle(...args);
export const signOut = (...args) => auth().signOut(...args);
export const onAuthStateChange = (...args) => auth().onAuthStateChange(...args);
export const nativeBridgeAvailable = () => auth().insideVorn;
export const OUTSIDE_VORN_MESSAGE = 'Open this page in Vorn to sign in.';
`;

export function fakePageAuth() {
  const auth = {
    order: [],
    callbacks: [],
    signIns: [],
    session: null,
    signOutError: null,
    insideVorn: true,
    async getSession() {
      auth.order.push('getSession');
      return auth.session;
    },
    signInWithGoogle() {
      auth.order.push('signInWithGoogle');
      const wait = deferred();
      auth.signIns.push(wait);
      return wait.promise;
    },
    async signOut() {
      auth.order.push('signOut');
      if (auth.signOutError) throw auth.signOutError;
    },
    onAuthStateChange(callback) {
      auth.order.push('onAuthStateChange');
      auth.callbacks.push(callback);
      return { data: { subscription: { unsubscribe() {} } } };
    },
    emit(event, session) {
      for (const callback of auth.callbacks) callback(event, session);
    },
  };
  return auth;
}

// Web Storage over a Map, for stores that must not touch localStorage.
export class MemoryStorage {
  constructor() {
    this.map = new Map();
  }
  getItem(name) {
    return this.map.has(name) ? this.map.get(name) : null;
  }
  setItem(name, value) {
    this.map.set(name, String(value));
  }
  removeItem(name) {
    this.map.delete(name);
  }
}

// The client library bundled as the build bundles it, as module text.
export async function bundleRealClient() {
  const { build } = await import('esbuild');
  const result = await build({
    stdin: { contents: "export { createClient } from '@supabase/supabase-js';", resolveDir: process.cwd(), loader: 'js' },
    bundle: true,
    format: 'esm',
    minify: true,
    write: false,
    logLevel: 'silent',
  });
  return result.outputFiles[0].text;
}
