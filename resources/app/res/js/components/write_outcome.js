/*
 * The outcome of a write to the device, made visible: a refused write (false, null, an error
 * reply) shows a notice naming what did not reach the device, and the page then reads back
 * what the device holds so that it never shows a refused value as applied. A read that brings
 * nothing back shows a notice naming what could not be read, with "Try again"; the page marks
 * that part as not read instead of showing values of its own.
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
 *        ctx.got(what, reply, name, valid, retry) -> true when the reply of a read holds what was
 *                                    asked (not an error reply, valid(reply) when given, else
 *                                    not null); otherwise shows the translation of what with
 *                                    "Try again" (retry()) and is false. A later good read of
 *                                    the same what takes its notice away, and so does leaving
 *                                    the page. While ctx.offline is set (a wireless device out of
 *                                    range, which the page shows) no notice is shown.
 *        ctx.unread(el, on, what)    marks el (a panel) as not read: dimmed, what as its tooltip,
 *                                    the fields in it disabled (and enabled again by on=false,
 *                                    those it disabled only)
 * Pure rules (also under node): refused(reply) -> true unless the reply is exactly true;
 *   unread(reply, name, valid) -> true when a read's reply brought nothing usable.
 */
(function (root, factory) {
  'use strict';
  var api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.WriteOutcome = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  function refused(reply) { return reply !== true; }
  function unread(reply, name, valid) {
    if (name === 'error') return true;
    return typeof valid === 'function' ? !valid(reply) : reply == null;
  }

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

    var readNotices = {};   // what -> the notice of a read that failed
    ctx.got = function (what, reply, name, valid, retry) {
      var n = readNotices[what];
      if (!unread(reply, name, valid)) {
        if (n) { App.dropNotice(n); delete readNotices[what]; }
        return true;
      }
      ctx.win.console.log(what + ' failed: ' + JSON.stringify(reply));
      if (n) App.dropNotice(n);
      delete readNotices[what];
      if (ctx.offline) return false; // a wireless device out of range: the page says so itself
      readNotices[what] = App.notice('error', ctx.lang(what),
        typeof retry === 'function' ? function () { if (ctx.alive()) retry(); } : null);
      return false;
    };
    // A notice's "Try again" would reach a page no longer shown.
    ctx.win.addEventListener('pagehide', function () {
      Object.keys(readNotices).forEach(function (w) { App.dropNotice(readNotices[w]); });
      readNotices = {};
    });
    ctx.unread = function (el, on, what) {
      var $el = ctx.$(el);
      $el.toggleClass('unread', !!on);
      if (on) $el.attr('title', ctx.lang(what)); else $el.removeAttr('title');
      $el.find('input, select, button').addBack('input, select, button').each(function () {
        if (on && !this.disabled) { this.disabled = true; this.setAttribute('data-unread', ''); }
        if (!on && this.hasAttribute('data-unread')) { this.disabled = false; this.removeAttribute('data-unread'); }
      });
    };
    return ctx;
  }

  return { attach: attach, refused: refused, unread: unread };
});
