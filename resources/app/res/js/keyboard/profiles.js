/*
 * Keyboard page, profiles: the shared profile bar over the page's key sets, with the
 * keyboard's own ModelID. The keyboard has no "Device Reset".
 */
(function (win) {
  'use strict';
  var panels = win.KeyboardPanels = win.KeyboardPanels || {};

  panels.profiles = function (ctx) {
    var bar = win.ProfileBar.attach(ctx, '#control-bar', {
      store: ctx.config,
      modelID: ctx.modelID,
      keys: '#device',
      onChange: function () { ctx.panels.keys.relayer(); },
      onDefaults: function () { ctx.panels.keys.buildDefaultMap(); }
    });
    bar.load();
    return { setDirty: bar.setDirty, apply: bar.apply, pending: bar.pending, unapplied: bar.unapplied };
  };
})(window);
