'use strict';
// The user guide in its two languages: the same tasks in the same order,
// the same pictures in each task, every picture there and every picture
// used, every link inside the guides leading somewhere.
//
// A heading of the guide has an anchor line `<a id="name"></a>` right above
// it; the anchors pair the headings of the two languages.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

const DOCS = path.join(__dirname, '..', '..', 'docs');
const GUIDES = { en: 'user-guide.md', pl: 'user-guide.pl.md' };
const PNG_MAGIC = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

// Sections of a guide: { id, level, title, images: [names], links: [targets] }.
// Text before the first heading belongs to a section with id null.
function parseGuide(text) {
  const sections = [{ id: null, level: 1, title: '', images: [], links: [] }];
  const lines = text.split('\n');
  let fenced = false;
  lines.forEach((line, i) => {
    if (/^```/.test(line)) fenced = !fenced;
    if (fenced) return;
    const heading = /^(#{2,3}) (.+)$/.exec(line);
    if (heading) {
      let j = i - 1;
      while (j >= 0 && lines[j].trim() === '') j--;
      const anchor = j >= 0 && /^<a id="([a-z0-9-]+)"><\/a>$/.exec(lines[j].trim());
      sections.push({ id: anchor ? anchor[1] : undefined, level: heading[1].length, title: heading[2], images: [], links: [] });
      return;
    }
    const current = sections[sections.length - 1];
    for (const m of line.matchAll(/!\[[^\]]*\]\(([^)\s]+)\)/g)) current.images.push(m[1]);
    for (const m of line.matchAll(/(?<!!)\[[^\]]*\]\(([^)\s]+)\)/g)) current.links.push(m[1]);
  });
  return sections;
}

function guide(lang) {
  return parseGuide(fs.readFileSync(path.join(DOCS, GUIDES[lang]), 'utf8'));
}

const guides = { en: guide('en'), pl: guide('pl') };

test('every heading has an anchor, and the two languages have the same headings in the same order', () => {
  for (const [lang, sections] of Object.entries(guides)) {
    for (const s of sections.slice(1)) assert.ok(s.id, `${GUIDES[lang]}: "${s.title}" has no <a id> line above it`);
    const ids = sections.map((s) => s.id);
    assert.strictEqual(new Set(ids).size, ids.length, `${GUIDES[lang]}: an anchor is used twice`);
  }
  const shape = (lang) => guides[lang].slice(1).map((s) => `${'#'.repeat(s.level)} ${s.id}`);
  assert.deepStrictEqual(shape('pl'), shape('en'));
});

test('each task shows the same pictures in both languages, from its own language folder', () => {
  const names = (lang) => guides[lang].map((s) => ({
    id: s.id,
    images: s.images.map((src) => {
      const m = new RegExp(`^images/${lang}/([a-z0-9-]+\\.png)$`).exec(src);
      assert.ok(m, `${GUIDES[lang]} (${s.id}): ${src} is not a picture of images/${lang}/`);
      return m[1];
    }),
  }));
  assert.deepStrictEqual(names('pl'), names('en'));
  // A task (a second-level heading with what follows it) has a picture.
  for (const [lang, sections] of Object.entries(guides)) {
    let task = null;
    for (const s of sections.slice(1)) {
      if (s.level === 2) {
        if (task) assert.ok(task.count > 0, `${GUIDES[lang]}: "${task.title}" has no picture`);
        task = { title: s.title, count: 0 };
      }
      task.count += s.images.length;
    }
    assert.ok(task.count > 0, `${GUIDES[lang]}: "${task.title}" has no picture`);
  }
});

test('every picture a guide names is a PNG file, and every PNG in the folders is named', () => {
  for (const [lang, sections] of Object.entries(guides)) {
    const named = new Set(sections.flatMap((s) => s.images));
    for (const src of named) {
      const file = path.join(DOCS, src);
      assert.ok(fs.existsSync(file), `${GUIDES[lang]} names ${src}, which is missing: node tests/e2e/screenshots.js --guide`);
      const head = Buffer.alloc(8);
      const fd = fs.openSync(file, 'r');
      fs.readSync(fd, head, 0, 8, 0);
      fs.closeSync(fd);
      assert.deepStrictEqual(head, PNG_MAGIC, `${src} is not a PNG`);
    }
    const folder = path.join(DOCS, 'images', lang);
    for (const f of fs.readdirSync(folder)) {
      assert.ok(named.has(`images/${lang}/${f}`), `docs/images/${lang}/${f} is in no part of ${GUIDES[lang]}`);
    }
  }
});

test('links inside and between the guides lead to an anchor or a file that is there', () => {
  const anchors = { 'user-guide.md': guides.en, 'user-guide.pl.md': guides.pl };
  for (const [lang, sections] of Object.entries(guides)) {
    for (const target of sections.flatMap((s) => s.links)) {
      if (/^[a-z]+:/.test(target)) continue; // a web address
      const [file, anchor] = target.split('#');
      const doc = file || GUIDES[lang];
      assert.ok(fs.existsSync(path.join(DOCS, doc)), `${GUIDES[lang]} links to ${target}: no such file`);
      if (anchor !== undefined) {
        assert.ok(anchors[doc], `${GUIDES[lang]} links to ${target}: anchors are checked in the guides only`);
        assert.ok(anchors[doc].some((s) => s.id === anchor), `${GUIDES[lang]} links to ${target}: no such anchor`);
      }
    }
  }
});

test('a heading without an anchor, a picture of the wrong language and a lost link are each found', () => {
  const sections = parseGuide([
    'Intro [bad](#nowhere)', '',
    '<a id="one"></a>', '## One', '![x](images/pl/a.png)', '```', '## not a heading', '```',
    '## Two',
  ].join('\n'));
  assert.deepStrictEqual(sections.map((s) => s.id), [null, 'one', undefined]);
  assert.deepStrictEqual(sections[1].images, ['images/pl/a.png']);
  assert.deepStrictEqual(sections[0].links, ['#nowhere']);
});
