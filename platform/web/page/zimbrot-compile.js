// Compiles the program first of the page's scripts, on bytes the page preloads, instead of once
// zimbrot.js has been read and run; zimbrot-page.js instantiates it.
'use strict';

globalThis.zimbrotProgram = (async () => {
  const url = 'zimbrot.wasm';
  try {
    return await WebAssembly.compileStreaming(fetch(url, { credentials: 'same-origin' }));
  } catch (error) {
    // A host that serves it under another type than application/wasm: compiled from its bytes.
    const response = await fetch(url, { credentials: 'same-origin' });
    if (!response.ok) throw new Error(url + ': HTTP ' + response.status);
    return WebAssembly.compile(await response.arrayBuffer());
  }
})();
// Handled when the program is instantiated; not an error of its own before that.
globalThis.zimbrotProgram.catch(() => {});
