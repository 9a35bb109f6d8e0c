/*
 * Mouse page, modes: the four mode buttons. Picking one switches the mouse; a mode change made
 * on the mouse arrives as a device change (follow). Other panels follow through the "mode" event.
 */
(function (win) {
  'use strict';
  var panels = win.MousePanels = win.MousePanels || {};

  panels.modes = function (ctx) {
    var $ = ctx.$;
    var $modes = $('#modes .mode').pressable();

    function mark() {
      $modes.removeClass('active').attr('aria-pressed', 'false');
      $modes.eq(ctx.mode).addClass('active').attr('aria-pressed', 'true');
    }
    function setMode(m) {
      ctx.mode = m;
      ctx.emit('mode', m);
      mark();
    }
    $modes.each(function (m) {
      $(this).on('click', function () {
        if (m === ctx.mode) return;
        var i = ctx.info();
        if (i) i.Mode = m;
        setMode(m);
        ctx.Quorin.setMode(ctx.key, m, ctx.sent('notice_failed_mode', function () { ctx.readBackDevice(); }));
      });
    });
    mark();

    return {
      /* A device change: the mouse's own mode first, so the other panels mark that mode's values. */
      follow: function (info) {
        if (typeof info.Mode === 'number' && info.Mode !== ctx.mode && info.Mode >= 0 && info.Mode < 4) setMode(info.Mode);
        else mark();
      }
    };
  };
})(window);
