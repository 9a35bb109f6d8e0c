/*
 * Mouse page, profiles: the shared profile bar over the page's key sets, with "Device Reset",
 * which on this page also resets the mouse.
 */
(function (win) {
  'use strict';
  var panels = win.MousePanels = win.MousePanels || {};

  panels.profiles = function (ctx) {
    var bar = win.ProfileBar.attach(ctx, '#control-bar', {
      store: ctx.config,
      modelID: ctx.modelID,
      keys: '#key-list',
      wireless: ctx.wireless,
      onChange: function () { ctx.panels.keys.render(); },
      onDefaults: function () { ctx.panels.keys.buildDefaultMap(); },
      onDeviceReset: function () {
        ctx.App.setReset();
        var i = ctx.info();
        // A wireless mouse drops its link while it resets.
        if (ctx.wireless && i && i.Mouse) i.Mouse.Online = false;
        ctx.Quorin.reset(ctx.key, function (reply) {
          ctx.sent('notice_failed_reset', function () { ctx.readBackDevice(); })(reply);
          if (reply !== true || ctx.wireless) return;
          // The page shows what the mouse holds after its reset: every part is read anew.
          ctx.readBackDevice(function () { ctx.win.location.reload(); });
        });
      }
    });
    bar.load();
    return { setDirty: bar.setDirty, apply: bar.apply, pending: bar.pending, unapplied: bar.unapplied };
  };
})(window);
