'use strict';
// The login page: logging in, the first set-up from this computer, and
// recovery with the recovery code. Texts are kept as keys and rendered again
// on every language switch, so a switch never loses the step the user is in.
// Served as /login.js after public/shared/ (request, copyText).
(function () {
  var MASK = '••••-••••-••••-••••-••••';
  var st = {
    mode: 'login',          // login | setup | recover
    recoveryCode: '',
    subKey: 'login.subtitle',
    error: null,            // null, a key, or an API error body
    forgotVisible: false,
    masked: true,
    waitUntil: 0            // while the server refuses attempts: when it will take them again
  };

  function $(id) { return document.getElementById(id); }
  var form = $('f');

  function render() {
    $('sub').textContent = I18N.t(st.subKey);
    $('pwLabel').textContent = I18N.t(st.mode === 'recover' ? 'pw.new' : 'pw.password');
    $('submit').textContent = I18N.t(st.mode === 'setup' ? 'login.submitSetup' :
      st.mode === 'recover' ? 'login.submitRecover' : 'login.submitLogin');
    var forgot = $('forgot');
    forgot.hidden = !st.forgotVisible;
    forgot.textContent = I18N.t(st.mode === 'recover' ? 'login.backToLogin' : 'login.forgot');
    $('rc2Toggle').textContent = I18N.t(st.masked ? 'login.show' : 'login.hide');
    var err = $('err');
    var left = waitLeft();
    if (left > 0) {
      err.textContent = I18N.t('err.too_many_attempts', { s: left });
      err.hidden = false;
    } else if (!st.error) {
      err.hidden = true;
      err.textContent = '';
    } else {
      err.textContent = typeof st.error === 'string' ? I18N.t(st.error) : (I18N.apiError(st.error) || I18N.t('login.error'));
      err.hidden = false;
    }
  }

  function showError(e) { st.error = e; render(); }

  // Seconds until the server takes attempts again, 0 when it does.
  function waitLeft() {
    return st.waitUntil ? Math.max(0, Math.ceil((st.waitUntil - Date.now()) / 1000)) : 0;
  }

  // After too many attempts the message counts down and the button stays
  // disabled until the wait is over, so nobody keeps pressing it in vain.
  var waitTimer = null;
  function startWait(seconds) {
    st.waitUntil = Date.now() + seconds * 1000;
    $('submit').disabled = true;
    clearInterval(waitTimer);
    waitTimer = setInterval(function () {
      if (waitLeft() > 0) { render(); return; }
      clearInterval(waitTimer);
      st.waitUntil = 0;
      st.error = null;
      $('submit').disabled = busy;
      render();
    }, 250);
    render();
  }

  function setMode(mode) {
    st.mode = mode;
    st.error = null;
    var twice = mode === 'setup' || mode === 'recover';
    $('repeatRow').hidden = !twice;
    $('repeat').required = twice;
    $('password').autocomplete = twice ? 'new-password' : 'current-password';
    $('codeRow').hidden = mode !== 'recover';
    $('code').required = mode === 'recover';
    if (mode !== 'setup') st.forgotVisible = true;
    if (mode === 'recover') {
      st.subKey = 'login.recoverHint';
      render();
      $('code').focus();
    } else if (mode === 'login') {
      st.subKey = 'login.subtitle';
      render();
      $('password').focus();
    } else {
      render();
    }
  }

  var busy = false;
  function submit(ev) {
    ev.preventDefault();
    if (busy || waitLeft() > 0) return;
    st.error = null;
    render();
    var password = $('password').value;
    if ((st.mode === 'setup' || st.mode === 'recover') && password !== $('repeat').value) {
      showError('pw.mismatch');
      $('repeat').select();
      return;
    }
    var url = st.mode === 'setup' ? '/api/setup' : st.mode === 'recover' ? '/api/recover' : '/api/login';
    var body = { password: password };
    if (st.mode === 'recover') body.code = $('code').value;
    busy = true;
    $('submit').disabled = true;
    request('POST', url, body).then(function (r) {
      if (r.ok) {
        if (typeof r.data.recoveryCode === 'string' && r.data.recoveryCode) showRecovery(r.data.recoveryCode);
        else location.href = '/';
        return;
      }
      showError(r.data.code || r.data.error ? r.data : 'login.error');
      var wait = r.status === 429 && r.data.params ? Number(r.data.params.s) : 0;
      if (wait > 0) startWait(wait);
      var field = st.mode === 'recover' && r.status === 401 ? $('code') : $('password');
      field.focus();
      field.select();
    }, function () {
      showError('login.error');
    }).then(function () {
      busy = false;
      $('submit').disabled = waitLeft() > 0;
    });
  }

  // ---- Recovery code dialog ----

  function leaveWarning(ev) {
    ev.preventDefault();
    ev.returnValue = '';
    return '';
  }

  function showStep(n) {
    $('rc1').hidden = n !== 1;
    $('rc2').hidden = n !== 2;
    if (n === 2) {
      st.masked = true;
      $('rc2Code').textContent = MASK;
      render();
      $('rc2Done').focus();
    } else if (n === 1) {
      $('rc1Ack').focus();
    }
  }

  function showRecovery(code) {
    st.recoveryCode = code;
    form.hidden = true;
    $('rc1Code').textContent = code;
    $('rc2Code').textContent = MASK;
    $('rc1Ack').checked = false;
    $('rc1Next').disabled = true;
    window.addEventListener('beforeunload', leaveWarning);
    showStep(1);
  }

  function copyCode(btn) {
    copyText(st.recoveryCode).then(function (ok) {
      btn.textContent = I18N.t(ok ? 'login.copied' : 'login.copyFail');
      setTimeout(function () { btn.textContent = I18N.t('login.copy'); }, 1800);
    });
  }

  // ---- Start ----

  I18N.mountSwitcher($('langSwitch'));
  document.addEventListener('langchange', render);
  I18N.apply();
  render();
  $('password').focus();

  form.addEventListener('submit', submit);
  $('forgot').addEventListener('click', function () { setMode(st.mode === 'recover' ? 'login' : 'recover'); });
  $('rc1Ack').addEventListener('change', function () { $('rc1Next').disabled = !this.checked; });
  $('rc1Next').addEventListener('click', function () { showStep(2); });
  $('rc2Back').addEventListener('click', function () { showStep(1); });
  $('rc2Toggle').addEventListener('click', function () {
    st.masked = !st.masked;
    $('rc2Code').textContent = st.masked ? MASK : st.recoveryCode;
    render();
  });
  $('rc2Done').addEventListener('click', function () {
    window.removeEventListener('beforeunload', leaveWarning);
    st.recoveryCode = '';
    location.href = '/';
  });
  Array.prototype.forEach.call(document.querySelectorAll('[data-copy]'), function (btn) {
    btn.addEventListener('click', function () { copyCode(btn); });
  });

  request('GET', '/api/setup').then(function (r) {
    var info = r.data;
    if (!r.ok) return;
    var urls = Array.isArray(info.urls) ? info.urls : [];
    if (urls.length) {
      var list = $('urlList');
      list.innerHTML = '';
      urls.forEach(function (u) {
        var li = document.createElement('li');
        li.textContent = String(u);
        list.appendChild(li);
      });
      $('urls').hidden = false;
    }
    if (info.configured) {
      st.forgotVisible = true;
      render();
    } else if (!info.local) {
      st.subKey = 'login.notSetRemote';
      Array.prototype.forEach.call(form.querySelectorAll('input, button'), function (el) { el.disabled = true; });
      render();
    } else {
      setMode('setup');
      st.subKey = 'login.firstRun';
      render();
      $('password').focus();
    }
  }).catch(function () { /* server unreachable: stay in login mode */ });
})();
