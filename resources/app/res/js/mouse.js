/*
 * The mouse page: builds the page context, installs the panels (res/js/mouse/) in load order
 * and hands them the main page's device changes.
 *
 * MouseConfig is the page state (the key sets, the key map, the mouse's configuration block
 * and system settings); MouseConfig.state() is a snapshot for tests. Under node this file
 * exports the page's pure rules, those of the mouse and those of the shared components.
 */
(function (root) {
  'use strict';
  if (typeof module === 'object' && module.exports) {
    var merged = {};
    [require('./mouse/rules.js'), require('./components/combination_editor.js'), require('./components/macro_editor.js'),
      require('./components/page_context.js')].forEach(function (m) {
      Object.keys(m).forEach(function (k) { if (k !== 'attach' && k !== 'create') merged[k] = m[k]; });
    });
    module.exports = merged;
    return;
  }
  root.MouseConfig = createPage(root);

  function createPage(win) {
    var R = win.MouseRules, $ = win.jQuery;
    var MouseConfig = {
      keymap: [], configData: null, systemConfig: null, keyDefault: null, keySaved: null, keyCurrent: null,
      keyDefaultMap: {}, keyApply: false, macros: [], hoverTimer: null
    };
    var ctx = win.PageContext.create(win);
    if (ctx) win.WriteOutcome.attach(ctx);
    if (!ctx) return MouseConfig;
    var record = ctx.record;
    if (!ctx.key || !record.Model) return MouseConfig;

    var modelConfig = ctx.App.modelConfig || {};
    ctx.R = R;
    ctx.config = MouseConfig;
    ctx.modelConfig = modelConfig;
    ctx.ownModel = record.Model.ModelID;
    ctx.modelID = R.resolveModelID(ctx.ownModel, ctx.App.appConfig);
    ctx.wireless = !!record.RFDevice;
    ctx.sensor = modelConfig.SensorInfo && Array.isArray(modelConfig.SensorInfo.DPIs) &&
      modelConfig.SensorInfo.DPIs.length ? modelConfig.SensorInfo.DPIs : null;
    var first = ctx.info();
    ctx.mode = first && typeof first.Mode === 'number' && first.Mode >= 0 && first.Mode < 4 ? first.Mode : 0;
    Object.defineProperty(MouseConfig, 'hoverTimer', { get: function () { return ctx.hoverTimer; } });

    MouseConfig.state = function () {
      var dpi = ctx.panels.dpi ? ctx.panels.dpi.state() : {};
      return { mode: ctx.mode, levelCount: dpi.levelCount, dpiRows: dpi.dpiRows, dpiColors: dpi.dpiColors,
        selectedRow: ctx.panels.keys ? ctx.panels.keys.selectedRow() : -1, modelID: ctx.modelID };
    };

    /* While a wireless mouse is offline the mask covers the page and nothing under it takes input. */
    function setOffline(off) {
      ctx.offline = !!off;
      $('#offline-mask').toggle(!!off);
      $('.mouse-page > :not(#offline-mask)').prop('inert', !!off);
    }

    function deviceChanged(k, newInfo) {
      if (k !== ctx.App.deviceID || k !== ctx.key || !newInfo) return;
      var prev = ctx.info();
      if (ctx.wireless && newInfo.Mouse) {
        setOffline(!newInfo.Mouse.Online);
        if (newInfo.Mouse.Online && !(prev && prev.Mouse && prev.Mouse.Online)) ctx.emit('online');
      }
      ctx.panels.modes.follow(newInfo);
      ctx.emit('deviceChanged', newInfo, prev);
    }

    function tabs() {
      $('#set-tabs').navbar({ items: [
        { title: 'DPI', lang: 'mouse_set_type_dpi', icon: 'res/img/mouse/dpi_1.png' },
        { title: 'Advance', lang: 'mouse_set_type_advance', icon: 'res/img/mouse/advance_1.png' }
      ], onSelect: function (t) {
        $('#tab-dpi').toggle(t === 0);
        $('#tab-advance').toggle(t === 1);
        return true;
      } });
      $('#set-tabs').navbar(0);
    }

    function start() {
      var P = win.MousePanels;
      // Reads of a wireless mouse out of range fail without a notice: the mask says why, and
      // they are made again once it is back.
      ctx.offline = ctx.wireless && !(first && first.Mouse && first.Mouse.Online);
      ctx.install('keys', P.keys);
      ctx.install('lighting', P.lighting);
      tabs();
      ctx.install('dpi', P.dpi);
      ctx.install('advance', P.advance);
      ctx.install('profiles', P.profiles);
      ctx.install('modes', P.modes);
      ctx.panels.dpi.readConfig();
      if (ctx.wireless) setOffline(!(first && first.Mouse && first.Mouse.Online));
      ctx.panels.lighting.applyResetRule();
      win.onDeviceChanged = deviceChanged;
    }

    win.subpage(start);
    return MouseConfig;
  }
})(typeof self !== 'undefined' ? self : this);
