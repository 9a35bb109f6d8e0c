/*
 * The keyboard page: builds the page context, installs the panels (res/js/keyboard/) in load
 * order and hands them the main page's device changes.
 *
 * KBConfig is the page state (key map, custom colours, the key sets, the dirty flag, macros);
 * KBConfig.state() is a snapshot for tests. Under node this file exports the page's pure rules.
 */
(function (root) {
  'use strict';
  if (typeof module === 'object' && module.exports) {
    module.exports = require('./keyboard/rules.js');
    return;
  }
  root.KBConfig = createPage(root);

  function createPage(win) {
    var $ = win.jQuery;
    var KBConfig = {
      keymap: [], customLE: null, keyDefault: null, keySaved: null, keyCurrent: null,
      keyDefaultMap: {}, keyApply: false, macros: [], hoverTimer: null
    };
    var ctx = win.PageContext.create(win);
    if (ctx) win.WriteOutcome.attach(ctx);
    if (!ctx) return KBConfig;
    var record = ctx.record;
    if (!ctx.key || !record.Model) return KBConfig;

    ctx.R = win.KeyboardRules;
    ctx.config = KBConfig;
    ctx.modelConfig = ctx.App.modelConfig || {};
    ctx.modelID = record.Model.ModelID;
    ctx.layer = 0;
    Object.defineProperty(KBConfig, 'hoverTimer', { get: function () { return ctx.hoverTimer; } });

    /* The record's effect, edited in place like the main page's copy of the device. */
    ctx.leEffect = function () { var i = ctx.info(); return i && i.LEDEffect ? i.LEDEffect : null; };
    ctx.sendLE = function () {
      var le = ctx.leEffect();
      if (!le) return;
      if (ctx.panels.music) ctx.panels.music.addSettings(le);
      ctx.Quorin.setLE(ctx.key, le, ctx.sent('notice_failed_lighting', function () { ctx.readBackDevice(); }));
    };

    /* Only one overlay set is visible: key overlays (assignment) or LED overlays (colours). */
    ctx.showOverlays = function (kind) {
      var leds = kind === 'leds';
      $('#device').toggleClass('show-leds', leds).toggleClass('show-keys', !leds);
      $('#device .device-keylight').pressable(leds);
      if (ctx.panels.keys) ctx.panels.keys.overlaysShown(!leds);
    };

    KBConfig.state = function () {
      return { layer: ctx.layer, modelID: ctx.modelID,
        selectedKey: ctx.panels.keys ? ctx.panels.keys.selected() : null,
        selectedLED: ctx.panels.custom ? ctx.panels.custom.selected() : null,
        gain: ctx.panels.music ? ctx.panels.music.values().gain : null,
        smooth: ctx.panels.music ? ctx.panels.music.values().smooth : null };
    };

    function deviceChanged(k, newInfo) {
      if (k !== ctx.App.deviceID || k !== ctx.key || !newInfo) return;
      ctx.emit('deviceChanged', newInfo);
    }

    function start() {
      var P = win.KeyboardPanels;
      ctx.install('keys', P.keys);
      ctx.install('music', P.music);
      ctx.install('custom', P.custom);
      ctx.install('lighting', P.lighting);
      ctx.install('functions', P.functions);
      ctx.install('profiles', P.profiles);
      ctx.install('layers', P.layers);
      ctx.install('macros', P.macros);
      win.onDeviceChanged = deviceChanged;
    }

    win.subpage(start);
    return KBConfig;
  }
})(typeof self !== 'undefined' ? self : this);
