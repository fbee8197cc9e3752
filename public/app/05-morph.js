// ---- Drawing a part again in place ----
// morphHtml(host, html) makes host's content equal to html while keeping
// every element that stays: the new HTML is parsed off the page and the page
// is changed only where it differs (an attribute, a text, an element of
// another kind). The browser then styles and lays out only what changed,
// and focus, scroll positions and open menus stay where they were.
//
// Elements are matched by position among their siblings, or by data-key
// when the new element has one (rows that can move or come and go).
// An element marked data-drawn is partly drawn by a script after the HTML is
// in place (cables, sizes): the attributes it was given stay, and so do its
// children when the new HTML has none.
//
// Chunks: a view wraps each of its rows (one element each) in chunk(html).
// The page remembers each chunk's HTML on its element; a chunk whose HTML is
// the same as last time is neither parsed nor compared again, and one that
// differs only in attributes is written without parsing, so a change of one
// value costs one row. Chunks may hold chunks. Table rows that are
// chunks go in an explicit <tbody>, so that the parser puts them where the
// HTML says.
//
// A control the user changes (a value typed, chosen or ticked) no longer
// shows what its HTML says, whether the change is then taken or refused: the
// page forgets what it drew around it, so that the next drawing compares
// those elements again and every control shows the state.

var CHUNK_OPEN = '<!--ck-->';
var CHUNK_CLOSE = '<!--/ck-->';

function chunk(html) { return CHUNK_OPEN + html + CHUNK_CLOSE; }

// The outermost chunks of html, each replaced by a placeholder
// <template data-ck="i">: { html, chunks }. The marks are found by their
// common start "<!--": a search for a pattern that short needs no set-up,
// which on a long HTML with many chunks costs more than the search itself.
function splitChunks(html) {
  var parts = [], chunks = [], pos = 0, at = 0, depth = 0, start = -1, i;
  while ((i = html.indexOf('<!--', at)) >= 0) {
    if (html.startsWith(CHUNK_OPEN, i)) {
      if (depth++ === 0) start = i;
      at = i + CHUNK_OPEN.length;
    } else if (depth && html.startsWith(CHUNK_CLOSE, i)) {
      at = i + CHUNK_CLOSE.length;
      if (--depth === 0) {
        parts.push(html.slice(pos, start), '<template data-ck="' + chunks.length + '"></template>');
        chunks.push(html.slice(start + CHUNK_OPEN.length, i));
        pos = at;
      }
    } else {
      at = i + 4;
    }
  }
  if (depth) throw new Error('unclosed chunk');
  if (!chunks.length) return { html: html, chunks: chunks };
  parts.push(html.slice(pos));
  return { html: parts.join(''), chunks: chunks };
}

function parseHtml(html) {
  var tpl = document.createElement('template');
  tpl.innerHTML = html;
  return tpl.content;
}

// Replaces host's content with html outright (a new view, a new language).
function replaceHtml(host, html) {
  host.innerHTML = html;
  host.vSkel = undefined;
  markChunks(host, html);
}

// Gives each chunk element put in by replaceHtml what it was drawn from (see
// remember), and takes out the chunk marks (comments) around it.
function markChunks(host, html) {
  if (html.indexOf(CHUNK_OPEN) < 0) return;
  // The chunks in document order (a chunk before the chunks it holds), with
  // their HTML around the chunks they hold.
  var list = [];
  (function collect(text) {
    var split = splitChunks(text);
    split.chunks.forEach(function (c) {
      var entry = { html: c };
      list.push(entry);
      entry.skel = collect(c);
    });
    return split.html;
  })(html);
  var walker = document.createTreeWalker(host, NodeFilter.SHOW_COMMENT), marks = [], n, i = 0, open = [];
  while ((n = walker.nextNode())) if (n.data === 'ck' || n.data === '/ck') marks.push(n);
  marks.forEach(function (c) {
    if (c.data === 'ck') {
      var el = c.nextSibling, entry = list[i++], outer = open[open.length - 1];
      if (!el || el.nodeType !== 1) el = null;
      else remember(el, entry.html, { html: entry.skel, parts: [] });
      if (outer) outer.vParts.push(el);
      open.push(el || { vParts: [] });
    } else {
      open.pop();
    }
    c.remove();
  });
}

