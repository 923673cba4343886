// Compiles the program first of the page's scripts, on bytes the page preloads, instead of once
// zimbrot.js has been read and run; WebPage.js instantiates it. The program is fetched once:
// a copy of its bytes as they come counts them for the loading sign and is what gets compiled
// when streaming compilation refuses the host's type (anything but application/wasm).
'use strict';

(globalThis.zimbrot ||= {}).program = (async () => {
  const url = 'zimbrot.wasm';
  const response = await fetch(url, { credentials: 'same-origin' });
  if (!response.ok) throw new Error(url + ': HTTP ' + response.status);
  const bytes = readCounting(response.clone(), showProgress(response));
  bytes.catch(() => {});
  let program = null;
  if (WebAssembly.compileStreaming) {
    try {
      program = await WebAssembly.compileStreaming(response);
    } catch (error) {
      // Compiled from the copy below; a program that does not compile fails there again.
    }
  }
  if (!program) program = await WebAssembly.compile(await bytes);
  // Instantiated in a task of its own: the compile's last part is one already.
  await new Promise((resolve) => setTimeout(resolve, 0));
  return program;

  // The body's bytes, read as they come, each chunk told to `progress`.
  async function readCounting(copy, progress) {
    if (!copy.body) return copy.arrayBuffer();
    const reader = copy.body.getReader();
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
