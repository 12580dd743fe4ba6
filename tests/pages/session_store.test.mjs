// The session store (webapp/session-store.js): values sealed with AES-GCM in localStorage under
// the shell's key (the keyring's, or one kept for the run only), and an in-memory fallback when no
// key can be had.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { createSessionStore } from '../../webapp/session-store.js';
import { MemoryStorage } from './support/harness.mjs';

const newKey = () => randomBytes(32).toString('base64');
const SESSION = JSON.stringify({ access_token: 'secret-access-token', refresh_token: 'secret-refresh', user: { email: 'ada@example.com' } });

function sealedStore(key = newKey(), storage = new MemoryStorage(), kept = true) {
  let keyRequests = 0;
  const store = createSessionStore({
    keySource: async () => {
      keyRequests++;
      return { key, kept };
    },
    storage: () => storage,
  });
  return { store, storage, key, keyRequests: () => keyRequests };
}

describe('sealed in localStorage', () => {
  test('round trip, across a restart, with no clear text stored and a fresh IV per write', async () => {
    const { store, storage, key, keyRequests } = sealedStore();
    assert.equal(keyRequests(), 0, 'the key is asked for lazily');
    await store.setItem('sb-project-auth-token', SESSION);
    const first = storage.getItem('sb-project-auth-token');
    await store.setItem('sb-project-auth-token', SESSION);
    const second = storage.getItem('sb-project-auth-token');

    assert.notEqual(first, second);
    for (const stored of [first, second]) {
      assert.ok(!stored.includes('secret') && !stored.includes('ada@'), 'no clear text');
      const bytes = Buffer.from(stored, 'base64');
      assert.equal(bytes.length, 12 + Buffer.byteLength(SESSION) + 16, 'iv || ciphertext with its tag');
    }
    assert.equal(await store.getItem('sb-project-auth-token'), SESSION);
    assert.equal(await store.getItem('missing'), null);
    assert.equal(keyRequests(), 1, 'the key is asked for once');

    const restarted = sealedStore(key, storage).store;
    assert.equal(await restarted.getItem('sb-project-auth-token'), SESSION);
    await restarted.removeItem('sb-project-auth-token');
    assert.equal(storage.getItem('sb-project-auth-token'), null);
  });

  test('writes land in call order', async () => {
    const { store } = sealedStore();
    const writes = [];
    for (let i = 0; i < 20; i++) writes.push(store.setItem('k', `value-${i}`));
    writes.push(store.removeItem('k'), store.setItem('k', 'last'));
    await Promise.all(writes);
    assert.equal(await store.getItem('k'), 'last');
  });

  const unreadable = [
    ['sealed under another key', async (storage) => {
      await sealedStore(newKey(), storage).store.setItem('k', SESSION);
    }],
    ['corrupted', async (storage, key) => {
      await sealedStore(key, storage).store.setItem('k', SESSION);
      const bytes = Buffer.from(storage.getItem('k'), 'base64');
      bytes[bytes.length - 1] ^= 1;
      storage.setItem('k', bytes.toString('base64'));
    }],
    ['moved from another name', async (storage, key) => {
      await sealedStore(key, storage).store.setItem('other', SESSION);
      storage.setItem('k', storage.getItem('other'));
    }],
    ['not base64', async (storage) => storage.setItem('k', '%%% not base64 %%%')],
    ['too short', async (storage) => storage.setItem('k', Buffer.alloc(8).toString('base64'))],
  ];
  for (const [name, arrange] of unreadable) {
    test(`a value ${name} reads as null and is removed`, async () => {
      const storage = new MemoryStorage();
      const key = newKey();
      await arrange(storage, key);
      const { store } = sealedStore(key, storage);
      assert.equal(await store.getItem('k'), null);
      assert.equal(storage.getItem('k'), null);
    });
  }
});