// The chunks of html: { html: the HTML with placeholders, chunks: their
// HTML, parts: the elements they become on the page, filled in by the morph }.
function chunkSet(html) {
  var split = splitChunks(html);
  return { html: split.html, chunks: split.chunks, parts: [] };
}

// An element remembers what it was drawn from: its whole HTML, the HTML
// around its chunks and the chunks' elements. When only chunks change the
// rest is then neither parsed nor compared.
function remember(el, html, set) {
  el.vChunk = html;
  el.vSkel = set.html;
  el.vParts = set.parts;
}

function partsInPlace(el) {
  var parts = el.vParts;
  if (!parts) return false;
  for (var i = 0; i < parts.length; i++) if (!parts[i] || !parts[i].parentNode || !el.contains(parts[i])) return false;
  return true;
}

// When el was drawn from the same HTML around its chunks, brings just the
// chunks up to date; false when the rest differs.
function morphOnlyChunks(el, set) {
  if (el.vSkel !== set.html || !partsInPlace(el)) return false;
  morphParts(el, set);
  return true;
}

function morphParts(el, set) {
  el.vParts.forEach(function (part, i) {
    el.vParts[i] = morphChunk(part.parentNode, part, set.chunks[i]);
  });
}

function morphHtml(host, html) {
  var set = chunkSet(html);
  if (morphOnlyChunks(host, set)) return;
  morphChildren(host, parseHtml(set.html), set);
  host.vSkel = set.html;
  host.vParts = set.parts;
}

// Brings element el up to html, which holds one element; returns the
// element now in its place.
function morphElement(el, html) {
  var set = chunkSet(html), b = parseHtml(set.html).firstElementChild;
  if (b && morphSameKind(el, b)) { morphNode(el, b, set); return el; }
  b = b ? fillChunks(b, set) : document.createElement('span');
  el.parentNode.replaceChild(b, el);
  return b;
}

function morphKey(node) {
  return node.nodeType === 1 ? node.getAttribute('data-key') : null;
}

// The same kind of node: the same node type, tag, id and key.
function morphSameKind(a, b) {
  if (a.nodeType !== b.nodeType) return false;
  if (a.nodeType !== 1) return true;
  return a.tagName === b.tagName && a.id === b.id && morphKey(a) === morphKey(b);
}

function chunkIndex(node) {
  return node.nodeType === 1 && node.tagName === 'TEMPLATE' ? node.getAttribute('data-ck') : null;
}

// The element of chunk html, its own chunks in place, ready to be put in.
function chunkElement(html) {
  var set = chunkSet(html), el = parseHtml(set.html).firstElementChild || document.createElement('span');
  el = fillChunks(el, set);
  remember(el, html, set);
  return el;
}

// Puts the chunks' elements in place of their placeholders in el (or
// instead of el, when el is one).
function fillChunks(el, set) {
  if (!set.chunks.length) return el;
  var i = chunkIndex(el);
  if (i !== null) return (set.parts[i] = chunkElement(set.chunks[i]));
  $$('template[data-ck]', el).forEach(function (t) {
    var k = +t.getAttribute('data-ck');
    t.parentNode.replaceChild(set.parts[k] = chunkElement(set.chunks[k]), t);
  });
  return el;
}

function morphChildren(into, from, set) {
  var a = into.firstChild, b = from.firstChild, next;
  while (b) {
    next = b.nextSibling;
    var ck = set.chunks.length ? chunkIndex(b) : null;
    if (ck !== null) {
      a = (set.parts[ck] = morphChunk(into, a, set.chunks[ck])).nextSibling;
      b = next;
      continue;
    }
    var key = morphKey(b), match = a;
    // A keyed element is looked for among the following siblings (a row
    // removed or moved); a miss inserts the new one.
    if (key !== null && a && !morphSameKind(a, b)) {
      match = a.nextSibling;
      while (match && !(match.nodeType === 1 && morphKey(match) === key)) match = match.nextSibling;
      if (match && !morphSameKind(match, b)) match = null;
      if (match) into.insertBefore(match, a);
    }
    if (match && morphSameKind(match, b)) {
      morphNode(match, b, set);
      a = match.nextSibling;
    } else if (a && key === null && morphKey(a) === null) {
      b = fillChunks(b, set);
      into.replaceChild(b, a);
      a = b.nextSibling;
    } else {
      into.insertBefore(fillChunks(b, set), a);
    }
    b = next;
  }
  while (a) { next = a.nextSibling; into.removeChild(a); a = next; }
}

