// Runs at document start in every frame of the application origin, in the bridge world: a page
// of the application origin framed by any page of another origin than the allowed ones (at any
// level) stops loading before any of its scripts runs.
//
// __VORN_ORIGINS__ (the window's origins) is replaced by JSON data when the script is embedded;
// these leading comment lines are left out of it.
(function () {
  'use strict';
  if (window === window.top) return;
  const allowed = __VORN_ORIGINS__;
  const ancestors = location.ancestorOrigins;
  let framedByWindowPages = !!ancestors && ancestors.length > 0;
  for (let i = 0; framedByWindowPages && i < ancestors.length; i++) {
    if (allowed.indexOf(ancestors[i]) < 0) framedByWindowPages = false;
  }
  if (framedByWindowPages) return;
  window.stop();
  if (document.documentElement) document.documentElement.replaceChildren();
})();
