'use strict';
// The game as the page shows it: where its texts, paddles and ball are, in game pixels, and the
// moves a player makes on the canvas.

const { probe, lit, light, inside, WIDTH, HEIGHT } = require('./harness');

// Where the title screen shows text, with room for the labels' widths, which follow the faces;
// the rows out to the right edge are left out when comparing pictures.
const TITLE_TEXTS = [[16, 16, 192, 64], [96, 64, 188, 88], [56, 184, 153, 213], [16, 224, 184, 237]];
const TITLE_TEXT_ROWS = TITLE_TEXTS.map(([left, top, , bottom]) => [left, top, WIDTH, bottom]);
const TITLE_LIT = [200, 50, 50, 30];
const HEADING = TITLE_TEXTS[0];
const DIGIT = [77, 56, 127, 152];
const COUNTDOWN_TEXTS = [[77, 56, 140, 152], [96, 104, 108, 116], [80, 216, 201, 228], [80, 232, 201, 244]];
const BEST = [104, 232, 151, 244];

function titleShown(image, scale = 1) {
  return image.width === WIDTH * scale &&
    TITLE_TEXTS.every((box, i) => image.count(box.map((v) => v * scale), lit) > TITLE_LIT[i] * scale * scale);
}

function countdownShown(image) {
  return image.count(DIGIT, light) > 100 && image.at(2, 240) === 0xffffff;
}

// Pixels outside `skip` where `image` is not `reference` enlarged `scale` times.
function differing(image, reference, skip, scale = 1) {
  let n = 0;
  for (let y = 0; y < image.height; ++y)
    for (let x = 0; x < image.width; ++x) {
      const gx = Math.floor(x / scale), gy = Math.floor(y / scale);
      if (!inside(gx, gy, skip) && image.at(x, y) !== reference.at(gx, gy)) ++n;
    }
  return n;
}

// The paddles where a pointer at (x, y) puts them: the bottom one along row 192 from x (its grey
// end block, then white to x + 41), the left one down column 16 from y (white, its end grey).
function paddlesAt(image, x, y) {
  const row = 192, column = 16;
  if (
    image.at(x - 1, row) !== 0 || image.at(x, row) !== 0x808080 || image.at(x + 1, row) !== 0xffffff ||
    image.at(x + 41, row) !== 0xffffff || image.at(x + 42, row) !== 0)
    return false;
  return image.at(column, y - 1) === 0 && image.at(column, y) === 0xffffff && image.at(column, y + 40) === 0xffffff &&
    image.at(column, y + 41) === 0x808080 && image.at(column, y + 42) === 0;
}

