/*
 * The keyboard page's rules that need no page: the function keys of the four tabs, the
 * custom colour painting, the music settings, disabled keys, the combination row and the
 * layer markings. Loaded by the page as KeyboardRules; exported under node.
 */
(function (root, factory) {
  'use strict';
  var node = typeof module === 'object' && module.exports;
  var api = factory(node ? require('../components/lighting_rules.js') : root.LightingRules,
    node ? require('../components/key_codes.js') : root.KeyCodes,
    node ? require('../components/combination_editor.js') : root.CombinationEditor);
  if (node) module.exports = api;
  else root.KeyboardRules = api;
})(typeof self !== 'undefined' ? self : this, function (L, KeyCodes, Combination) {
  'use strict';

  var LED_COUNT = 120;
  var MUSIC_FROM = 100;
  var GAIN = { min: 5, max: 20, initial: 10 };
  var SMOOTH = { min: 4, max: 12, initial: 8 };
  var PREVIEW_OPACITY = 0.6;
  /* Paint swatches of the custom editor; the last one is the eraser. */
  var PAINT_COLORS = ['#aa0000', '#00ff00', '#0055ff', '#ff55ff', '#ffff00', '#00ffff', '#ffffff', '#000000'];
  var MORE_COLOR_INITIAL = '#aa0000';
  var FUNC_IMG = 'res/img/keyboard/func/';

  function hex4(n) {
    var s = (n & 0xffff).toString(16).toUpperCase();
    while (s.length < 4) s = '0' + s;
    return '0x' + s;
  }
  /* A function text ("0x2004", any case) as a number, or NaN. */
  function valueOf(text) {
    var m = /^0x([0-9a-f]{1,4})$/i.exec(String(text == null ? '' : text).trim());
    return m ? parseInt(m[1], 16) : NaN;
  }
  function sameValue(a, b) {
    var x = valueOf(a), y = valueOf(b);
    return isFinite(x) && x === y;
  }

  /* ----- function keys of the tabs ----- */

  function fn(label, value, lang, image, width) {
    return { label: label, value: typeof value === 'number' ? hex4(value) : value, lang: lang || '',
      image: image || '', width: width || 1 };
  }
  function usageKey(label, code, width) { return fn(label, 0x2000 | KeyCodes.usageOf(code), '', '', width); }
  function letters(s) {
    return s.split('').map(function (c) { return usageKey(c, 'Key' + c); });
  }
  function digits() {
    return '1234567890'.split('').map(function (c) { return usageKey(c, 'Digit' + c); });
  }

  /* "Primary": a full-size main block, row by row; width in key units, a gap is null. */
  var PRIMARY = [
    [usageKey('ESC', 'Escape'), fn('Off', 0xFFFF, 'ux_key_off', FUNC_IMG + 'off.png'), null]
      .concat([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12].map(function (n) { return usageKey('F' + n, 'F' + n); }))
      .concat([null, usageKey('PS', 'PrintScreen'), usageKey('SL', 'ScrollLock'), usageKey('PB', 'Pause')]),
    [usageKey('~', 'Backquote')].concat(digits(), [usageKey('-', 'Minus'), usageKey('+', 'Equal'),
      usageKey('Backspace', 'Backspace', 2), null, usageKey('INS', 'Insert'), usageKey('HM', 'Home'),
      usageKey('PU', 'PageUp')]),
    [usageKey('Tab', 'Tab', 1.5)].concat(letters('QWERTYUIOP'), [usageKey('[', 'BracketLeft'),
      usageKey(']', 'BracketRight'), usageKey('\\', 'Backslash', 1.5), null, usageKey('DEL', 'Delete'),
      usageKey('END', 'End'), usageKey('PD', 'PageDown')]),
    [usageKey('Caps', 'CapsLock', 1.75)].concat(letters('ASDFGHJKL'), [usageKey(';', 'Semicolon'),
      usageKey('\'', 'Quote'), usageKey('Enter', 'Enter', 2.25)]),
    [fn('LShift', 0x3200, '', '', 2.25)].concat(letters('ZXCVBNM'), [usageKey(',', 'Comma'),
      usageKey('.', 'Period'), usageKey('/', 'Slash'), fn('RShift', 0x2200, '', '', 2.75), null, null,
      usageKey('\u2191', 'ArrowUp')]),
    [fn('LCtrl', 0x3100, '', '', 1.25), fn('LWin', 0x3800, '', '', 1.25), fn('LAlt', 0x3400, '', '', 1.25),
      usageKey('Space', 'Space', 6.25), fn('RAlt', 0x2400, '', '', 1.25), fn('RWin', 0x2800, '', '', 1.25),
      usageKey('Menu', 'ContextMenu', 1.25), fn('RCtl', 0x2100, '', '', 1.25), null,
      usageKey('\u2190', 'ArrowLeft'), usageKey('\u2193', 'ArrowDown'), usageKey('\u2192', 'ArrowRight')]
  ];

  var NUMBER_PAD = [
    [usageKey('NumLock', 'NumLock'), usageKey('Num/', 'NumpadDivide'), usageKey('Num*', 'NumpadMultiply'),
      usageKey('Num-', 'NumpadSubtract')],
    [usageKey('Num7', 'Numpad7'), usageKey('Num8', 'Numpad8'), usageKey('Num9', 'Numpad9'), usageKey('Num+', 'NumpadAdd')],
    [usageKey('Num4', 'Numpad4'), usageKey('Num5', 'Numpad5'), usageKey('Num6', 'Numpad6')],
    [usageKey('Num1', 'Numpad1'), usageKey('Num2', 'Numpad2'), usageKey('Num3', 'Numpad3'),
      usageKey('NumEnter', 'NumpadEnter')],
    [usageKey('Num0', 'Numpad0', 2), usageKey('Num.', 'NumpadDecimal')]
  ];

  function pictured(label, value, name) {
    return fn(label, value, 'kb_key_' + name, FUNC_IMG + name + '.png', 1.5);
  }
  var MEDIA = [
    [pictured('Media', 0x5183, 'media_player'), pictured('Play/Pause', 0x50CD, 'media_play_pause'),
      pictured('Stop', 0x50B7, 'media_stop'), pictured('Bright+', 0x506F, 'media_brightness_plus'),
      pictured('Bright-', 0x5070, 'media_brightness_sub'), pictured('Mail', 0x518A, 'media_mail'),
      pictured('Calculator', 0x5192, 'media_calculator')],
    [pictured('Previous', 0x50B6, 'media_previous'), pictured('Next', 0x50B5, 'media_next'),
      pictured('Computer', 0x5194, 'media_computer'), pictured('Search(browser)', 0x5221, 'media_search_browser'),
      pictured('HomePage(browser)', 0x5223, 'media_homepage_browser'),
      pictured('Forward(browser)', 0x5225, 'media_forward_browser'), pictured('Volume+', 0x50E9, 'media_volume_plus')],
    [pictured('Volume-', 0x50EA, 'media_volume_sub'), pictured('Mute', 0x50E2, 'media_mute'),
      pictured('Back(browser)', 0x5224, 'media_back_browser'), pictured('Stop(browser)', 0x5226, 'media_stop_browser'),
      pictured('Refresh(browser)', 0x5227, 'media_refresh_browser'),
      pictured('Favorite(browser)', 0x522A, 'media_favorite_browser')]
  ];

  var MOUSE = [
    [pictured('Left Click', 0x4181, 'mouse_left'), pictured('Right Click', 0x4182, 'mouse_right'),
      pictured('Middle Click', 0x4184, 'mouse_middle'), pictured('Back', 0x4188, 'mouse_back'),
      pictured('Advance', 0x4190, 'mouse_advance')]
  ];

  var TABS = [
    { id: 'primary', lang: 'kb_key_type_primary', title: 'Primary', rows: PRIMARY },
    { id: 'numpad', lang: 'kb_key_type_numberpad', title: 'Number Pad', rows: NUMBER_PAD },
    { id: 'media', lang: 'kb_key_type_media', title: 'Media', rows: MEDIA },
    { id: 'mouse', lang: 'kb_key_type_mouse', title: 'Mouse', rows: MOUSE }
  ];

  /* Every function key of a tab, in drawing order. */
  function tabKeys(tab) {
    var out = [];
    tab.rows.forEach(function (row) { row.forEach(function (k) { if (k) out.push(k); }); });
    return out;
  }

  /* ----- key states ----- */

  var DISABLED_DEFAULTS = [0x4830, 0xFFFF, 0x0000];
  /* A key whose default function in a layer is one of these has nothing to assign there. */
  function isDisabledDefault(value) { return DISABLED_DEFAULTS.indexOf(valueOf(value)) >= 0; }
  /* The Fn key (0x4830) shows no hover tip. */
  function showsTip(defaultValue) { return valueOf(defaultValue) !== 0x4830; }

  /* True when the working entry of a key differs from its default one. */
  function keyChanged(cur, def) {
    if (!cur) return false;
    if (!def) return true;
    if (!sameValue(cur.Value, def.Value)) return true;
    return JSON.stringify(cur.Macro || null) !== JSON.stringify(def.Macro || null);
  }

  /* ----- combination row ----- */

  /* A keyboard key below NumLock can be a combination's base key. */
  function isComboBase(value) {
    var v = valueOf(value);
    return isFinite(v) && (v >> 8) === 0x20 && (v & 0xFF) < 0x53;
  }
  /* With no modifier checked this is the base value itself. */
  function comboValue(baseValue, mods) { return Combination.comboValue(valueOf(baseValue) & 0xFF, mods); }
  var comboLabel = Combination.comboLabel;

  /* ----- custom colours ----- */

  function isCustomEffect(entry) { return !!entry && (entry.Name === 'Custom' || entry.Lang === 'kb_le_custom'); }

  /* Sets one LED's colour in the list: the entry updated in place, or appended. */
  function setLED(list, index, colour) {
    for (var i = 0; i < list.length; i++) {
      if (Number(list[i].Index) === index) { list[i].Value = colour; return list; }
    }
    list.push({ Index: index, Value: colour });
    return list;
  }
  /* "Configuring All": every LED number the keyboard has, also those without a key on the picture. */
  function paintAll(list, colour) {
    for (var i = 0; i < LED_COUNT; i++) setLED(list, i, colour);
    return list;
  }

  /* ----- music ----- */

  function isMusic(mode) { return Number(mode) >= MUSIC_FROM; }
  /* The effect record sent for a music effect carries the page's gain and smoothing. */
  function withMusicSettings(le, gainSlider, smoothSlider) {
    if (le && Number(le.BLMode) > MUSIC_FROM) {
      le.Gain = 10 * L.clamp(gainSlider, GAIN.min, GAIN.max);
      le.Smooth = L.clamp(smoothSlider, SMOOTH.min, SMOOTH.max);
    }
    return le;
  }
  function gainText(slider) { return String(L.clamp(slider, GAIN.min, GAIN.max) / 10); }

  /* "#rrggbb" at the preview's opacity, or null for a colour that is not one. */
  function previewFill(colour) {
    var m = /^#([0-9a-f]{6})$/i.exec(String(colour == null ? '' : colour));
    if (!m) return null;
    var n = parseInt(m[1], 16);
    return 'rgba(' + (n >> 16) + ', ' + ((n >> 8) & 0xFF) + ', ' + (n & 0xFF) + ', ' + PREVIEW_OPACITY + ')';
  }

  return {
    LED_COUNT: LED_COUNT, GAIN: GAIN, SMOOTH: SMOOTH, PAINT_COLORS: PAINT_COLORS, MORE_COLOR_INITIAL: MORE_COLOR_INITIAL,
    LE_COLORS: L.LE_COLORS, TABS: TABS, leEntry: L.leEntry, speedToSlider: L.speedToSlider,
    sliderToSpeed: L.sliderToSpeed, clamp: L.clamp, copy: L.copy,
    hex4: hex4, valueOf: valueOf, sameValue: sameValue, tabKeys: tabKeys, isDisabledDefault: isDisabledDefault,
    showsTip: showsTip, keyChanged: keyChanged, isComboBase: isComboBase, comboValue: comboValue, comboLabel: comboLabel,
    isCustomEffect: isCustomEffect, setLED: setLED, paintAll: paintAll, isMusic: isMusic,
    withMusicSettings: withMusicSettings, gainText: gainText, previewFill: previewFill
  };
});
