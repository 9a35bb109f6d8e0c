/*
 * The mouse page's rules that need no page: the function lists of the button pop-up, the
 * Left Click rule, lighting entries, DPI stages and payloads, report rates, sleep times and
 * the system settings' limits. Loaded by the page as MouseRules; exported under node.
 */
(function (root, factory) {
  'use strict';
  var lighting = typeof module === 'object' && module.exports ? require('../components/lighting_rules.js') : root.LightingRules;
  var api = factory(lighting);
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.MouseRules = api;
})(typeof self !== 'undefined' ? self : this, function (L) {
  'use strict';

  var BASE_VARIANT_MODEL = '0x00710012';

  var clamp = L.clamp, copy = L.copy;
  function resolveModelID(id, cfg) { return id === BASE_VARIANT_MODEL && cfg && cfg.ModelSelect ? cfg.ModelSelect : id; }

  /* Function lists of the button pop-up: value, language key, English label. */
  function item(value, lang, label) { return { value: value, lang: lang, label: label }; }
  var FUNCTION_LISTS = [
    { id: 'mouse', lang: 'mouse_kfs_mouse_title', title: 'Mouse', items: [
      item('0x4181', 'mouse_kf_mouse_left', 'Left Click'), item('0x4182', 'mouse_kf_mouse_right', 'Right Click'),
      item('0x4184', 'mouse_kf_mouse_middle', 'Middle Click'), item('0x4190', 'mouse_kf_mouse_advance', 'Advance'),
      item('0x4188', 'mouse_kf_mouse_back', 'Back'), item('0x4201', 'mouse_kf_mouse_wheel_up', 'Wheel Up'),
      item('0x42FF', 'mouse_kf_mouse_wheel_down', 'Wheel Down')] },
    { id: 'dpi', lang: 'mouse_kfs_dpi_title', title: 'DPI', items: [
      item('0x4802', 'mouse_kf_dpi_loop', 'DPI Loop'), item('0x4801', 'mouse_kf_dpi_plus', 'DPI+'),
      item('0x4800', 'mouse_kf_dpi_sub', 'DPI-')] },
    { id: 'media', lang: 'mouse_kfs_media_title', title: 'Media', items: [
      item('0x50E9', 'mouse_kf_media_volume_plus', 'Volume+'), item('0x50EA', 'mouse_kf_media_volume_sub', 'Volume-'),
      item('0x50E2', 'mouse_kf_media_mute', 'Mute'), item('0x5183', 'mouse_kf_media_media', 'Media'),
      item('0x50CD', 'mouse_kf_media_play_pause', 'Play/Pause'), item('0x50B6', 'mouse_kf_media_previous', 'Previous'),
      item('0x50B5', 'mouse_kf_media_next', 'Next'), item('0x50B7', 'mouse_kf_media_stop', 'Stop')] },
    { id: 'advance', lang: 'mouse_kfs_advance_title', title: 'Advance', items: [
      item('0x480B', 'mouse_kf_advance_snipe_dpi_sub', 'Snipe DPI-'),
      item('0x480A', 'mouse_kf_advance_snipe_dpi_plus', 'Snipe DPI+')] },
    { id: 'shortcut', lang: 'mouse_kfs_shortcut_title', title: 'Shortcut', items: [
      item('0x506F', 'mouse_kf_shortcut_brightness_plus', 'Bright+'),
      item('0x5070', 'mouse_kf_shortcut_brightness_sub', 'Bright-'),
      item('0x5192', 'mouse_kf_shortcut_calculator', 'Calculator'),
      item('0x5194', 'mouse_kf_shortcut_computer', 'Computer'),
      item('0x5223', 'mouse_kf_shortcut_homepage', 'HomePage'),
      item('0x518A', 'mouse_kf_shortcut_mail', 'Mail')] }
  ];

  var DISABLE_KEY = item('0xFFFF', 'mouse_kfs_disable', 'Disable Key');

  var LEFT_CLICK = '0x4181';

  /* 'same' (nothing to do), 'refused' (the mode's only Left Click) or 'ok'. */
  function assignCheck(keys, index, value) {
    var cur = null;
    (keys || []).forEach(function (k) { if (Number(k.Index) === Number(index)) cur = k; });
    var curValue = cur ? String(cur.Value).toUpperCase().replace(/^0X/, '0x') : '';
    var newValue = String(value).toUpperCase().replace(/^0X/, '0x');
    if (curValue === newValue) return 'same';
    if (curValue === LEFT_CLICK) {
      var others = (keys || []).some(function (k) {
        return Number(k.Index) !== Number(index) && String(k.Value).toUpperCase().replace(/^0X/, '0x') === LEFT_CLICK;
      });
      if (!others) return 'refused';
    }
    return 'ok';
  }

  var speedToSlider = L.speedToSlider, sliderToSpeed = L.sliderToSpeed, leEntry = L.leEntry, LE_COLORS = L.LE_COLORS;
  var DPI_PALETTE = ['#aa0000', '#00ff00', '#0055ff', '#ff55ff', '#ffff00', '#00ffff', '#ffffff', '#ffa500'];

  /* The models whose lighting goes to effect 1 after a device reset: one model and the first variant. */
  function resetsLighting(modelID, models) {
    if (modelID === '0x00710106') return true;
    var first = (models || []).filter(function (m) {
      return m && typeof m.ModelID === 'string' && m.ModelID.indexOf(BASE_VARIANT_MODEL + '-') === 0;
    })[0];
    return !!first && first.ModelID === modelID;
  }

  function sensorIndexOf(sensor, value) {
    for (var i = 0; i < (sensor || []).length; i++) if (Number(sensor[i].Value) === Number(value)) return i;
    return -1;
  }
  /* Rows and level count from a "GetDPI" reply; 0xFF ends the stages. */
  function parseDPIReply(list, sensor) {
    var rows = [], count = 0;
    for (var i = 0; i < 8 && i < list.length; i++) {
      var v = Number(list[i] && list[i].Value);
      if (v === 0xFF) return { rows: rows, count: count };
      var at = sensorIndexOf(sensor, v);
      rows[i] = at >= 0 ? Number(sensor[at].Level) - 1 : null;
      if (rows[i] != null && (rows[i] < 0 || rows[i] >= sensor.length)) rows[i] = at;
      count = i + 1;
    }
    return { rows: rows, count: 8 };
  }
  function dpiPayload(sensor, rows, count) {
    var out = [];
    for (var i = 0; i < count && i < rows.length; i++) out.push(copy(sensor[rows[i]]));
    return out;
  }
  function dpiReset(n) {
    var count = Math.min(n, 8), rows = [];
    for (var i = 0; i < 8; i++) rows.push(Math.min(i, n - 1));
    return { count: count, rows: rows, stage: Math.floor(count / 2) };
  }
  function configPayload(read, sensor, plusIndex, subIndex, colours) {
    var cfg = copy(read);
    if (sensor[plusIndex]) cfg.SnipeDPIPlus = copy(sensor[plusIndex]);
    if (sensor[subIndex]) cfg.SnipeDPISub = copy(sensor[subIndex]);
    cfg.DPILEDs = [];
    for (var i = 0; i < 8; i++) cfg.DPILEDs.push({ Index: i, Value: colours[i] || '#000000' });
    return cfg;
  }

  var REPORT_RATES = ['125Hz', '250Hz', '500Hz', '1000Hz'];
  var PRIMARY_SLEEP = ['10s', '30s', '60s', '120s', '180s', '300s', '600s'];
  var DEEP_SLEEP = ['5min', '10min', '15min', '20min', '30min', '40min', '60min'];
  var ALTITUDES = ['1mm', '2mm', '3mm', '4mm'];

  /* The language key of the system settings' heading: the product's own words on Windows. */
  function systemHeading(platform) {
    return platform === 'Windows' ? 'mouse_advance_system_setting_title' : 'ux_system_settings_desktop';
  }

  function doubleClickSlider(time) {
    var t = clamp(time, 200, 900);
    return clamp(Math.trunc((900 - t) / 70), 0, 10);
  }
  function doubleClickTime(slider) { return 900 - 70 * clamp(slider, 0, 10); }
  function wheelLines(text) {
    var n = parseInt(String(text == null ? '' : text).replace(/\D+/g, ''), 10);
    if (!isFinite(n)) n = 1;
    return clamp(n, 1, 100);
  }

  return {
    BASE_VARIANT_MODEL: BASE_VARIANT_MODEL, FUNCTION_LISTS: FUNCTION_LISTS, DISABLE_KEY: DISABLE_KEY,
    LE_COLORS: LE_COLORS, DPI_PALETTE: DPI_PALETTE, REPORT_RATES: REPORT_RATES, ALTITUDES: ALTITUDES,
    PRIMARY_SLEEP: PRIMARY_SLEEP, DEEP_SLEEP: DEEP_SLEEP,
    clamp: clamp, copy: copy, resolveModelID: resolveModelID, assignCheck: assignCheck,
    speedToSlider: speedToSlider, sliderToSpeed: sliderToSpeed, leEntry: leEntry, resetsLighting: resetsLighting,
    sensorIndexOf: sensorIndexOf, parseDPIReply: parseDPIReply, dpiPayload: dpiPayload, dpiReset: dpiReset,
    configPayload: configPayload, doubleClickSlider: doubleClickSlider, doubleClickTime: doubleClickTime,
    wheelLines: wheelLines, systemHeading: systemHeading
  };
});
