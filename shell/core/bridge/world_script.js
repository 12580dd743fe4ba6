// Runs at document start in the top frame, in the bridge world, where the native side delivers
// events: it leaves the mark that the delivery function looks for, and hands each event on to the
// page-world script as a DOM event whose detail is the event's JSON text.
//
// __VORN_ORIGINS__ (the bridge's origins) is replaced by JSON data when the script is embedded;
// these leading comment lines are left out of it.
(function () {
  'use strict';
  const origins = __VORN_ORIGINS__;
  const here = location.protocol + '//' + location.host;
  if (window !== window.top || origins.indexOf(here) < 0) return;

  // The mark through which the native side delivers events: it exists in this world only, and
  // only in documents of the bridge's origins.
  Object.defineProperty(window, '__vornDeliverEvent', {
    value: function (message) {
      window.dispatchEvent(new CustomEvent('vorn-bridge:event', { detail: message }));
    },
    writable: false, enumerable: false, configurable: false
  });
})();
