/*
 * The macro key table: key code names as keyboard events name them ("KeyA", "ShiftLeft") and
 * the 16-bit codes the devices carry: the USB usage ID (Keyboard/Keypad page) of an ordinary
 * key, modifier bits for the eight modifiers. The back end holds the same rows in the same
 * order (driver/macro_keys.cpp); the content test compares the two, so edit both together.
 *
 * API: KeyCodes.TABLE    the rows [name, code] in their fixed order
 *      KeyCodes.codeOf(name)   the code of a name, or null
 *      KeyCodes.usageOf(name)  the usage ID of an ordinary key, or 0 (modifiers and unknown names)
 */
(function (root, factory) {
  'use strict';
  var api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.KeyCodes = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  var TABLE = [
    ['KeyA', 0x0004], ['KeyB', 0x0005], ['KeyC', 0x0006], ['KeyD', 0x0007], ['KeyE', 0x0008],
    ['KeyF', 0x0009], ['KeyG', 0x000A], ['KeyH', 0x000B], ['KeyI', 0x000C], ['KeyJ', 0x000D],
    ['KeyK', 0x000E], ['KeyL', 0x000F], ['KeyM', 0x0010], ['KeyN', 0x0011], ['KeyO', 0x0012],
    ['KeyP', 0x0013], ['KeyQ', 0x0014], ['KeyR', 0x0015], ['KeyS', 0x0016], ['KeyT', 0x0017],
    ['KeyU', 0x0018], ['KeyV', 0x0019], ['KeyW', 0x001A], ['KeyX', 0x001B], ['KeyY', 0x001C],
    ['KeyZ', 0x001D], ['Digit1', 0x001E], ['Digit2', 0x001F], ['Digit3', 0x0020], ['Digit4', 0x0021],
    ['Digit5', 0x0022], ['Digit6', 0x0023], ['Digit7', 0x0024], ['Digit8', 0x0025], ['Digit9', 0x0026],
    ['Digit0', 0x0027], ['Enter', 0x0028], ['Escape', 0x0029], ['Backspace', 0x002A], ['Tab', 0x002B],
    ['Space', 0x002C], ['Minus', 0x002D], ['Equal', 0x002E], ['BracketLeft', 0x002F],
    ['BracketRight', 0x0030], ['Backslash', 0x0031], ['Semicolon', 0x0033], ['Quote', 0x0034],
    ['Backquote', 0x0035], ['Comma', 0x0036], ['Period', 0x0037], ['Slash', 0x0038], ['CapsLock', 0x0039],
    ['F1', 0x003A], ['F2', 0x003B], ['F3', 0x003C], ['F4', 0x003D], ['F5', 0x003E], ['F6', 0x003F],
    ['F7', 0x0040], ['F8', 0x0041], ['F9', 0x0042], ['F10', 0x0043], ['F11', 0x0044], ['F12', 0x0045],
    ['PrintScreen', 0x0046], ['ScrollLock', 0x0047], ['Pause', 0x0048], ['Insert', 0x0049],
    ['Home', 0x004A], ['PageUp', 0x004B], ['Delete', 0x004C], ['End', 0x004D], ['PageDown', 0x004E],
    ['ArrowRight', 0x004F], ['ArrowLeft', 0x0050], ['ArrowDown', 0x0051], ['ArrowUp', 0x0052],
    ['NumLock', 0x0053], ['NumpadDivide', 0x0054], ['NumpadMultiply', 0x0055], ['NumpadSubtract', 0x0056],
    ['NumpadAdd', 0x0057], ['NumpadEnter', 0x0058], ['Numpad1', 0x0059], ['Numpad2', 0x005A],
    ['Numpad3', 0x005B], ['Numpad4', 0x005C], ['Numpad5', 0x005D], ['Numpad6', 0x005E], ['Numpad7', 0x005F],
    ['Numpad8', 0x0060], ['Numpad9', 0x0061], ['Numpad0', 0x0062], ['NumpadDecimal', 0x0063],
    ['ContextMenu', 0x0065], ['ControlLeft', 0x1100], ['ShiftLeft', 0x1200], ['AltLeft', 0x1400],
    ['MetaLeft', 0x1800], ['ControlRight', 0x0100], ['ShiftRight', 0x0200], ['AltRight', 0x0400],
    ['MetaRight', 0x0800]
  ];

  var byName = {};
  TABLE.forEach(function (row) { byName[row[0]] = row[1]; });

  function codeOf(name) {
    return Object.prototype.hasOwnProperty.call(byName, name) ? byName[name] : null;
  }
  // Ordinary keys carry their usage ID below 0x100; the modifiers carry bits above it.
  function usageOf(name) {
    var c = codeOf(name);
    return c !== null && c < 0x100 ? c : 0;
  }

  return { TABLE: TABLE, codeOf: codeOf, usageOf: usageOf };
});
