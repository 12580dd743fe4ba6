// The scripts that the page bridge runs in its own script world (shell/core/bridge/): the world
// script, which leaves the mark through which events are delivered, and the frame guard. The
// bridge world is a realm of its own (a Node vm context) that shares the page's document, as
// WebKit's isolated worlds do.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';
import { JSDOM } from 'jsdom';
import {
  APP_ORIGIN, REMOTE_ORIGIN, bridgeScript, fakePost, installPageScript, outcomes, pageWindow, turns,
} from './support/bridge_scripts.mjs';

// The bridge world of `page`: its own globals, the page's location and DOM events. `framed`
// makes it the world of a frame, whose top window is another one.
function bridgeWorld(page, { framed = false } = {}) {
  const world = vm.createContext({
    location: page.location,
    CustomEvent: page.CustomEvent,
    dispatchEvent: (event) => page.dispatchEvent(event),
  });
  const global = vm.runInContext('this', world);
  world.window = global;
  world.top = framed ? {} : global;
  return world;
}

describe('world script', () => {
  test('in top documents of the bridge\'s origins, leaves the delivery mark in its own world only', async () => {
    for (const origin of [APP_ORIGIN, REMOTE_ORIGIN]) {
      const page = pageWindow(`${origin}/index.html`);
      const { post, messages } = fakePost();
      installPageScript(page, post);
      const world = bridgeWorld(page);
      vm.runInContext(bridgeScript('world_script'), world);

      const mark = Object.getOwnPropertyDescriptor(world, '__vornDeliverEvent');
      assert.equal(typeof mark?.value, 'function', origin);
      assert.equal(mark.writable || mark.configurable, false, origin);
      assert.equal(page.eval('typeof __vornDeliverEvent'), 'undefined', origin);

      // What the native side's delivery function does, through to a handler of the page.
      const heard = [];
      const listening = outcomes(page)(page.__NATIVE__.event.listen('oauth-callback', (event) => heard.push(event)));
      await turns();
      messages[0].answer('[[1,1,null]]\n[]');
      await turns();
      assert.equal(listening.state, 'resolved');
      const details = [];
      page.addEventListener('vorn-bridge:event', (event) => details.push(event.detail));
      const message = '{"name":"oauth-callback","payload":"vorn://oauth/callback?code=c"}';
      vm.runInContext(`__vornDeliverEvent(${JSON.stringify(message)})`, world);
      assert.deepEqual(details, [message]);
      assert.deepEqual(structuredClone(heard), [{ event: 'oauth-callback', payload: 'vorn://oauth/callback?code=c' }]);
    }
  });

  test('leaves no mark in a document of another origin nor in a frame', () => {
    const cases = [
      { name: 'a foreign top document', address: 'https://foreign.test/', framed: false },
      { name: 'the remote host on another port', address: 'https://remote.test/', framed: false },
      { name: 'a frame of the application origin', address: `${APP_ORIGIN}/index.html`, framed: true },
    ];
    for (const { name, address, framed } of cases) {
      const world = bridgeWorld(pageWindow(address), { framed });
      vm.runInContext(bridgeScript('world_script'), world);
      assert.equal(vm.runInContext('typeof __vornDeliverEvent', world), 'undefined', name);
    }
  });
});

describe('frame guard', () => {
  test('stops a framed page of the application origin unless every ancestor is one of the window\'s origins', () => {
    const foreign = 'https://foreign.test';
    const cases = [
      { name: 'the top frame', top: true, ancestors: [], stopped: false },
      { name: 'framed by an application page', ancestors: [APP_ORIGIN], stopped: false },
      { name: 'framed by the remote page, itself the top', ancestors: [REMOTE_ORIGIN], stopped: false },
      { name: 'two levels of the window\'s origins', ancestors: [APP_ORIGIN, REMOTE_ORIGIN], stopped: false },
      { name: 'framed by a foreign page', ancestors: [foreign], stopped: true },
      { name: 'a foreign page above an application page', ancestors: [APP_ORIGIN, foreign], stopped: true },
      { name: 'a foreign page between', ancestors: [APP_ORIGIN, foreign, REMOTE_ORIGIN], stopped: true },
      { name: 'an opaque ancestor', ancestors: ['null'], stopped: true },
      { name: 'no ancestors said', ancestors: [], stopped: true },
      { name: 'no ancestor list at all', ancestors: undefined, stopped: true },
    ];
    for (const { name, top = false, ancestors, stopped } of cases) {
      const { document } = new JSDOM('<!doctype html><html><head><script>1</script></head><body>x</body></html>',
        { url: `${APP_ORIGIN}/index.html` }).window;
      let stops = 0;
      const world = vm.createContext({ location: { ancestorOrigins: ancestors }, document });
      world.window = vm.runInContext('this', world);
      world.window.stop = () => { stops++; };
      world.top = top ? world.window : {};
      vm.runInContext(bridgeScript('frame_guard'), world);
      assert.equal(stops, stopped ? 1 : 0, name);
      assert.equal(document.documentElement.childElementCount, stopped ? 0 : 2, name);
    }
  });
});
