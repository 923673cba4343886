// Fetches and compiles the program first of the page's scripts, on bytes the page preloads,
// instead of once zimbrot.js has been read and run; WebPage.js instantiates it. Its bytes are
// counted as they come for the loading sign, and compiled once all are there, whatever type the
// host gives them: streaming compilation decodes and checks each part on the page's thread as
// it comes, which is one long task when the whole comes at once, where a compile of the whole
// does it on another thread. Each function is compiled at its first call either way.
'use strict';

(globalThis.zimbrot ||= {}).program = (async () => {
  const url = 'zimbrot.wasm';
  const response = await fetch(url, { credentials: 'same-origin' });
  if (!response.ok) throw new Error(url + ': HTTP ' + response.status);
  const program = await WebAssembly.compile(await readCounting(response, showProgress(response)));
  // Instantiated in a task of its own.
  await new Promise((resolve) => setTimeout(resolve, 0));
  return program;

  // The body's bytes, read as they come, each chunk told to `progress`.
  async function readCounting(response, progress) {
    if (!response.body) return response.arrayBuffer();
    const reader = response.body.getReader();
    const chunks = [];
    let received = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      received += value.length;
      progress(received);
    }
    const all = new Uint8Array(received);
    let at = 0;
    for (const chunk of chunks) {
      all.set(chunk, at);
      at += chunk.length;
    }
    return all;
  }

  // The loading sign's amount, in whole kilobytes; out of the whole where the response tells it
  // (a compressed body's length is not what is read, so none is shown then).
  function showProgress(response) {
    const amount = document.getElementById('zimbrot-loading-amount');
    const encoding = response.headers.get('content-encoding');
    const length = Number(response.headers.get('content-length'));
    const total = !encoding || encoding === 'identity' ? Math.round(length / 1024) : 0;
    let shown = -1;
    return (received) => {
      const kb = Math.round(received / 1024);
      if (!amount || kb === shown) return;
      shown = kb;
      // Padded with figure spaces to the whole's width: a line that grows would move on the page.
      amount.textContent =
        total > 0 ? String(kb).padStart(String(total).length, '\u2007') + ' of ' + total + ' KB' : kb + ' KB';
    };
  }
})();
// Handled when the program is instantiated; not an error of its own before that.
globalThis.zimbrot.program.catch(() => {});