describe('the end of the stored session', () => {
  // (what the shell answers, the lasting the store gives)
  const answers = [
    ['kept', async () => ({ lasting: true }), true],
    ['not kept', async () => ({ lasting: false }), false],
    ['no word', async () => undefined, false],
  ];
  for (const [name, endSession, lasting] of answers) {
    test(`${name}: the key of before is never used again`, async () => {
      const storage = new MemoryStorage();
      const keys = [newKey(), newKey()];
      let ends = 0;
      const store = createSessionStore({
        keySource: async () => ({ key: keys.shift(), kept: true }),
        storage: () => storage,
        endSession: async () => {
          ends++;
          return endSession();
        },
      });
      await store.setItem('sb-project-auth-token', SESSION);
      // The removal that did not reach the disk: the sealed value is still there.
      const sealed = storage.getItem('sb-project-auth-token');
      assert.deepEqual(await store.endStoredSession(), { lasting });
      assert.equal(ends, 1);
      storage.setItem('sb-project-auth-token', sealed);
      assert.equal(await store.getItem('sb-project-auth-token'), null, 'unreadable under the new key');
      assert.equal(keys.length, 0, 'the new key was asked for');
    });
  }

  test('a shell that fails to answer still leaves the old key unused', async () => {
    const keys = [newKey(), newKey()];
    const storage = new MemoryStorage();
    const store = createSessionStore({
      keySource: async () => ({ key: keys.shift(), kept: true }),
      storage: () => storage,
      endSession: async () => {
        throw new Error('Refused');
      },
    });
    await store.setItem('k', 'v');
    await assert.rejects(store.endStoredSession(), /Refused/);
    assert.notEqual(storage.getItem('k'), null);
    assert.equal(await store.getItem('k'), null);
    assert.equal(keys.length, 0);
  });
});

describe('under a key kept for the run only', () => {
  test('the session survives a reload and the keyring session of another run is left alone', async () => {
    const storage = new MemoryStorage();
    const keyringKey = newKey();
    await sealedStore(keyringKey, storage).store.setItem('kept-by-keyring', SESSION);
    const runKey = newKey();

    const page = sealedStore(runKey, storage, false).store;
    await page.setItem('k', SESSION);
    assert.ok(!storage.getItem('k').includes('secret'), 'sealed like any other value');
    const reloaded = sealedStore(runKey, storage, false).store;
    assert.equal(await reloaded.getItem('k'), SESSION);
    assert.equal(await reloaded.getItem('kept-by-keyring'), null);
    assert.notEqual(storage.getItem('kept-by-keyring'), null, 'still there for the keyring');

    // The next run has the keyring again: the value of the run is unreadable and goes.
    const nextRun = sealedStore(keyringKey, storage).store;
    assert.equal(await nextRun.getItem('k'), null);
    assert.equal(storage.getItem('k'), null);
    assert.equal(await nextRun.getItem('kept-by-keyring'), SESSION);
  });
});

describe('without a key', () => {
  const sources = [
    ['no key function', undefined],
    ['no key can be made', async () => Promise.reject(new Error('No session key could be made'))],
    ['a key of the wrong size', async () => ({ key: randomBytes(16).toString('base64'), kept: true })],
    ['a key that is not base64', async () => ({ key: '*** not a key ***', kept: true })],
    ['a bare string', async () => newKey()],
  ];
  for (const [name, keySource] of sources) {
    test(`${name}: values live in memory and nothing is persisted`, async () => {
      const storage = new MemoryStorage();
      const saved = globalThis.__VORN_SESSION_KEY__;
      globalThis.__VORN_SESSION_KEY__ = keySource;
      try {
        const store = createSessionStore({ storage: () => storage });
        await store.setItem('k', SESSION);
        assert.equal(await store.getItem('k'), SESSION);
        assert.equal(storage.map.size, 0);
        await store.removeItem('k');
        assert.equal(await store.getItem('k'), null);
      } finally {
        globalThis.__VORN_SESSION_KEY__ = saved;
      }
    });
  }

  test('a storage that cannot be opened also falls back to memory', async () => {
    const store = createSessionStore({
      keySource: async () => newKey(),
      storage: () => {
        throw new Error('SecurityError');
      },
    });
    await store.setItem('k', 'v');
    assert.equal(await store.getItem('k'), 'v');
  });
});
