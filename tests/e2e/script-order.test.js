'use strict';
// The pages' scripts are files joined into one script each (cmake/embed_files.cmake):
// /app.js = public/shared/*.js + public/app/*.js, /login.js = public/shared/*.js +
// public/login.js, loaded after i18n.js and the dictionaries. Joined, every
// function is visible from the top, so nothing stops a file from leaning on a
// later one. These checks keep the order honest:
//  - no top-level name is defined twice across the files of one page;
//  - no file uses a later file's top-level name while it loads.
// Each file runs as a script of its own in a bare context (a stand-in for
// the browser whose every property is callable), in join order; the names of
// the files not yet run are traps that throw when read.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const PUBLIC = path.join(__dirname, '..', '..', 'public');

function sorted(dir) {
  return fs.readdirSync(path.join(PUBLIC, dir)).filter((f) => f.endsWith('.js')).sort().map((f) => dir + '/' + f);
}

const CORE = ['i18n.js', 'locales/pl.js', 'locales/en.js'];
const PAGES = {
  '/app.js': CORE.concat(sorted('shared'), sorted('app')),
  '/login.js': CORE.concat(sorted('shared'), ['login.js']),
};

// Names a file defines at its top level: declarations that start a line.
function topLevelNames(source) {
  const names = [];
  const re = /^(?:async\s+)?(?:function\s*\*?\s*([A-Za-z_$][\w$]*)|(?:var|let|const|class)\s+([A-Za-z_$][\w$]*))/gm;
  for (let m; (m = re.exec(source));) names.push(m[1] || m[2]);
  return names;
}

// Something that stands for any browser object: every property, call and
// construction gives it again; as a primitive it is 0 or ''.
function anything() {
  const fn = function () {};
  const proxy = new Proxy(fn, {
    get(target, key) {
      if (key === Symbol.toPrimitive) return (hint) => (hint === 'number' ? 0 : '');
      if (key === 'then') return undefined;
      return proxy;
    },
    apply() { return proxy; },
    construct() { return proxy; },
    has() { return true; },
    set() { return true; },
  });
  return proxy;
}

function browserContext() {
  const any = anything();
  const context = { console, JSON, Math, Date, Promise, Object, Array, String, Number, Boolean, RegExp, Error,
    Map, Set, Symbol, Intl, isFinite, isNaN, parseInt, parseFloat, setTimeout, clearTimeout, setInterval, clearInterval,
    document: any, navigator: any, localStorage: any, location: any, performance: any, CSS: any,
    fetch: () => new Promise(() => {}),
    requestAnimationFrame: () => 0, CustomEvent: any, EventSource: any, Blob: any, URL: any };
  context.window = context;
  context.addEventListener = context.removeEventListener = context.scrollTo = () => {};
  return vm.createContext(context);
}

// Runs the files of a page in order. Returns the problems found, as
// messages, and the globals the files made that no declaration at the start
// of a line names (the checks would be blind to those).
function loadInOrder(files) {
  const sources = files.map((f) => fs.readFileSync(path.join(PUBLIC, f), 'utf8'));
  const owner = {};
  const problems = [];
  files.forEach((f, i) => topLevelNames(sources[i]).forEach((name) => {
    if (owner[name] !== undefined) problems.push(`${name} is defined in ${files[owner[name]]} and again in ${f}`);
    else owner[name] = i;
  }));
  const context = browserContext();
  const builtIn = new Set(Object.keys(context));
  let running = 0;
  for (const [name, i] of Object.entries(owner)) {
    Object.defineProperty(context, name, {
      configurable: true,
      get() { throw new Error(`${files[running]} uses ${name} of ${files[i]} while it loads`); },
      set() { throw new Error(`${files[running]} sets ${name} of ${files[i]} while it loads`); },
    });
  }
  files.forEach((f, i) => {
    running = i;
    for (const [name, j] of Object.entries(owner)) if (j === i) delete context[name];
    try {
      // Joined, every file runs under the first file's 'use strict'.
      new vm.Script("'use strict';" + sources[i], { filename: f }).runInContext(context);
    } catch (e) {
      problems.push(e.message.includes(' while it loads') ? e.message : `${f}: ${e.message}`);
    }
  });
  const unnamed = Object.keys(context).filter((name) => !builtIn.has(name) && owner[name] === undefined);
  return { problems, unnamed };
}

test('joined scripts: every top-level name once, none used before its file loads', async (t) => {
  for (const [page, files] of Object.entries(PAGES)) {
    await t.test(page, () => {
      const { problems, unnamed } = loadInOrder(files);
      assert.deepStrictEqual(problems, []);
      assert.deepStrictEqual(unnamed, []);
    });
  }
});

test('the check finds a name defined twice and a use of a later file at load time', () => {
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'script-order-'));
  try {
    fs.writeFileSync(path.join(dir, 'a.js'), 'var TABLE = later();\nfunction twice() {}\n');
    fs.writeFileSync(path.join(dir, 'b.js'), 'function later() { return 1; }\nfunction twice() {}\n');
    const rel = path.relative(PUBLIC, dir);
    const { problems } = loadInOrder([rel + '/a.js', rel + '/b.js']);
    assert.strictEqual(problems.length, 2);
    assert.match(problems[0], /twice is defined in .*a\.js and again in .*b\.js/);
    assert.match(problems[1], /a\.js uses later of .*b\.js while it loads/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
