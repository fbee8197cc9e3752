// ---- The sockets a console has ----
// A mixer's `io` counts its local inputs, local XLR outputs and aux jacks and
// says whether it has the P16 and AES/EBU outputs. The routing values are the
// same on every model; only the jacks behind them differ. A console without
// figures counts as the full-size desk.

var FULL_DESK_IO = { localIn: 32, localOut: 16, auxIn: 6, auxOut: 6, p16: true, aes: true, known: false };

function mixerIo(m) {
  return (m && m.io) || FULL_DESK_IO;
}

// Whether jack n (from 1) of a kind exists: 'AN' local input, 'XLR' local
// output, 'AuxIn' and 'AUX' aux input and output, 'P16', 'AES'; the AES50
// and card channels are on every model.
function hasSocket(io, kind, n) {
  if (kind === 'AN') return n <= io.localIn;
  if (kind === 'XLR') return n <= io.localOut;
  if (kind === 'AuxIn') return n <= io.auxIn;
  if (kind === 'AUX') return n <= io.auxOut;
  if (kind === 'P16') return !!io.p16;
  if (kind === 'AES') return !!io.aes;
  return true;
}

// The jack kind and first number of a local XLR output block ("XLR Out 9-12"
// → 9), or null for the other output blocks.
function xlrBlockStart(p) {
  var m = /^\/config\/routing\/OUT\/(\d+)-\d+$/.exec(p.path);
  return m ? +m[1] : null;
}

// Whether an output block parameter leads to at least one jack of the console.
function outBlockExists(io, p) {
  var first = xlrBlockStart(p);
  return first === null || hasSocket(io, 'XLR', first);
}

// Whether an output signal (/outputs/<kind>/<n>/src) has a jack of its own on
// the console; Out 1-16 and the recorder are signals that blocks route.
function outSignalExists(io, path) {
  var m = /^\/outputs\/(aux|p16|aes)\/(\d+)\//.exec(path);
  if (!m) return true;
  return hasSocket(io, { aux: 'AUX', p16: 'P16', aes: 'AES' }[m[1]], +m[2]);
}

// Whether a value list's option reaches only jacks the console lacks: a block
// of local inputs past its count ("AN17-24" on a 16-input desk) or the local
// aux inputs of a desk without them.
function optionAbsent(io, enumName, label) {
  var m = /^(AN|AuxIn)(\d+)/.exec(label || '');
  if (m) return !hasSocket(io, m[1], +m[2]);
  if (enumName === 'IN_AUX' && /^AUX/.test(label || '')) return !hasSocket(io, 'AuxIn', 1);
  return false;
}

// The options of a list that the console lacks the jacks of: { index: true }.
function absentOptions(io, enumName) {
  var out = {};
  enumOf(enumName).forEach(function (label, i) { if (optionAbsent(io, enumName, label)) out[i] = true; });
  return out;
}

// Whether a routing parameter's own jacks are missing (an XLR output block
// past the console's count).
function paramAbsent(io, p) {
  return p.section === 'outblocks' ? !outBlockExists(io, p) : p.section === 'outputs' && !outSignalExists(io, p.path);
}

// The display name of a console's model ("X32 Rack"), from the model table.
function modelName(m) {
  return modelNameOf(m && m.info && m.info.model) || 'X32';
}

// The display name of a model code ("X32RACK" → "X32 Rack"), the code itself
// when the table lacks it.
function modelNameOf(code) {
  var hit = S.models.filter(function (x) { return x.model === code; })[0];
  return hit ? hit.name : code;
}

// "no sockets on X32 Rack", for the title and the note of an absent part.
function absentText(m) {
  return tr('io.absent', { model: modelName(m) });
}

// The note above a routing view of a console whose model is not known.
function unknownModelHtml(m) {
  return mixerIo(m).known ? '' : '<p class="hint io-unknown">' + esc(tr('io.unknown')) + '</p>';
}

function loadModels() {
  api('GET', '/api/models').then(function (list) {
    update({ type: 'models', list: list });
  }).catch(function () { /* the models' names fall back to their codes */ });
}

// Changes { path: value } that route a channel from, or send a signal to,
// jacks the console lacks: [{ path, text }].
function absentChanges(m, changes) {
  var io = mixerIo(m), out = [];
  Object.keys(changes || {}).forEach(function (path) {
    var p = paramOf(path), label = p && p.enum ? enumOf(p.enum)[changes[path]] : undefined;
    if (label === undefined) return;
    var gone = optionAbsent(io, p.enum, label) || (paramAbsent(io, p) && label !== 'OFF');
    if (gone) out.push({ path: path, text: (p.label || path) + ' ← ' + label });
  });
  return out;
}

// The review dialog's warning about such changes ('' when there are none).
function absentWarningHtml(m, changes) {
  var list = absentChanges(m, changes);
  if (!list.length) return '';
  return '<div class="io-warn bad-t"><p>⚠ ' + esc(tr('review.absent', { model: modelName(m) })) + '</p><ul>' +
    list.map(function (c) { return '<li data-path="' + esc(c.path) + '">' + esc(c.text) + '</li>'; }).join('') + '</ul></div>';
}
