// The page's half of WebStorage.cpp: the game's files kept in localStorage, one key a file
// ("zimbrot:" and the file's name, its bytes in base64). The program reaches it as
// zimbrot.storage; the bytes cross as views of its memory, so that nothing here needs its runtime.
'use strict';

(() => {
  const zimbrot = (globalThis.zimbrot ||= {});
  const PREFIX = 'zimbrot:';

  // The storage, or null where the page may not have it (a browser that forbids it throws).
  function storage() {
    try {
      return globalThis.localStorage || null;
    } catch (e) {
      return null;
    }
  }

  // Writes `text` to `out` (a Uint8Array) as UTF-8 and a 0, as far as they go; gives the text's
  // whole length in bytes, so that a caller whose room was short can ask again.
  function put(out, text) {
    const bytes = new TextEncoder().encode(text);
    const n = Math.min(bytes.length, out.length - 1);
    if (n < 0) return bytes.length;
    out.set(bytes.subarray(0, n));
    out[n] = 0;
    return bytes.length;
  }

  const toBase64 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i++) text += String.fromCharCode(bytes[i]);
    return btoa(text);
  };

  zimbrot.storage = {
    // Whether the browser has been asked to keep the page's storage (once a page's life).
    persistAsked: false,

    // The names of the files kept, plain names of one folder, to `out` (put()) one after another
    // with a '/' between: storage that is forbidden, missing or unreadable keeps none.
    names(out) {
      const kept = storage();
      const names = [];
      try {
        for (let i = 0; kept && i < kept.length; i++) {
          const key = kept.key(i);
          if (key !== null && key.startsWith(PREFIX)) names.push(key.substring(PREFIX.length));
        }
      } catch (e) {
        names.length = 0;
      }
      return put(
        out, names.filter((name) => name !== '' && name !== '.' && name !== '..' && !name.includes('/')).join('/'));
    },

    // What is kept under `name` at this moment, which another copy of the page may have stored:
    // its length, with its first bytes copied to `bytes` (a Uint8Array) as far as they go; -1 when
    // nothing is kept or it cannot be read.
    kept(name, bytes) {
      try {
        const value = globalThis.localStorage.getItem(PREFIX + name);
        if (value === null) return -1;
        const text = atob(value);
        for (let i = 0; i < text.length && i < bytes.length; i++) bytes[i] = text.charCodeAt(i);
        return text.length;
      } catch (e) {
        return -1;
      }
    },

    // Keeps `bytes` (a Uint8Array; null: the file is gone, no longer kept) under `name`; with
    // `onlyNew`, only where nothing is kept under that name yet. Whether it was kept; if not, the
    // name of the storage's error goes to `error` (put()).
    keep(name, bytes, onlyNew, error) {
      const key = PREFIX + name;
      try {
        const kept = globalThis.localStorage;
        if (!kept) throw new Error('no localStorage');
        if (onlyNew && kept.getItem(key) !== null) return true;
        if (bytes === null)
          kept.removeItem(key);
        else
          kept.setItem(key, toBase64(bytes));
        return true;
      } catch (e) {
        // Old browsers name a full quota only by its code.
        put(error, e && (e.code === 22 || e.code === 1014) ? 'QuotaExceededError' : String((e && e.name) || ''));
        return false;
      }
    },

    // Asks the browser once to spare the page's storage when it clears space: once there is a
    // record worth keeping, not at a first load (Firefox asks the player). Nothing waits for the
    // answer.
    persist() {
      if (this.persistAsked) return;
      this.persistAsked = true;
      try {
        if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
      } catch (error) {
        // A browser without the storage manager, or one that refuses it to this page.
      }
    },
  };

  // Installed, the page is the player's own app: its storage is worth keeping from the start.
  if (window.matchMedia('(display-mode: standalone)').matches) zimbrot.storage.persist();
})();
