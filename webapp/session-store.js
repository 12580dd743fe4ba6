// Session store of the authentication client: Web Storage operations over localStorage of the
// application origin, with every value sealed by AES-GCM under the shell's key. Nothing the store
// holds reaches the disk in the clear.
//
// The shell answers {key, kept}: a per-installation key from the user's keyring (kept), or,
// without a keyring, a key that lives in the shell's memory for the run only. Sealed with the
// latter, the session survives reloads and page changes, and nobody can read it after exit.
//
// Stored form: localStorage[key] = base64(iv || ciphertext), a fresh 12-byte IV for each write,
// the key name bound in as additional data so that a value cannot be moved to another key.
//
// Without a key (outside the shell) the store keeps its values in memory for the page load and
// persists nothing. Values are never logged.
//
// endStoredSession() has the shell forget its key, so that the sealed values on disk can never be
// opened again, whether or not their removal reaches the disk; the store then takes the new key
// that the shell makes at its next use. It gives {lasting}: false when the shell could save
// neither the key's removal nor the storage's, so the end holds for this run only.

const IV_BYTES = 12;
const KEY_BYTES = 32;
const textEncoder = new TextEncoder();
const textDecoder = new TextDecoder();

function bytesToBase64(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

function base64ToBytes(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function defaultKeySource() {
  const provide = globalThis.__VORN_SESSION_KEY__;
  return typeof provide === 'function' ? provide() : Promise.reject(new Error('no session key'));
}

function defaultEndSession() {
  const end = globalThis.__VORN_END_SESSION__;
  return typeof end === 'function' ? end() : Promise.resolve({ lasting: false });
}

function defaultStorage() {
  return globalThis.localStorage;
}

// Imports the shell's raw key as a non-extractable AES-GCM key; gives {key, kept}, or null when
// there is none.
async function importSessionKey(keySource) {
  try {
    const answer = await keySource();
    const raw = base64ToBytes(String(answer.key));
    if (raw.length !== KEY_BYTES) return null;
    const key = await crypto.subtle.importKey('raw', raw, { name: 'AES-GCM' }, false, [
      'encrypt',
      'decrypt',
    ]);
    return { key, kept: answer.kept === true };
  } catch {
    return null;
  }
}

export function createSessionStore({
  keySource = defaultKeySource,
  storage = defaultStorage,
  endSession = defaultEndSession,
} = {}) {
  const memory = new Map();
  let backendPromise = null;

  // Decided once, at first use: the encrypted localStorage when a key and a storage exist,
  // otherwise the in-memory map.
  function backend() {
    if (!backendPromise) {
      backendPromise = (async () => {
        let store;
        try {
          store = storage();
        } catch {
          store = null;
        }
        if (!store) return null;
        const imported = await importSessionKey(keySource);
        return imported ? { ...imported, store } : null;
      })();
    }
    return backendPromise;
  }

  async function getItem(name) {
    const sealed = await backend();
    if (!sealed) return memory.has(name) ? memory.get(name) : null;
    const stored = sealed.store.getItem(name);
    if (stored === null || stored === undefined) return null;
    try {
      const bytes = base64ToBytes(stored);
      if (bytes.length <= IV_BYTES) throw new Error('short value');
      const plain = await crypto.subtle.decrypt(
        { name: 'AES-GCM', iv: bytes.subarray(0, IV_BYTES), additionalData: textEncoder.encode(name) },
        sealed.key,
        bytes.subarray(IV_BYTES),
      );
      return textDecoder.decode(plain);
    } catch {
      // Damaged, or sealed under another key: unusable either way. Under a key of this run only,
      // it may be the keyring's session of another run, which must outlive a run whose keyring
      // was locked.
      if (sealed.kept) sealed.store.removeItem(name);
      return null;
    }
  }

  async function setItem(name, value) {
    const sealed = await backend();
    const text = String(value);
    if (!sealed) {
      memory.set(name, text);
      return;
    }
    const iv = crypto.getRandomValues(new Uint8Array(IV_BYTES));
    const cipher = new Uint8Array(
      await crypto.subtle.encrypt(
        { name: 'AES-GCM', iv, additionalData: textEncoder.encode(name) },
        sealed.key,
        textEncoder.encode(text),
      ),
    );
    const bytes = new Uint8Array(IV_BYTES + cipher.length);
    bytes.set(iv, 0);
    bytes.set(cipher, IV_BYTES);
    sealed.store.setItem(name, bytesToBase64(bytes));
  }

  async function removeItem(name) {
    const sealed = await backend();
    if (!sealed) {
      memory.delete(name);
      return;
    }
    sealed.store.removeItem(name);
  }

  // Operations run one after another, in call order, so that a slower encryption can never
  // let an older value overwrite a newer one.
  let queue = Promise.resolve();
  function serial(operation) {
    return (...args) => {
      const result = queue.then(() => operation(...args));
      queue = result.catch(() => {});
      return result;
    };
  }

  async function endStoredSession() {
    memory.clear();
    let answer;
    try {
      answer = await endSession();
    } finally {
      // Whatever the shell said, the key of before is not used again.
      backendPromise = null;
    }
    return { lasting: answer?.lasting === true };
  }

  return {
    getItem: serial(getItem),
    setItem: serial(setItem),
    removeItem: serial(removeItem),
    endStoredSession: serial(endStoredSession),
  };
}

export const sessionStore = createSessionStore();
