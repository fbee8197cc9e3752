'use strict';
// Drawing a part again in place: the result is what a fresh drawing gives,
// while the elements that stay (and their focus, scroll and script-drawn
// content) are kept; and a view redrawn for a console's change touches only
// the rows that changed.
const test = require('node:test');
const assert = require('node:assert');
const h = require('./lib/harness');

let browser, server, page, demo;
test.before(async () => {
  browser = await h.launchBrowser();
  server = await h.startServer();
  const { cookie } = await h.setupAdmin(server);
  demo = await h.addDemo(server, cookie);
  page = await h.openPanel(browser, server, { cookie });
});
test.after(async () => {
  await browser.close();
  await server.stop();
});

// Each case: the HTML drawn first, the HTML drawn over it, and the elements
// (by selector, found in the first drawing) that must be the same objects after.
const ck = (s) => '<!--ck-->' + s + '<!--/ck-->';
const CASES = [
  { name: 'text and attributes change in place',
    before: '<p class="a" title="x">one <b>two</b></p>', after: '<p class="b">one <i>two</i></p>', kept: ['p'] },
  { name: 'rows removed from the end and added',
    before: '<ul><li>1</li><li>2</li><li>3</li></ul>', after: '<ul><li>1</li><li>4</li></ul>', kept: ['ul', 'li'] },
  { name: 'keyed rows moved and removed keep their elements',
    before: '<ul><li data-key="a">A</li><li data-key="b">B</li><li data-key="c">C</li></ul>',
    after: '<ul><li data-key="c">C!</li><li data-key="a">A</li></ul>', kept: ['li[data-key="a"]', 'li[data-key="c"]'] },
  { name: 'chunks: unchanged ones kept, changed ones redrawn, nested ones too',
    before: '<table><tbody>' + ck('<tr><td>1</td></tr>') + ck('<tr class="x"><td>2</td></tr>') + '</tbody></table>' +
      ck('<section>' + ck('<div>in</div>') + '<p>a</p></section>'),
    after: '<table><tbody>' + ck('<tr><td>1</td></tr>') + ck('<tr class="y"><td>2!</td></tr>') + ck('<tr><td>3</td></tr>') + '</tbody></table>' +
      ck('<section>' + ck('<div>in</div>') + '<p>b</p></section>'),
    kept: ['tr', 'tr.x', 'section', 'section div'] },
  { name: 'only chunks change: the HTML around them stays as it is',
    before: '<div class="s">' + ck('<p>1</p>') + ck('<section><h3>x</h3>' + ck('<i>a</i>') + '</section>') + '</div>',
    after: '<div class="s">' + ck('<p>1!</p>') + ck('<section><h3>x</h3>' + ck('<b>b</b>') + '</section>') + '</div>',
    kept: ['div.s', 'section', 'h3'] },
  { name: 'a chunk that becomes another kind of element is replaced',
    before: ck('<div>a</div>') + '<p>b</p>', after: ck('<span>a</span>') + '<p>b</p>', kept: ['p'] },
  { name: 'controls follow the new HTML',
    before: '<input type="checkbox"><input value="a"><select><option value="1">1</option><option value="2">2</option></select>',
    after: '<input type="checkbox" checked><input value="b"><select><option value="1">1</option><option value="2" selected>2</option></select>',
    kept: ['input', 'select'] },
];

test('a redraw in place equals a fresh drawing and keeps what stays', async () => {
  for (const c of CASES) {
    const r = await page.evaluate(({ before, after, kept }) => {
      const host = document.createElement('div');
      document.body.appendChild(host);
      replaceHtml(host, before);
      // What the user did to the controls since: the new HTML wins.
      host.querySelectorAll('input[type=checkbox]').forEach((el) => { el.checked = false; });
      host.querySelectorAll('input:not([type])').forEach((el) => { el.value = 'typed'; });
      const olds = kept.map((s) => host.querySelector(s));
      morphHtml(host, after);
      const keptNow = olds.map((el) => !!el && host.contains(el));
      const controls = (root) => [...root.querySelectorAll('input, select')].map((el) => el.type === 'checkbox' ? el.checked : el.value);
      const drawn = (html) => {
        const fresh = document.createElement('div');
        replaceHtml(fresh, html);
        return fresh;
      };
      // Back and forth again: the page now remembers what it drew.
      for (const html of [before, after, after]) morphHtml(host, html);
      const res = {
        html: host.innerHTML, freshHtml: drawn(after).innerHTML,
        controls: controls(host), freshControls: controls(drawn(after)),
        kept: keptNow,
      };
      morphHtml(host, before);
      res.backHtml = host.innerHTML;
      res.freshBackHtml = drawn(before).innerHTML;
      host.remove();
      return res;
    }, c);
    assert.strictEqual(r.html, r.freshHtml, c.name);
    assert.strictEqual(r.backHtml, r.freshBackHtml, c.name + ' (back)');
    assert.deepStrictEqual(r.controls, r.freshControls, c.name);
    assert.deepStrictEqual(r.kept, c.kept.map(() => true), c.name + ': kept ' + c.kept.join(', '));
  }
});

