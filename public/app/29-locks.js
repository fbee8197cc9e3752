// ---- Locks of protected routes in the views ----
// A view marks each protected value with lockHtml(path). In the Protect mode
// the mark is a tick of its own, and a group's heading gets one for all its
// parameters (groupLockHtml).

function lockTitle() {
  var pr = protectionOf(), note = pr && pr.note ? ' – ' + pr.note : '';
  return tr(pr && pr.showLock ? 'prot.showLockOn' : 'prot.lock') + note;
}

// The lock alone, never a tick (inside buttons, on the patch sheet).
function lockMarkHtml(path) {
  return lockedHere(path) ? ' ' + lockSpanHtml() : '';
}

function lockSpanHtml() {
  return '<span class="lock" role="img" title="' + esc(lockTitle()) + '" aria-label="' + esc(tr('prot.lock')) + '">' + lockIcon() + '</span>';
}

function lockHtml(path) {
  var d = protectDraftHere(), on = lockedHere(path);
  if (d) {
    return '<button type="button" class="lock-tick' + (on ? ' on' : '') + '" data-act="protectTick" data-lock="' + esc(path) +
      '" aria-pressed="' + on + '"' + (d.showLock ? ' disabled' : '') + ' title="' + esc(tr('prot.tickOne')) + '">' + lockIcon(!on) + '</button>';
  }
  return lockMarkHtml(path);
}

// The Protect mode's tick of a whole group (several paths), else nothing.
function groupLockHtml(paths) {
  var d = protectDraftHere();
  if (!d || !paths.length) return '';
  var all = paths.every(lockedHere);
  return ' <button type="button" class="btn small lock-group' + (all ? ' on' : '') + '" data-act="protectTick" data-lock="' + esc(paths.join(' ')) +
    '" aria-pressed="' + all + '"' + (d.showLock ? ' disabled' : '') + '>' + lockIcon(!all) + ' ' + esc(tr(all ? 'prot.groupOff' : 'prot.groupOn')) + '</button>';
}
