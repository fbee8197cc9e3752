'use strict';
// The panel's script.