// The box of the ball's lit pixels over the field, off the paddles' lines and the score strip, or
// null when it is not drawn.
function ballBox(image) {
  let left = WIDTH, top = HEIGHT, right = -1, bottom = -1;
  for (let y = 0; y < 208; ++y) {
    if (y === 16 || y === 192) continue;
    for (let x = 0; x < WIDTH; ++x) {
      if (x === 16 || x === 184 || !lit(image.at(x, y))) continue;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
  }
  return right < 0 ? null : { left, top, right, bottom };
}

// The canvas's place on the page, in CSS pixels.
async function canvasBox(page) {
  return page.locator('#zimbrot').boundingBox();
}

// A game pixel's centre, in the page's CSS pixels, whatever the canvas's scale.
async function at(page, x, y) {
  const box = await canvasBox(page);
  return { x: box.x + ((x + 0.5) * box.width) / WIDTH, y: box.y + ((y + 0.5) * box.height) / HEIGHT };
}

async function click(page, x, y) {
  const p = await at(page, x, y);
  await page.mouse.click(p.x, p.y);
}

async function move(page, x, y) {
  const p = await at(page, x, y);
  await page.mouse.move(p.x, p.y);
}

// A finger put down at `from`, dragged to `to` in `steps` moves and lifted, as the device sends it.
async function touchDrag(page, from, to, steps = 8) {
  const cdp = await page.context().newCDPSession(page);
  const a = await at(page, from[0], from[1]);
  const b = await at(page, to[0], to[1]);
  const point = (p) => [{ x: p.x, y: p.y, id: 1, radiusX: 2, radiusY: 2, force: 1 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(a) });
  for (let i = 1; i <= steps; ++i) {
    const p = { x: a.x + ((b.x - a.x) * i) / steps, y: a.y + ((b.y - a.y) * i) / steps };
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(p) });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

// From the list last drawn: the ball's place (its label's text "●") and the score strip's two
// numbers, the hits (upper row) and the best count (lower row).
function ballOf(list) {
  const ball = list.find((c) => c.kind === 'text' && c.text === '●');
  return ball ? { left: ball.rect[0], top: ball.rect[1] } : null;
}

function stripOf(list) {
  const number = (top) => {
    const c = list.find((c) => c.kind === 'text' && /^-?\d+$/.test(c.text) && c.rect[1] >= top && c.rect[1] < top + 12);
    return c ? Number(c.text) : null;
  };
  return { hits: number(212), best: number(228) };
}

async function shown(page) {
  const list = await page.evaluate(() => globalThis.zimbrot.probe.page.drawList());
  return { list, ball: ballOf(list), ...stripOf(list) };
}

// The page's clock as Playwright's fake one keeps it.
async function now(page) {
  return page.evaluate(() => performance.now());
}

// With the clock held: runs it a millisecond at a time until the probe's tick count reaches
// `ticks`, and gives the clock's time then.
async function runUntilTicks(page, ticks, limit = 5000) {
  for (let i = 0; i < limit; ++i) {
    if ((await probe(page)).ticks >= ticks) return now(page);
    await page.clock.runFor(1);
  }
  throw new Error(`the probe did not reach ${ticks} ticks in ${limit} ms of the page's clock`);
}

// With the clock held: runs it a millisecond at a time until the page has drawn another frame.
async function runToNextFrame(page) {
  const frames = (await probe(page)).frames;
  while ((await probe(page)).frames === frames) await page.clock.runFor(1);
}

// With the clock held: clicks the title and runs the countdown to its end, the tick that starts
// the ball's timer. Gives the clock's time then and the tick count.
async function countdownToBall(page) {
  const before = (await probe(page)).ticks;
  await click(page, 100, 120);
  await page.clock.runFor(1000);
  // Two count ticks have fired; the third ends the countdown, 700 ms after the second.
  const mid = (await probe(page)).ticks;
  if (mid < before + 1) throw new Error(`no countdown tick a second after the click (ticks ${before} -> ${mid})`);
  await page.clock.runFor(1000);
  const start = await runUntilTicks(page, before + 3, 1500);
  return { start, ticks: (await probe(page)).ticks };
}

// With the clock held: runs it `ms` on as a player who never misses, in chunks of three steps or
// so between two moves (the paddles reach 15 pixels before the ball and 50 after it, so they keep
// up), or until `done(hits)` holds. Gives what was shown last.
async function keepUp(page, ms, done = () => false) {
  let seen = await shown(page);
  for (let elapsed = 0; elapsed < ms && !done(seen.hits);) {
    const chunk = Math.min(48, ms - elapsed);
    await page.clock.runFor(chunk);
    elapsed += chunk;
    seen = await shown(page);
    if (seen.ball) await move(page, Math.max(0, seen.ball.left - 17), Math.max(0, seen.ball.top - 17));
  }
  return seen;
}

module.exports = {
  TITLE_TEXTS,
  TITLE_TEXT_ROWS,
  HEADING,
  COUNTDOWN_TEXTS,
  BEST,
  titleShown,
  countdownShown,
  differing,
  paddlesAt,
  ballBox,
  canvasBox,
  at,
  click,
  move,
  touchDrag,
  now,
  runToNextFrame,
  countdownToBall,
  keepUp,
  shown,
  stripOf,
};
