// ---- Dialogs: one modal at a time, confirmation and one-line prompts ----

// Opens the modal with the given HTML. wide: true for the wide variant, or a
// class name ('xl', 'pw-modal'). Returns the modal body element.
// The control that had the focus before a dialog opened gets it back when
// the dialog closes, so keyboard users keep their place.
var modalOpener = null;

function openModal(html, wide) {
  if (S.userModal) update({ type: 'editor', editor: null });
  var body = $('#modalBody');
  if ($('#modal').hidden) {
    var had = document.activeElement;
    modalOpener = had && had !== document.body && !body.contains(had) ? had : null;
  }
  body.className = 'modal' + (wide === true ? ' wide' : (typeof wide === 'string' && wide ? ' ' + wide : ''));
  body.innerHTML = html;
  $('#modal').hidden = false;
  setTimeout(function () {
    var first = $('input:not([type=checkbox]):not([type=hidden]), select', body);
    if (first && !$('#modal').hidden) first.focus();
  }, 30);
  return body;
}

function closeModal() {
  var back = $('#modal');
  if (!back) return;
  if (S.userModal) update({ type: 'editor', editor: null });
  back.hidden = true;
  $('#modalBody').innerHTML = '';
  var opener = modalOpener;
  modalOpener = null;
  if (opener && opener.isConnected) opener.focus({ preventScroll: true });
}

// Closes the modal as the user does (Cancel, backdrop, Escape): open dialogs
// waiting for an answer learn of it through the close-modal event.
function dismissModal() {
  var back = $('#modal');
  if (!back || back.hidden) return;
  closeModal();
  back.dispatchEvent(new CustomEvent('close-modal'));
}

function onModalClosed(fn) {
  var back = $('#modal');
  back.addEventListener('close-modal', fn, { once: true });
  return function () { back.removeEventListener('close-modal', fn); };
}

// Asks a yes/no question; title and text are plain text. Resolves true on OK.
function confirmModal(title, text, okLabel, danger) {
  return new Promise(function (resolve) {
    var body = openModal('<h2>' + esc(title) + '</h2><p class="confirm-text">' + esc(text) + '</p>' +
      '<div class="actions"><button type="button" class="btn" data-close>' + tx('common.cancel') + '</button>' +
      '<button type="button" class="btn ' + (danger ? 'danger-fill' : 'primary') + '" data-confirm-ok>' +
      esc(okLabel || 'OK') + '</button></div>');
    var off = onModalClosed(function () { resolve(false); });
    var ok = $('[data-confirm-ok]', body);
    ok.addEventListener('click', function () { off(); closeModal(); resolve(true); });
    setTimeout(function () { if (document.activeElement === document.body) ok.focus(); }, 40);
  });
}

// Asks for one line of text (at most 100 characters). Resolves the trimmed
// text on Save, or undefined when the dialog is closed.
function promptModal(title, label, value) {
  return new Promise(function (resolve) {
    var body = openModal('<h2>' + esc(title) + '</h2><form class="prompt-form">' +
      '<label class="field"><span>' + esc(label) + '</span><input name="value" required maxlength="100" autocomplete="off" value="' + esc(value) + '"></label>' +
      '<div class="actions"><button type="button" class="btn" data-close>' + tx('common.cancel') + '</button>' +
      '<button type="submit" class="btn primary">' + tx('common.save') + '</button></div></form>');
    var off = onModalClosed(function () { resolve(undefined); });
    $('form', body).addEventListener('submit', function (ev) {
      ev.preventDefault();
      ev.stopPropagation();
      var text = ev.target.elements.value.value.trim();
      off();
      closeModal();
      resolve(text);
    });
  });
}
