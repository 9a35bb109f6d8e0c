/*
 * Keyboard page, layers: the four layer buttons. A layer is a view of the key sets: switching
 * sends nothing to the keyboard; the keys panel redraws the layer's disabled and changed keys.
 */
(function (win) {
  'use strict';
  var panels = win.KeyboardPanels = win.KeyboardPanels || {};

  panels.layers = function (ctx) {
    var $ = ctx.$;
    var $layers = $('#layers .layer').pressable();

    function mark() {
      $layers.removeClass('active').attr('aria-pressed', 'false');
      $layers.eq(ctx.layer).addClass('active').attr('aria-pressed', 'true');
    }
    $layers.each(function (l) {
      $(this).on('click', function () {
        ctx.layer = l;
        mark();
        ctx.panels.keys.relayer();
      });
    });
    mark();
    return {};
  };
})(window);
