'use strict';
// The figures of Lighthouse's JSON reports (bench/lighthouse/run): each run's, then the median.
//     node bench/lighthouse/figures.js REPORT.json...

const fs = require('node:fs');

const CATEGORIES = ['performance', 'accessibility', 'best-practices', 'seo'];

function figures(report) {
  const audit = (id) => report.audits[id] || {};
  const value = (id) => (typeof audit(id).numericValue === 'number' ? audit(id).numericValue : null);
  const scores = {};
  for (const id of CATEGORIES) {
    const category = report.categories[id];
    scores[id] = category && typeof category.score === 'number' ? Math.round(category.score * 100) : null;
  }
  // What kept a score below 100: the audits that failed in that category.
  const failed = [];
  for (const id of CATEGORIES.slice(1)) {
    for (const ref of (report.categories[id] || { auditRefs: [] }).auditRefs) {
      const a = report.audits[ref.id];
      if (ref.weight > 0 && a && typeof a.score === 'number' && a.score < 1) failed.push(`${id}: ${ref.id}`);
    }
  }
  return {
    cls: value('cumulative-layout-shift'),
    fid: value('max-potential-fid'),
    tbt: value('total-blocking-time'),
    scores,
    failed,
    // The longest tasks after the first contentful paint, as Lighthouse slowed them, with the
    // script it laid them to.
    long: ((audit('long-tasks').details || {}).items || [])
            .slice(0, 3)
            .map(
              (t) => `${Math.round(t.duration)} ms at ${Math.round(t.startTime)} ms (${
                String(t.url).replace(/^https?:\/\/[^/]*/, '')})`),
    errors: Object.values(report.audits)
              .filter(
                (a) => a.errorMessage &&
                  ['largest-contentful-paint', 'max-potential-fid', 'cumulative-layout-shift'].includes(a.id))
              .map((a) => `${a.id}: ${a.errorMessage}`),
  };
}

function median(values) {
  const known = values.filter((v) => v !== null).sort((a, b) => a - b);
  const half = known.length >> 1;
  if (!known.length) return null;
  return known.length % 2 ? known[half] : (known[half - 1] + known[half]) / 2;
}

const show = (v, digits, unit = '') => (v === null ? 'none' : v.toFixed(digits) + unit);
const score = (v) => (v === null ? 'none' : String(Math.round(v)));
const line = (f) => `layout shift ${show(f.cls, 3)}, max potential FID ${show(f.fid, 0, ' ms')}, total blocking time ${
                      show(f.tbt, 0, ' ms')}; ` +
  CATEGORIES.map((id) => `${id} ${score(f.scores[id])}`).join(', ');

const all = process.argv.slice(2).map((file) => figures(JSON.parse(fs.readFileSync(file, 'utf8'))));
all.forEach((f, i) => {
  console.log(`run ${i + 1}: ${line(f)}`);
  if (f.long.length) console.log(`  longest tasks: ${f.long.join(', ')}`);
  for (const text of [...f.failed, ...f.errors]) console.log(`  ${text}`);
});
if (all.length > 1) {
  const scores = {};
  for (const id of CATEGORIES) scores[id] = median(all.map((f) => f.scores[id]));
  const m = {
    cls: median(all.map((f) => f.cls)),
    fid: median(all.map((f) => f.fid)),
    tbt: median(all.map((f) => f.tbt)),
    scores
  };
  console.log(`median of ${all.length}: ${line(m)}`);
}
