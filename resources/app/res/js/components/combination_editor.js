/*
 * The combination key editor: captures one key while open, offers the four modifier toggles
 * and saves the combination as a function value and label.
 *
 * API: CombinationEditor.attach(ctx, root, { onSave(value, label) }) -> editor
 *        root holds input.combo-key, .combo-mod[data-mod=ctrl|shift|alt|win] toggles and .combo-save
 *      editor.open()     clears the captured key and the toggles and starts capturing
 *      editor.focus()    moves the focus to the capture field
 *      editor.close()    stops capturing
 *      editor.isOpen()
 * While open the page's Escape-to-tray is held back (win.keyCaptureOpen), so Escape can be captured.
 * Pure rules (also under node): comboValue(usage, mods), comboLabel(name, mods), usageOf(code),
 * controlKey(key, place, fieldEmpty).
 */
(function (root, factory) {
  'use strict';
  var keyCodes = typeof module === 'object' && module.exports ? require('./key_codes.js') : root.KeyCodes;
  var api = factory(keyCodes);
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.CombinationEditor = api;
})(typeof self !== 'undefined' ? self : this, function (KeyCodes) {
  'use strict';

  function hex4(n) {
    var s = (n & 0xffff).toString(16).toUpperCase();
    while (s.length < 4) s = '0' + s;
    return '0x' + s;
  }
  /* The usage ID OR the modifier bits, always with 0x2000 (a keyboard key). */
  function comboValue(usage, mods) {
    mods = mods || {};
    var v = (Number(usage) || 0) | 0x2000;
    if (mods.ctrl) v |= 0x1100;
    if (mods.shift) v |= 0x1200;
    if (mods.alt) v |= 0x1400;
    if (mods.win) v |= 0x1800;
    return hex4(v);
  }
  function comboLabel(name, mods) {
    mods = mods || {};
    var s = '';
    if (mods.ctrl) s += 'Ctrl+';
    if (mods.shift) s += 'Shift+';
    if (mods.alt) s += 'Alt+';
    if (mods.win) s += 'Win+';
    return s + (name || '');
  }

  /* Keys left to the page instead of being captured. place: 'field' (the capture field),
     'editor' (a toggle or Save) or 'outside'. Tab moves the focus, except in the empty field,
     where it is the key to capture; Enter and Space press the editor's own controls. */
  function controlKey(key, place, fieldEmpty) {
    if (key === 'Tab') return !(place === 'field' && fieldEmpty);
    if (key === 'Enter' || key === ' ') return place === 'editor';
    return false;
  }

  function attach(ctx, root, options) {
    var $ = ctx.$, win = ctx.win, $root = $(root);
    var captured = { usage: 0, name: '' };
    var $mods = $root.find('.combo-mod').pressable();
    var editor = {
      isOpen: function () { return $root.hasClass('open'); },
      open: function () {
        if (editor.isOpen()) return;
        captured = { usage: 0, name: '' };
        $root.find('.combo-key').val('');
        $mods.removeClass('active').attr('aria-pressed', 'false');
        $root.addClass('open');
        win.keyCaptureOpen = true;
      },
      focus: function () { $root.find('.combo-key').trigger('focus'); },
      close: function () {
        $root.removeClass('open');
        win.keyCaptureOpen = false;
      }
    };
    $mods.on('click', function () {
      $(this).toggleClass('active');
      $(this).attr('aria-pressed', String($(this).hasClass('active')));
    });
    // Every key is captured while the editor is open, except keys a control has taken (its
    // default prevented) and the keys that let a keyboard user move through the editor.
    $(ctx.doc).on('keydown.combo', function (e) {
      if (!editor.isOpen() || e.originalEvent.repeat || e.isDefaultPrevented()) return;
      var $field = $root.find('.combo-key');
      var place = e.target === $field[0] ? 'field' : $root[0].contains(e.target) ? 'editor' : 'outside';
      if (controlKey(e.originalEvent.key, place, !$field.val())) return;
      var usage = KeyCodes.usageOf(e.originalEvent.code);
      if (!usage) return;
      e.preventDefault();
      captured = { usage: usage, name: e.originalEvent.key };
      $root.find('.combo-key').val(captured.name);
    });
    $root.find('.combo-save').on('click', function () {
      var mods = {};
      $root.find('.combo-mod.active').each(function () { mods[$(this).attr('data-mod')] = true; });
      options.onSave(comboValue(captured.usage, mods), comboLabel(captured.name, mods));
      editor.close();
    });
    return editor;
  }

  return { attach: attach, controlKey: controlKey, comboValue: comboValue, comboLabel: comboLabel, usageOf: KeyCodes.usageOf };
});
