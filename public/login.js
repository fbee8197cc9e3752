'use strict';
// The login page's script.