// A chunk whose start tags alone change (around the chunks it holds) is
// written without being parsed; every other change is parsed and compared.
// Either way the result is a fresh drawing, the row stays the same element,
// and an attribute a script put on a cell is gone, as a full comparison
// takes it away.
test('a chunk whose attributes alone change is written in place', async () => {
  const ck = (s) => '<!--ck-->' + s + '<!--/ck-->';
  const CASES = [
    { name: 'classes, an escaped title, an attribute added and one removed', parses: 0,
      before: '<tr class="a" title="x"><td class="c" data-v="1" data-w="1">1</td><td>2</td></tr>',
      after: '<tr class="b" title="&quot;x&amp;y&#39;&lt;"><td class="c n" data-v="2">1</td><td hidden>2</td></tr>' },
    { name: 'classes beside a chunk whose content changes: only that chunk is parsed', parses: 1,
      before: '<tr class="a">' + ck('<th title="t">x</th>') + '<td class="c">1</td><td>2</td></tr>',
      after: '<tr class="b">' + ck('<th title="t"><s>x</s> y</th>') + '<td class="d">1</td><td>2</td></tr>' },
    { name: 'a text', parses: 1, before: '<tr><td class="a">1</td></tr>', after: '<tr><td class="b">2</td></tr>' },
    { name: 'a cell added', parses: 1, before: '<tr><td class="a">1</td></tr>', after: '<tr><td class="b">1</td><td></td></tr>' },
    { name: 'a check box ticked', parses: 1, before: '<tr><td class="a"><input type="checkbox"></td></tr>',
      after: '<tr><td class="b"><input type="checkbox" checked></td></tr>' },
    { name: 'another kind of cell', parses: 1, before: '<tr><td class="a">1</td></tr>', after: '<tr><th class="a">1</th></tr>' },
    { name: 'a key', parses: 1, before: '<tr><td data-key="a">1</td></tr>', after: '<tr><td data-key="b">1</td></tr>' },
  ];
  for (const c of CASES) {
    const r = await page.evaluate(({ before, after }) => {
      const wrap = (row) => '<table><tbody><!--ck-->' + row + '<!--/ck--></tbody></table>';
      const host = document.createElement('div');
      document.body.appendChild(host);
      replaceHtml(host, wrap(before));
      morphHtml(host, wrap(before));
      const row = host.querySelector('tr');
      host.querySelector('td, th').setAttribute('data-tip', 'by a script');
      const parse = parseHtml;
      let parses = 0;
      parseHtml = (html) => { parses++; return parse(html); };
      try { morphHtml(host, wrap(after)); } finally { parseHtml = parse; }
      const fresh = document.createElement('div');
      replaceHtml(fresh, wrap(after));
      const out = { html: host.innerHTML, fresh: fresh.innerHTML, sameRow: host.querySelector('tr') === row, parses };
      // Drawn back and forth from what it remembers.
      morphHtml(host, wrap(before));
      replaceHtml(fresh, wrap(before));
      out.back = host.innerHTML === fresh.innerHTML;
      host.remove();
      return out;
    }, c);
    assert.strictEqual(r.html, r.fresh, c.name);
    assert.ok(r.back, c.name + ' (back)');
    assert.ok(r.sameRow, c.name + ': the row is the same element');
    assert.strictEqual(r.parses, c.parses, `${c.name}: times parsed`);
  }
});

test('a list of chunks drawn into an element keeps the rows that stay', async () => {
  const r = await page.evaluate(() => {
    const table = document.createElement('table');
    const body = table.createTBody();
    document.body.appendChild(table);
    morphChunkList(body, ['<tr><td>1</td></tr>', '<tr><td>2</td></tr>', '<tr><td>3</td></tr>']);
    const rows = [...body.rows];
    morphChunkList(body, ['<tr><td>1</td></tr>', '<tr class="y"><td>2</td></tr>']);
    const out = { html: body.innerHTML, same: [...body.rows].map((row, i) => row === rows[i]) };
    morphChunkList(body, ['<tr><td>1</td></tr>', '<tr class="y"><td>2</td></tr>', '<tr><td>4</td></tr>']);
    out.grown = body.innerHTML;
    table.remove();
    return out;
  });
  assert.strictEqual(r.html, '<tr><td>1</td></tr><tr class="y"><td>2</td></tr>');
  assert.deepStrictEqual(r.same, [true, true]);
  assert.strictEqual(r.grown, '<tr><td>1</td></tr><tr class="y"><td>2</td></tr><tr><td>4</td></tr>');
});