// Brings node a up to chunk html, or puts the chunk's element in its place;
// returns the element now there.
function morphChunk(into, a, html) {
  if (a && a.vChunk === html) return a;
  var set = chunkSet(html);
  if (a && (morphOnlyChunks(a, set) || morphStartTags(a, set))) {
    a.vChunk = html;
    return a;
  }
  var el = parseHtml(set.html).firstElementChild;
  if (el && a && morphSameKind(a, el)) {
    morphNode(a, el, set);
    remember(a, html, set);
    return a;
  }
  var fresh = el ? fillChunks(el, set) : document.createElement('span');
  remember(fresh, html, set);
  if (a && a.nodeType === 1 && morphKey(a) === null) into.replaceChild(fresh, a);
  else into.insertBefore(fresh, a);
  return fresh;
}

// A chunk whose HTML around its own chunks differs from what it was drawn
// from only inside start tags (a cell's class, a title) is brought up to date
// without parsing that HTML: its start tags are the element and its
// descendants in document order, each chunk inside standing for one element.
// Anything else (a text, a tag added or removed, a control, an element a
// script has changed) returns false, with nothing changed, and the chunk is
// parsed and compared as usual.
function morphStartTags(el, set) {
  if (typeof el.vSkel !== 'string' || !partsInPlace(el) || el.vParts.length !== set.chunks.length) return false;
  var before = el.vSkel.split('<'), after = set.html.split('<');
  if (before.length !== after.length || before[0] !== after[0]) return false;
  var changes = [], tagNo = -1, i;
  for (i = 1; i < after.length; i++) {
    var s = after[i], first = s.charCodeAt(0), start = first !== 47 && first !== 33; // not "/" or "!"
    if (start) tagNo++;
    if (s === before[i]) continue;
    var end = s.indexOf('>'), endWas = before[i].indexOf('>');
    if (!start || end < 0 || endWas < 0 || s.slice(end) !== before[i].slice(endWas)) return false;
    changes.push(tagNo, s.slice(0, end));
  }
  var all = [el];
  elementsOutsideParts(el, el.vParts, all);
  if (all.length !== tagNo + 1) return false;
  var writes = [];
  for (i = 0; i < changes.length; i += 2) {
    var target = all[changes[i]], tag = startTagParts(changes[i + 1]);
    if (!tag || !attributesFreeToWrite(target, tag)) return false;
    writes.push(target, tag.attrs);
  }
  for (i = 0; i < writes.length; i += 2) writeAttributes(writes[i], writes[i + 1]);
  el.vSkel = set.html;
  morphParts(el, set);
  return true;
}

// el's descendants in document order, a part counting as one element.
function elementsOutsideParts(el, parts, out) {
  for (var c = el.firstElementChild; c; c = c.nextElementSibling) {
    out.push(c);
    if (parts.indexOf(c) < 0) elementsOutsideParts(c, parts, out);
  }
}

