/*
 * The outcome of a write to the device, made visible: a refused write (false, null, an error
 * reply) shows a notice naming what did not reach the device, and the page then reads back
 * what the device holds so that it never shows a refused value as applied.
 *
 * API: WriteOutcome.attach(ctx) adds to a page context
 *        ctx.sent(what, readBack) -> a reply callback: logs the reply; when it is refused it
 *                                    shows the translation of the language key what and calls
 *                                    readBack() (optional)
 *        ctx.readBackDevice(done) -> the device's record read anew from the program (the one
 *                                    it last read from the device); the page hears it as a
 *                                    device change; done(info or null) after that
 * Pure rule (also under node): refused(reply) -> true unless the reply is exactly true.
 */
(function (root, factory) {
  'use strict';
  var api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.WriteOutcome = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  function refused(reply) { return reply !== true; }

  function attach(ctx) {
    var App = ctx.App;
    ctx.readBackDevice = function (done) {
      App.refreshDevice(ctx.key, function (info) {
        if (typeof done === 'function' && ctx.alive()) done(info);
      });
    };
    ctx.sent = function (what, readBack) {
      var log = ctx.log(what);
      return function (reply) {
        log(reply);
        if (!refused(reply)) return;
        App.notice('error', ctx.lang(what));
        if (typeof readBack === 'function') readBack(reply);
      };
    };
    return ctx;
  }

  return { attach: attach, refused: refused };
});
