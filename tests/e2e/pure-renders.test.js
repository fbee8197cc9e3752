'use strict';
// The panel draws from its state alone: what a view shows is a function of S,
// and a change of S goes through update(). So, read from the source:
//  - a view's render, an entry of UPDATES and every function whose name ends
//    in "Html" neither read the page (document, $, $$) nor change the state
//    (update and the functions that call it or mark parts to draw);
//  - a part the store draws (RENDERS) writes the page but does not change
//    the state either.
// Functions they call are followed through the top-level functions of the
// page; a function they only store for later (an object's member, a
// property assigned) is not.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const acorn = require('acorn');

const PUBLIC = path.join(__dirname, '..', '..', 'public');
const FILES = ['shared', 'app'].flatMap((dir) => fs.readdirSync(path.join(PUBLIC, dir))
  .filter((f) => f.endsWith('.js')).sort().map((f) => path.join(PUBLIC, dir, f)));

const READS_PAGE = new Set(['document', '$', '$$']);
// These take HTML and put it into the page.
const PUTS_HTML = new Set(['parseHtml', 'replaceHtml', 'morphHtml']);
const CHANGES_STATE = new Set(['update', 'markDirty', 'renderNow', 'renderAll', 'flushRenders', 'setPending']);

function isFunction(node) {
  return node && /^(FunctionDeclaration|FunctionExpression|ArrowFunctionExpression)$/.test(node.type);
}

function children(node) {
  const out = [];
  for (const [key, value] of Object.entries(node)) {
    if (key === 'type' || key === 'start' || key === 'end') continue;
    if (Array.isArray(value)) value.forEach((v) => v && typeof v.type === 'string' && out.push(v));
    else if (value && typeof value.type === 'string') out.push(value);
  }
  return out;
}

// The named member of an object literal: { name: value }.
function member(obj, name) {
  if (!obj || obj.type !== 'ObjectExpression') return null;
  const p = obj.properties.find((q) => q.key && (q.key.name === name || q.key.value === name));
  return p ? p.value : null;
}

// The top-level functions of the sources and the places the rules start from.
function readSources(sources) {
  const functions = new Map();
  const roots = [];
  const root = (label, node, rule) => roots.push({ label, node, rule });
  for (const { file, text } of sources) {
    const ast = acorn.parse(text, { ecmaVersion: 'latest', sourceType: 'script' });
    const where = path.basename(file);
    for (const st of ast.body) {
      if (st.type === 'FunctionDeclaration') functions.set(st.id.name, { node: st, where });
      if (st.type === 'VariableDeclaration') {
        for (const d of st.declarations) {
          if (isFunction(d.init)) functions.set(d.id.name, { node: d.init, where });
          if (d.id.name === 'UPDATES' && d.init && d.init.type === 'ObjectExpression') {
            d.init.properties.forEach((p) => root(`UPDATES.${p.key.name} (${where})`, p.value, 'pure'));
          }
        }
      }
      const ex = st.type === 'ExpressionStatement' && st.expression;
      if (ex && ex.type === 'AssignmentExpression' && ex.left.type === 'MemberExpression' && ex.left.object.type === 'Identifier') {
        const table = ex.left.object.name, name = ex.left.property.name || ex.left.property.value;
        if (table === 'VIEWS' && member(ex.right, 'render')) root(`VIEWS.${name}.render (${where})`, member(ex.right, 'render'), 'pure');
        if (table === 'RENDERS') root(`RENDERS.${name} (${where})`, ex.right, 'draws');
      }
    }
  }
  for (const [name, { node, where }] of functions) {
    if (/Html$/.test(name) && !PUTS_HTML.has(name)) root(`${name} (${where})`, node, 'pure');
  }
  return { functions, roots };
}

// What a function reaches that its rule forbids: a list of "via → what".
function findings(functions, start, rule) {
  const out = [];
  const seen = new Set();
  (function visit(fnNode, trail) {
    if (seen.has(fnNode)) return;
    seen.add(fnNode);
    (function walk(node, parent) {
      if (node !== fnNode && isFunction(node)) {
        // Stored for later, not run while drawing.
        if (parent && (parent.type === 'Property' || (parent.type === 'AssignmentExpression' && parent.left.type === 'MemberExpression'))) return;
      }
      if (node.type === 'Identifier' && rule === 'pure' && READS_PAGE.has(node.name) &&
          !(parent && parent.type === 'MemberExpression' && parent.property === node && !parent.computed) &&
          !(parent && parent.type === 'Property' && parent.key === node)) {
        out.push(`${trail} reads the page (${node.name})`);
      }
      if (node.type === 'CallExpression' && node.callee.type === 'Identifier') {
        const name = node.callee.name;
        if (CHANGES_STATE.has(name)) out.push(`${trail} calls ${name}`);
        else if (functions.has(name) && !READS_PAGE.has(name)) visit(functions.get(name).node, `${trail} → ${name}`);
      }
      children(node).forEach((c) => walk(c, node));
    })(fnNode, undefined);
  })(start.node.type === 'Identifier' ? functions.get(start.node.name).node : start.node, start.label);
  return [...new Set(out)];
}

function check(sources) {
  const { functions, roots } = readSources(sources);
  return { roots, problems: roots.flatMap((r) => findings(functions, r, r.rule)) };
}

test('renders and updates neither read the page nor change the state', () => {
  const { roots, problems } = check(FILES.map((file) => ({ file, text: fs.readFileSync(file, 'utf8') })));
  // The check looks where it should: every view, every update, every drawn part.
  for (const kind of ['VIEWS.overview.render', 'VIEWS.history.render', 'UPDATES.status', 'RENDERS.editor', 'RENDERS.view']) {
    assert.ok(roots.some((r) => r.label.startsWith(kind + ' ')), `${kind} is checked`);
  }
  assert.deepStrictEqual(problems, []);
});

test('the check finds a render that reads the page and a part that changes the state', () => {
  const text = [
    "var UPDATES = { ok: function (c) { return [c]; }, peek: function () { return $('#main') ? [] : []; } };",
    'function rowHtml() { return fieldOf() + esc(1); }',
    "function fieldOf() { return document.getElementById('x').value; }",
    'VIEWS.list = { render: function () { return rowHtml(); }, after: function () { $("#main"); } };',
    "RENDERS.editor = function () { $('#ublk').innerHTML = ''; later(); };",
    "function later() { update({ type: 'editor', editor: null }); }",
    'var stored = { set: function () { update({}); } };',
  ].join('\n');
  const { problems } = check([{ file: 'fixture.js', text }]);
  assert.deepStrictEqual(problems.sort(), [
    'RENDERS.editor (fixture.js) → later calls update',
    'UPDATES.peek (fixture.js) reads the page ($)',
    'VIEWS.list.render (fixture.js) → rowHtml → fieldOf reads the page (document)',
    'rowHtml (fixture.js) → fieldOf reads the page (document)',
  ]);
});