var START_TAG_NAME = /^[a-z][a-z0-9-]*/;
var START_TAG_ATTR = /\s+([a-z][a-z0-9-]*)(?:="([^"]*)")?/y;
var KNOWN_ENTITY = /&(amp|lt|gt|quot|#39);/g;
var ENTITY_TEXT = { amp: '&', lt: '<', gt: '>', quot: '"', '#39': "'" };

// { name, attrs: [[name, value]] } of a start tag written the way esc()
// writes (lower-case names, double quotes, five entities); null otherwise.
function startTagParts(text) {
  var name = START_TAG_NAME.exec(text);
  if (!name) return null;
  var attrs = [], at = name[0].length, m;
  START_TAG_ATTR.lastIndex = at;
  while ((m = START_TAG_ATTR.exec(text))) {
    var value = m[2] === undefined ? '' : m[2];
    if (value.indexOf('&') >= 0) {
      if (value.replace(KNOWN_ENTITY, '').indexOf('&') >= 0) return null;
      value = value.replace(KNOWN_ENTITY, function (all, e) { return ENTITY_TEXT[e]; });
    }
    attrs.push([m[1], value]);
    at = START_TAG_ATTR.lastIndex;
  }
  if (!/^\s*\/?$/.test(text.slice(at))) return null;
  return { name: name[0], attrs: attrs };
}

// Whether writing these attributes is all a full comparison would do: the
// same kind of HTML element, not a control and not drawn by a script.
function attributesFreeToWrite(el, tag) {
  if (el.namespaceURI !== 'http://www.w3.org/1999/xhtml' || el.tagName.toLowerCase() !== tag.name) return false;
  if (/^(input|select|textarea|option)$/.test(tag.name) || el.hasAttribute('data-drawn')) return false;
  var id = '', key = null;
  tag.attrs.forEach(function (a) {
    if (a[0] === 'id') id = a[1];
    else if (a[0] === 'data-key') key = a[1];
  });
  return el.id === id && el.getAttribute('data-key') === key;
}

function writeAttributes(el, attrs) {
  var names = {}, i;
  for (i = 0; i < attrs.length; i++) {
    names[attrs[i][0]] = true;
    if (el.getAttribute(attrs[i][0]) !== attrs[i][1]) el.setAttribute(attrs[i][0], attrs[i][1]);
  }
  for (i = el.attributes.length - 1; i >= 0; i--) if (!names[el.attributes[i].name]) el.removeAttribute(el.attributes[i].name);
}

function morphNode(a, b, set) {
  if (a.nodeType !== 1) {
    if (a.nodeValue !== b.nodeValue) a.nodeValue = b.nodeValue;
    return;
  }
  a.vChunk = a.vSkel = undefined;
  if (isOpenList(a, b)) {
    morphAttributes(a, b, true);
    a.removeAttribute('data-lazy');
    a.value = b.value;
    return;
  }
  // Read before b's children move over to a.
  var state = controlState(b), drawn = b.hasAttribute('data-drawn');
  morphAttributes(a, b, drawn);
  if (!drawn || b.firstChild) morphChildren(a, b, set);
  if (state) setControlState(a, state);
}

// A select drawn with its chosen option only (data-lazy) gets its whole list
// when the user reaches for it; while it has the focus that list stays, and
// only the choice follows the new HTML.
function isOpenList(a, b) {
  return a.tagName === 'SELECT' && a === document.activeElement && a.hasAttribute('data-filled') && b.hasAttribute('data-lazy');
}

function morphAttributes(a, b, keepOthers) {
  var i, at, list = b.attributes;
  for (i = 0; i < list.length; i++) {
    at = list[i];
    if (a.getAttribute(at.name) !== at.value) a.setAttribute(at.name, at.value);
  }
  if (keepOthers) return;
  list = a.attributes;
  for (i = list.length - 1; i >= 0; i--) {
    at = list[i];
    if (!b.hasAttribute(at.name)) a.removeAttribute(at.name);
  }
}

// A control shows what the new HTML says: its value, choice or tick, which
// the attributes alone no longer set once the user has changed it.
function controlState(b) {
  var tag = b.tagName;
  if (tag === 'SELECT' || tag === 'TEXTAREA') return { value: b.value };
  if (tag !== 'INPUT' || b.type === 'file') return null;
  return b.type === 'checkbox' || b.type === 'radio' ? { checked: b.checked } : { value: b.value };
}

function setControlState(a, state) {
  if ('checked' in state) { if (a.checked !== state.checked) a.checked = state.checked; }
  else if (a.value !== state.value) a.value = state.value;
}

// Makes el's children the elements of a list of chunks (their HTML, one
// element each): for a long list whose HTML need not be put together and
// split again. el is marked data-drawn where its HTML is drawn.
function morphChunkList(el, list) {
  var a = el.firstChild, next;
  for (var i = 0; i < list.length; i++) a = morphChunk(el, a, list[i]).nextSibling;
  while (a) { next = a.nextSibling; el.removeChild(a); a = next; }
}

// What a script draws into an element (cables, lines): written only when it
// differs from what was written there last.
function drawInto(el, html) {
  if (el.vDrawn === html) return;
  el.innerHTML = html;
  el.vDrawn = html;
}

function forgetDrawnAround(ev) {
  for (var el = ev.target; el && el.nodeType === 1; el = el.parentNode) el.vChunk = el.vSkel = undefined;
}
document.addEventListener('input', forgetDrawnAround, true);
document.addEventListener('change', forgetDrawnAround, true);
