// ---- Patch sheet: CSV files and printing ----

// One CSV field (RFC 4180): quoted when it holds a comma, a quote or a line
// break. A text a spreadsheet would take for a formula (leading =, +, -, @,
// tab or carriage return) gets a leading apostrophe and is quoted, so that
// it stays text.
function csvField(value) {
  var s = value === undefined || value === null ? '' : String(value);
  var formula = /^[=+\-@\t\r]/.test(s);
  if (formula) s = "'" + s;
  return formula || /[",\r\n]/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s;
}

// A table as CSV text: a byte-order mark (spreadsheets then read UTF-8), the
// heading row in the page's language, one record per row, CRLF line ends.
function sheetCsv(name, rows) {
  var cols = SHEET_TABLES[name];
  var lines = [cols.map(function (c) { return tr(c.head); })].concat(rows.map(function (r) { return rowTexts(cols, r); }));
  return '\uFEFF' + lines.map(function (l) { return l.map(csvField).join(','); }).join('\r\n') + '\r\n';
}

function sheetCsvFileName(m, name) {
  return fileSafeName(mixerName(m)) + '-' + name + '.csv';
}

function downloadSheetCsv(name) {
  var m = curMixer();
  // A console without values has no lists to give.
  if (!m || neverRead(m)) return;
  var rows = sheetModel(m.id, S.sheetPending)[name];
  downloadBlob(sheetCsvFileName(m, name), new Blob([sheetCsv(name, rows)], { type: 'text/csv;charset=utf-8' }));
}

['inputs', 'outputs', 'stage'].forEach(function (name) {
  action('csv-' + name, function () { downloadSheetCsv(name); });
});

// ---- Printing ----
// The view prints itself through the style sheet's print rules. "Print all
// consoles" puts a sheet of every console into #sheetPrint, which the print
// rules show in place of the main area while body has the class print-all.

function endPrintAll() {
  document.body.classList.remove('print-all');
  var host = document.getElementById('sheetPrint');
  if (host) host.remove();
}

function printAllSheets() {
  endPrintAll();
  var host = document.createElement('div');
  host.id = 'sheetPrint';
  replaceHtml(host, S.mixers.map(function (m) { return sheetConsoleHtml(m, S.sheetPending, false); }).join(''));
  document.body.appendChild(host);
  document.body.classList.add('print-all');
  window.print();
}

action('print', function () { endPrintAll(); window.print(); });
action('print-all', printAllSheets);
window.addEventListener('afterprint', endPrintAll);
