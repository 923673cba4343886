// The web faces that stand in for the Windows faces the game names (fonts/faces.json), each loaded
// on its own. WebPage.js holds the program's start until they are settled: each face that
// has loaded by then is drawn in; one that failed or has not arrived leaves its own texts to the
// browser's sans-serif for the whole of this start, with one warning naming it, as the desktop
// names a face it cannot find. Swapped in later, a face would move the texts of a running game.
'use strict';

(globalThis.zimbrot ||= {}).faces = (() => {
  // How long the start waits for a face, from this script's start; never less than the program
  // takes to come, so that a slow network, which delays everything, drops no face.
  const DEADLINE = 3000;
  const begun = performance.now();

  const files = new Map();
  const listing = (async () => {
    const response = await fetch('fonts/faces.json');
    if (!response.ok) throw new Error('HTTP ' + response.status);
    const faces = await response.json();
    for (const name of Object.keys(faces)) {
      const face = faces[name];
      let file = files.get(face.file);
      if (!file) {
        const font = new FontFace(face.family, 'url(fonts/' + encodeURI(face.file) + ')', {
          weight: String(face.weight || 400),
        });
        document.fonts.add(font);
        file = { family: face.family, names: [], state: 'loading', loaded: null };
        file.loaded = font.load().then(
          () => {
            if (file.state === 'loading') file.state = 'loaded';
          },
          (error) => drop(face.file, file, 'did not load (' + error.message + ')'),
        );
        files.set(face.file, file);
      }
      file.names.push(name);
    }
    return faces;
  })();
  listing.catch(() => {});

  function drop(path, file, why) {
    if (file.state !== 'loading') return;
    file.state = 'dropped';
    console.warn(
      'Zimbrot: the web face "' + file.family + '" (fonts/' + path + ') ' + why + '; drawing "' +
        file.names.join('", "') + '" in the browser\'s sans-serif instead',
    );
  }

  const timeUntil = (at) => new Promise((resolve) => setTimeout(resolve, Math.max(0, at - performance.now())));

  return {
    // Resolves, once each face has loaded or failed, or at the deadline and `coming` both past,
    // with what the texts take: the game's face name -> { family (null for the browser's own),
    // bold }. The choice holds for this start.
    async settle(coming) {
      const late = Promise.all([timeUntil(begun + DEADLINE), Promise.resolve(coming).catch(() => {})]).then(() => null);
      const faces = await Promise.race([listing, late]).catch(() => null);
      if (!faces) {
        console.warn(
          'Zimbrot: the web faces\' list (fonts/faces.json) did not come; drawing in the browser\'s sans-serif');
        return {};
      }
      await Promise.race([Promise.all([...files.values()].map((file) => file.loaded)), late]);
      for (const [path, file] of files) drop(path, file, 'did not come in time');
      const chosen = {};
      for (const name of Object.keys(faces)) {
        const file = files.get(faces[name].file);
        chosen[name] = { family: file.state === 'loaded' ? faces[name].family : null, bold: !!faces[name].bold };
      }
      return chosen;
    },
  };
})();
