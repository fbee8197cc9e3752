// ---- A demo console of a chosen model, from the add dialog ----

function demoModelsHtml() {
  return '<section class="demo-models" id="demoModels"><form id="demoForm" class="find-form" autocomplete="off">' +
    '<label class="field"><span>' + tx('demo.model') + '</span><select name="model">' +
    S.models.map(function (x) { return '<option value="' + esc(x.model) + '">' + esc(x.name) + '</option>'; }).join('') +
    '</select></label><button type="submit" class="btn">' + tx('demo.start') + '</button></form></section>';
}

HOOKS.addOpened.push(function () {
  var after = $('#findBox') || $('#addForm');
  if (after && S.models.length) after.insertAdjacentHTML('afterend', demoModelsHtml());
});

action('demoModel', { on: 'submit', sel: '#demoForm', run: function (form) {
  var btn = form.querySelector('button');
  btn.disabled = true;
  api('POST', '/api/demo', { model: form.elements.model.value }).then(function (m) {
    closeModal();
    showMixer(m);
    toast(tr('demo.added', { x: m.label }), 'ok');
  }, function (e) {
    btn.disabled = false;
    toast(e.message, 'err');
  });
} });