// A viewer's edits are refused and the view is drawn again from the state,
// whose HTML for those rows is the same as before: every control must still
// show the state, not what the viewer chose.
test('a refused edit leaves every control showing the state', async (t) => {
  const cookie = await h.login(server);
  await h.addViewer(server, cookie, { name: 'Refused', password: 'refused-pass-1' });
  const viewer = await h.openPanel(browser, server, { cookie: await h.login(server, 'refused-pass-1') });
  t.after(() => viewer.close());
  const CASES = [
    { view: 'config', what: 'check box', control: (path) => `#main input[type=checkbox][data-cfg="${path}"]:not([data-bit])`,
      first: '#main input[type=checkbox][data-cfg]:not([data-bit])', path: 'data-cfg',
      act: (el) => el.click(), read: (el) => el.checked },
    { view: 'config', what: 'radio buttons', control: (path) => `#main .cfg-box[data-path="${path}"]`,
      first: '#main .cfg-box[data-path]:has(input[type=radio])', path: 'data-path',
      act: (box) => box.querySelector('input[type=radio]:not(:checked)').click(),
      read: (box) => box.querySelector('input:checked').value },
    { view: 'outputs', what: 'select', control: (path) => `#main select[data-path="${path}"]`,
      first: '#main select[data-path]', path: 'data-path', key: 'ArrowDown', read: (el) => el.value },
  ];
  for (const c of CASES) {
    await viewer.click(`#views [data-view=${c.view}]`);
    const path = await viewer.locator(c.first).first().getAttribute(c.path);
    const control = viewer.locator(c.control(path));
    const before = await control.evaluate(c.read);
    if (c.key) {
      await control.focus();
      await viewer.keyboard.press(c.key);
    } else {
      await control.evaluate(c.act);
    }
    await viewer.locator('.toast.err').first().waitFor();
    assert.strictEqual(await control.evaluate(c.read), before, `the ${c.what} of ${path} after the refusal`);
    await viewer.evaluate(() => { roNoticeAt = -Infinity; document.querySelectorAll('.toast').forEach((el) => el.remove()); });
  }
  h.assertClean(viewer);
});

test('elements drawn by a script keep what the script drew', async () => {
  const r = await page.evaluate(() => {
    const host = document.createElement('div');
    document.body.appendChild(host);
    replaceHtml(host, '<svg data-drawn class="a"></svg><div data-drawn><p>1</p></div>');
    host.querySelector('svg').innerHTML = '<path d="M0 0L1 1"/>';
    host.querySelector('svg').setAttribute('width', '10');
    host.querySelector('div').style.maxHeight = '5px';
    morphHtml(host, '<svg data-drawn class="b"></svg><div data-drawn><p>2</p></div>');
    const out = { paths: host.querySelectorAll('path').length, width: host.querySelector('svg').getAttribute('width'),
      cls: host.querySelector('svg').getAttribute('class'), max: host.querySelector('div').style.maxHeight, text: host.querySelector('p').textContent };
    host.remove();
    return out;
  });
  assert.deepStrictEqual(r, { paths: 1, width: '10', cls: 'b', max: '5px', text: '2' });
});

test('a console change redraws only its row; focus and scroll stay', async () => {
  await page.setViewportSize({ width: 1024, height: 500 });
  await page.click('#views [data-view=inputs]');
  const path = '/config/routing/IN/17-24', next = demo.values[path] === 5 ? 6 : 5;
  const chip = `#main .mx-row[data-path="${path}"] .chip`;
  await page.waitForSelector(chip);
  const before = await page.innerText(chip);
  await page.evaluate(() => {
    window.__rows = [...document.querySelectorAll('#main .mx-row')];
    window.__touched = new Set();
    window.__watch = new MutationObserver((list) => list.forEach((m) => {
      const row = (m.target.nodeType === 1 ? m.target : m.target.parentElement).closest('.mx-row');
      window.__touched.add(row ? row.getAttribute('data-path') : 'outside a row');
    }));
    window.__watch.observe(document.getElementById('main'), { subtree: true, childList: true, attributes: true, characterData: true });
    document.querySelector('#main .mx-row[data-path="/config/routing/IN/1-8"] .cell').focus();
    document.activeElement.__focus = true;
    window.scrollTo(0, 300);
  });
  await h.sendOsc(demo.port, path, next);
  await page.waitForFunction(([sel, text]) => document.querySelector(sel).innerText !== text, [chip, before]);
  const r = await page.evaluate(() => {
    window.__watch.disconnect();
    const rows = [...document.querySelectorAll('#main .mx-row')];
    return {
      touched: [...window.__touched],
      sameRows: rows.length === window.__rows.length && rows.every((row, i) => row === window.__rows[i]),
      focus: !!document.activeElement.__focus,
      scroll: window.scrollY,
    };
  });
  assert.deepStrictEqual(r.touched, [path]);
  assert.ok(r.sameRows, 'every row is the same element');
  assert.ok(r.focus, 'the focused cell keeps the focus');
  assert.strictEqual(r.scroll, 300);
  h.assertClean(page);
});
