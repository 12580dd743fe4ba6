// Shared helpers of the tests of the scripts that the page bridge injects (shell/core/bridge/):
// their text with the placeholders filled in as the native side fills them (JSON data), a page
// world in jsdom, and a fake of the web-process module's post function.
import { readFileSync } from 'node:fs';
import { JSDOM } from 'jsdom';

const BRIDGE = new URL('../../../shell/core/bridge/', import.meta.url);

export const APP_ORIGIN = 'vorn-app://localhost';
export const REMOTE_ORIGIN = 'https://remote.test:8443';
export const ORIGINS = [APP_ORIGIN, REMOTE_ORIGIN];

// The script `name` (page_script, world_script, frame_guard) with its placeholders filled in.
export function bridgeScript(name, { origins = ORIGINS, appOrigin = APP_ORIGIN } = {}) {
  return readFileSync(new URL(`${name}.js`, BRIDGE), 'utf8')
    .replaceAll('__VORN_ORIGINS__', JSON.stringify(origins))
    .replaceAll('__VORN_APP_ORIGIN__', JSON.stringify(appOrigin));
}

// A top-frame document at `address`, whose window is a JavaScript realm of its own (its own
// Object, JSON, Map, Promise...), as a page world is.
export function pageWindow(address) {
  return new JSDOM('<!doctype html><html><body></body></html>', { url: address, runScripts: 'outside-only' })
    .window;
}

// Lets the page's promise jobs and the fake module's answers run.
export async function turns(count = 5) {
  for (let i = 0; i < count; i++) await new Promise((resolve) => setImmediate(resolve));
}

// The module's post(text, done): records each message; the test answers it later through
// answer() or refuse(), which call done from outside any script of the page, as the module does.
// `refuseAtOnce` makes post answer within the call, as it does once the document has gone.
export function fakePost({ refuseAtOnce = null } = {}) {
  const messages = [];
  function post(text, done) {
    if (refuseAtOnce !== null) {
      done(false, refuseAtOnce);
      return;
    }
    const message = { text, answers: 0 };
    message.answer = (reply) => setImmediate(() => { message.answers++; done(true, reply); });
    message.refuse = (reason) => setImmediate(() => { message.answers++; done(false, reason); });
    messages.push(message);
  }
  return { post, messages };
}

// Installs the page-world script in `window` with `post`, as the module does at the start of each
// document, before any page script.
export function installPageScript(window, post, options) {
  const install = window.eval(bridgeScript('page_script', options));
  install(post);
}

// The outcome of a promise of the page's realm, read without any method of the page's built-ins
// (which a test may have replaced): `then` is taken before the test replaces anything.
export function outcomes(window) {
  const then = window.Promise.prototype.then;
  return function outcome(promise) {
    const seen = { state: 'pending' };
    Reflect.apply(then, promise, [
      (value) => { seen.state = 'resolved'; seen.value = value; },
      (reason) => { seen.state = 'rejected'; seen.reason = reason; },
    ]);
    return seen;
  };
}
