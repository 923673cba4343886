// Installs the page's service worker (zimbrot-worker.js), which keeps the page's files so that it
// plays with no network and installs as an app. Browsers allow a worker only in a secure context
// (https, localhost); elsewhere the page plays as it always did.
'use strict';

(() => {
  if (!window.isSecureContext || !('serviceWorker' in navigator)) return;
  const workers = navigator.serviceWorker;
  const canvas = document.getElementById('zimbrot');
  // A press means a game may begin: from then on this start keeps the build it has.
  let pressed = false;
  window.addEventListener('pointerdown', () => {
    pressed = true;
  }, { capture: true, once: true });

  // A new build that came while an older one ran waits for the next start of the page: this is
  // one. Before any press it takes over, and the page loads again from it; the worker itself
  // declines while another copy of the page still runs the old build.
  //
  // Asked only a while after the page has loaded: the browser's own requests that follow the load
  // (the page's icon, the manifest's) go through the old worker. Once asked, Chromium ends the old
  // worker as soon as it is idle and then hands over; a request after that starts the old worker
  // again, and the hand-over then waits for that worker's idle time (never, with DevTools open),
  // which may fall in a game. The browser takes one such request per new worker.
  const settled = 1000;
  workers.getRegistration().then((registration) => {
    if (!registration || !registration.waiting || !workers.controller || pressed) return;
    const ask = () => {
      if (pressed || !registration.waiting) return;
      workers.addEventListener('controllerchange', () => {
        if (!pressed) location.reload();
      }, { once: true });
      registration.waiting.postMessage('zimbrot-take-over');
    };
    const later = () => setTimeout(ask, settled);
    if (document.readyState === 'complete')
      later();
    else
      window.addEventListener('load', later, { once: true });
  });

  // Registered once the game shows (the canvas no longer busy), so that the worker's downloads
  // never slow the start. Relative, so that its scope is the page's folder wherever it is hosted.
  const register = () => {
    workers.register('zimbrot-worker.js')
      .catch(
        (error) => console.warn(`Zimbrot will not play offline: its service worker was refused (${error.message})`));
  };
  if (!canvas.hasAttribute('aria-busy')) {
    register();
    return;
  }
  const shown = new MutationObserver(() => {
    if (!canvas.hasAttribute('aria-busy')) {
      shown.disconnect();
      register();
    }
  });
  shown.observe(canvas, { attributes: true, attributeFilter: ['aria-busy'] });
})();
