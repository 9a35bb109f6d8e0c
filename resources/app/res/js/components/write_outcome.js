/*
 * The outcome of a write to the device, made visible: a refused write (false, null, an error
 * reply) shows a notice naming what did not reach the device, and the page then reads back
 * what the device holds so that it never shows a refused value as applied.
 *
 * API: WriteOutcome.attach(ctx) adds to a page context
 *        ctx.sent(what, readBack) -> a reply callback: logs the reply; when it is refused it
 *                                    shows the translation of the language key what and calls
 *                                    readBack() (optional)
 *        ctx.readBackDevice(done) -> the device's state shown anew as a device change; done(info
 *                                    or null) after that. A wired device's record is read anew
 *                                    from the program (which reads the device after each write it
 *                                    takes); a device behind a receiver gets the state the page
 *                                    last saw it hold (the program does not read it back after
 *                                    a write, so its record may be older than the device)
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

  function copy(v) { return v == null ? null : JSON.parse(JSON.stringify(v)); }

  function attach(ctx) {
    var App = ctx.App;
    // What the device is known to hold: its state when the page was built or last reported,
    // and every write it took since.
    var held = copy(ctx.info());
    ctx.on('deviceChanged', function (info) { held = copy(info); });
    ctx.readBackDevice = function (done) {
      var finish = function (info) { if (typeof done === 'function' && ctx.alive()) done(info); };
      var d = ctx.device();
      if (d && d.RFDevice) {
        if (held) App.showDeviceState(ctx.key, copy(held));
        finish(held);
        return;
      }
      App.refreshDevice(ctx.key, finish);
    };
    ctx.sent = function (what, readBack) {
      var log = ctx.log(what);
      return function (reply) {
        log(reply);
        if (!refused(reply)) { held = copy(ctx.info()); return; }
        App.notice('error', ctx.lang(what));
        if (typeof readBack === 'function') readBack(reply);
      };
    };
    return ctx;
  }

  return { attach: attach, refused: refused };
});
