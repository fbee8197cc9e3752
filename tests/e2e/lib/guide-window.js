'use strict';
// The window size of the guide's pictures: small enough for a page of text,
// wide enough for the panel's desktop layout.
module.exports = {
  WINDOW: { width: 1100, height: 700 },
  TABLET: { width: 1024, height: 768 },
  PHONE: { width: 390, height: 760 },
};
