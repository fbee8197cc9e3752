// ---- Presets view: the save form; what was typed and ticked is a draft in the store ----

// The draft of the form for mixer m: the stored one, or a fresh one (this
// mixer ticked, every section but the configuration).
function presetDraftFor(m) {
  var d = S.presetDraft;
  if (d && d.mixerId === m.id) return d;
  var secs = (S.schema && S.schema.sections) || {};
  return { mixerId: m.id, name: '', note: '', mix: [m.id], sec: Object.keys(secs).filter(function (k) { return k !== 'config'; }) };
}

// The form's fields changed: the draft takes them.
function presetDraftEdited(form) {
  var m = curMixer();
  if (!m) return;
  var ticked = function (name) {
    return $$('input[name="' + name + '"]', form).filter(function (c) { return c.checked; }).map(function (c) { return c.value; });
  };
  update({ type: 'presetDraft', draft: Object.assign({}, presetDraftFor(m), {
    name: form.elements.name.value, note: form.elements.note.value, mix: ticked('mix'), sec: ticked('sec')
  }) });
}

function presetSaveHtml(m) {
  var h = '<section class="panel preset-save admin-only"><h2>' + tx('preset.saveTitle') + '</h2>';
  if (!m) return h + '<p class="hint">' + tx('preset.addMixerFirst') + '</p></section>';
  var draft = presetDraftFor(m);
  h += '<form id="presetForm" class="preset-form" autocomplete="off">';
  h += '<div class="preset-fields">';
  h += '<label class="preset-field"><span>' + tx('common.name') + '</span><input name="name" required maxlength="100" placeholder="' +
    esc(tr('preset.namePh')) + '" value="' + esc(draft.name) + '"></label>';
  h += '<label class="preset-field"><span>' + tx('preset.note') + '</span><input name="note" maxlength="500" value="' +
    esc(draft.note) + '"></label>';
  h += '<button class="btn primary" type="submit">' + tx('preset.save') + '</button></div>';
  h += '<div class="preset-ticks"><span class="preset-ticks-head">' + tx('preset.mixers') + ':</span>';
  (S.mixers || []).forEach(function (x) {
    h += '<label class="preset-tick"><input type="checkbox" name="mix" value="' + esc(x.id) + '"' + (draft.mix.indexOf(x.id) >= 0 ? ' checked' : '') + '> ' +
      esc(mixerName(x)) + ' <small class="muted">' + esc(x.ip) + (x.online ? '' : ' – offline') + '</small></label>';
  });
  h += '</div><div class="preset-ticks"><span class="preset-ticks-head">' + tx('preset.sections') + ':</span>';
  var secs = (S.schema && S.schema.sections) || {};
  Object.keys(secs).forEach(function (k) {
    h += '<label class="preset-tick"' + (k === 'config' ? ' title="' + esc(tr('preset.configTitle')) + '"' : '') + '><input type="checkbox" name="sec" value="' +
      esc(k) + '"' + (draft.sec.indexOf(k) >= 0 ? ' checked' : '') + '> ' + esc(lbl(secs[k])) + '</label>';
  });
  h += '</div>';
  var pend = Object.keys(pendingOf(m.id)).length;
  if (pend) h += '<p class="preset-pendwarn">' + tx('preset.pendWarn', { n: pend }) + '</p>';
  return h + '</form></section>';
}

async function presetSave(form) {
  var m = curMixer();
  if (!m) return;
  presetDraftEdited(form);
  var draft = presetDraftFor(m);
  if (!draft.mix.length) { toast(tr('preset.selectMixer'), 'err'); return; }
  var btn = form.querySelector('button[type="submit"]');
  if (btn) btn.disabled = true;
  try {
    await api('POST', '/api/presets', {
      name: draft.name.trim(), note: draft.note.trim(), mixerIds: draft.mix, sections: draft.sec
    });
    toast(draft.mix.length > 1 ? tr('preset.savedMulti', { x: tr('preset.nMixers', { n: draft.mix.length }) }) : tr('preset.savedOk'), 'ok');
    // The ticks stay for the next preset; the name and note are emptied.
    var now = S.presetDraft || draft;
    update({ type: 'presetDraft', draft: Object.assign({}, now, { name: '', note: '' }), redraw: true });
  } catch (e) {
    toast(e.message, 'err');
  } finally {
    var b = document.querySelector('#presetForm button[type="submit"]');
    if (b) b.disabled = false;
  }
}

action('presetSave', { on: 'submit', sel: '#presetForm', run: function (form) { presetSave(form); } });
// What is typed and ticked is kept as the form's draft.
action('presetTyped', { on: 'input', sel: '#presetForm', run: function (form) { presetDraftEdited(form); } });
action('presetTicked', { on: 'change', sel: '#presetForm', run: function (form) { presetDraftEdited(form); } });
