'use strict';
// The panel's script. The browser loads it as one /app.js: the files of
// public/app/ joined in name order, nothing rewritten. Each area of the panel
// has a file of its own and plugs into the shell through the tables below.

// View name → { render(m): the view's HTML for `main` (m: the current mixer),
//   after(): optional, runs in the animation frame after the HTML is in place,
//   resize(): optional, runs when the window is resized }.
var VIEWS = {};
// data-act name → function (element, event).
var ACTS = {};
// Click handlers of the areas: { step, fn(event) → true when it took the click }.
// The shell's document click dispatch runs them at their step among its own
// (1 option picker, 3 slot editor, 4 User In/Out block buttons, 8 routing views
// and Connections view, 10 presets).
var CLICKS = [];
// change and submit handlers of the areas: fn(event) → true when it took the event.
var CHANGES = [];
var SUBMITS = [];
// Further hooks the shell calls: resize and langchange (no arguments).
var HOOKS = { resize: [], langchange: [] };
