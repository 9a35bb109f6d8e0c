#!/usr/bin/env node
// The product's device catalogue: the model list, one description folder per model (lighting
// effects, sensor table, advanced settings, key map, default key map, LED map) and the
// artwork sources of every device picture. The files it writes are committed; run it again
// after changing a table here:
//     node tools/content/devices.mjs
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { mouseArt, keyboardArt } from './device_art.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const deviceDir = path.join(root, 'resources/app/device');
const artDir = path.join(root, 'resources-src/art/resources/app/device');

// ---- JSON written for people as well as programs: short values on one line --------------
function fmt(v, indent = '') {
  const flat = JSON.stringify(v);
  if (flat.length <= 160 || v === null || typeof v !== 'object') return flat;
  const inner = indent + '  ';
  if (Array.isArray(v)) return '[\n' + v.map((x) => inner + fmt(x, inner)).join(',\n') + '\n' + indent + ']';
  return '{\n' + Object.entries(v).map(([k, x]) => inner + JSON.stringify(k) + ': ' + fmt(x, inner)).join(',\n') +
    '\n' + indent + '}';
}
const written = new Set();
function write(file, text) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
  written.add(path.resolve(file));
}
const writeJSON = (file, v) => write(file, fmt(v) + '\n');

// ---- sensors: name and resolution table (stage, counts per inch, register code) ----------
const SENSORS = {
  'S203': [[800, 0x10], [1200, 0x18], [1600, 0x20], [2400, 0x30], [3200, 0x40], [4000, 0x50], [5000, 0x64], [6400, 0x80]],
  'S205': [[800, 0x10], [1200, 0x18], [1600, 0x20], [2400, 0x30], [3200, 0x40], [4000, 0x50], [5000, 0x64], [6400, 0x80]],
  'KA8G2': [[800, 0x0E], [1000, 0x11], [1200, 0x15], [1600, 0x1B], [2000, 0x22], [2400, 0x28], [3200, 0x36], [4000, 0x43]],
  'PAN3212X': [[800, 0x15], [1000, 0x1A], [1200, 0x20], [1600, 0x2A], [2000, 0x35], [2400, 0x3F], [3200, 0xAA], [4000, 0xB5]],
  'PAN3220-TJDS': [[800, 0x15], [1000, 0x1A], [1200, 0x20], [1600, 0x2A], [2000, 0x35], [2400, 0x3F], [3200, 0x54], [4000, 0x69]],
  'PAN3610': [[800, 0x04], [1000, 0x05], [1200, 0x06], [1600, 0x08], [2000, 0x0A], [2400, 0x0C], [3200, 0x10], [4000, 0x8A]],
  'PAN3325': [[800, 0x12], [1000, 0x16], [1200, 0x1B], [1600, 0x24], [2000, 0x37], [2400, 0x49], [3200, 0x5C], [4000, 0x73]],
};
const sensorInfo = (name) => ({
  Name: name,
  DPIs: SENSORS[name].map(([dpi, code], i) => ({ Level: i + 1, DPI: dpi, Value: code })),
});

// ---- lighting effects --------------------------------------------------------------------
// Config bits: 1 brightness, 2 speed, 4 direction, 8 colour. FullColor 1: rainbow only.
const MOUSE_EFFECTS = [
  { Name: 'Idle', Lang: 'mouse_le_0', Value: 0, Config: 9 },
  { Name: 'OFF', Lang: 'mouse_le_1', Value: 1, Config: 0 },
  { Name: 'Ever Bright', Lang: 'mouse_le_2', Value: 2, Config: 9 },
  { Name: 'Flickering', Lang: 'mouse_le_3', Value: 3, Config: 11 },
  { Name: 'Breathing', Lang: 'mouse_le_4', Value: 4, Config: 11 },
  { Name: 'Neon Glowing', Lang: 'mouse_le_5', Value: 5, Config: 3, FullColor: 1 },
];
const KB_EFFECT_NAMES = [
  ['Off', 0], ['Static', 9], ['Breathing', 11], ['Spectrum Cycle', 3, 1], ['Wave', 15], ['Rainbow Wave', 7, 1],
  ['Ripple', 11], ['Reactive', 11], ['Starlight', 11], ['Raindrops', 11], ['Snake', 15], ['Crosshair', 11],
  ['Aurora', 7, 1], ['Pulse Rings', 11], ['Sidewinder', 15], ['Fireworks', 11],
];
const KB_MUSIC_NAMES = [
  'Audio Dance - Soft', 'Bright Dazzles - Rock', 'Clouds Rise - Regular', 'Light Variation - Vocals',
  'Babbling Brook- Regular', 'Flowers Blooming- Passion', 'Pearl Drop Jade Plate - Rock', 'Colorful Clouds- Passion',
  'Waterfall- Passion', 'Falling Rain-Regular',
];
const KB_CUSTOM_MODE = 20;
const KB_EFFECTS = [
  ...KB_EFFECT_NAMES.map(([Name, Config, FullColor], i) =>
    ({ Name, Lang: `kb_le_${i}`, Value: i, Config, ...(FullColor ? { FullColor } : {}) })),
  { Name: 'Custom', Lang: 'kb_le_custom', Value: KB_CUSTOM_MODE, Config: 0 },
  // The music effects run in the application; colour comes from the music panel.
  ...KB_MUSIC_NAMES.map((Name, i) => ({ Name, Lang: `kb_le_music${i + 1}`, Value: 101 + i })),
];

// ---- mouse buttons and functions ---------------------------------------------------------
const MF = {
  left: ['Left Click', 'mouse_kf_mouse_left', '0x4181'],
  right: ['Right Click', 'mouse_kf_mouse_right', '0x4182'],
  middle: ['Middle Click', 'mouse_kf_mouse_middle', '0x4184'],
  back: ['Back', 'mouse_kf_mouse_back', '0x4188'],
  advance: ['Advance', 'mouse_kf_mouse_advance', '0x4190'],
  wheelUp: ['Wheel Up', 'mouse_kf_mouse_wheel_up', '0x4201'],
  wheelDown: ['Wheel Down', 'mouse_kf_mouse_wheel_down', '0x42FF'],
  dpiLoop: ['DPI Loop', 'mouse_kf_dpi_loop', '0x4802'],
  dpiPlus: ['DPI+', 'mouse_kf_dpi_plus', '0x4801'],
  dpiSub: ['DPI-', 'mouse_kf_dpi_sub', '0x4800'],
  playPause: ['Play/Pause', 'mouse_kf_media_play_pause', '0x50CD'],
  previous: ['Previous', 'mouse_kf_media_previous', '0x50B6'],
  next: ['Next', 'mouse_kf_media_next', '0x50B5'],
  snipeSub: ['Snipe DPI-', 'mouse_kf_advance_snipe_dpi_sub', '0x480B'],
};
// Button number (the key map's LogicCode) → its language key and English name.
const MOUSE_BUTTONS = {
  0: ['mouse_key_0', 'Key1'], 1: ['mouse_key_1', 'Key2'], 2: ['mouse_key_2', 'Key3'], 3: ['mouse_key_3', 'Key4'],
  4: ['mouse_key_4', 'Key5'], 7: ['mouse_key_7', 'DPI'], 8: ['mouse_key_8', 'Wheel Up'], 9: ['mouse_key_9', 'Wheel Down'],
};
// The four modes: 1 and 2 the everyday layout, 3 resolution on the thumb buttons, 4 media.
const MOUSE_MODES = [
  { 0: 'left', 1: 'right', 2: 'middle', 3: 'back', 4: 'advance', 7: 'dpiLoop', 8: 'wheelUp', 9: 'wheelDown' },
  { 0: 'left', 1: 'right', 2: 'middle', 3: 'back', 4: 'advance', 7: 'dpiLoop', 8: 'wheelUp', 9: 'wheelDown' },
  { 0: 'left', 1: 'right', 2: 'middle', 3: 'dpiSub', 4: 'dpiPlus', 7: 'snipeSub', 8: 'wheelUp', 9: 'wheelDown' },
  { 0: 'left', 1: 'right', 2: 'playPause', 3: 'previous', 4: 'next', 7: 'dpiLoop', 8: 'wheelUp', 9: 'wheelDown' },
];

// ---- the model list ----------------------------------------------------------------------
// FWVersion: high byte the newest release shipped, low byte the variant code the device
// reports (a device matches an entry only when the low bytes agree).
const MODELS = [
  { ModelID: '0x00960025', Name: 'TELVIK Forge K87', Type: 'Keyboard', FWID: '0x00960025', FWVersion: '0x0902' },
  { ModelID: '0x00710004', Name: 'TELVIK Vanta M4', Type: 'Mouse', FWID: '0x00710004', FWVersion: '0x0701',
    sensor: 'S203', shape: 'ergo', sideButtons: true, advance: { SilentAltitude: true, UltralowDelay: true } },
  { ModelID: '0x00710036', Name: 'TELVIK Pike M36', Type: 'Mouse', FWID: '0x00710036', FWVersion: '0x0303',
    sensor: 'KA8G2', shape: 'compact', sideButtons: false, advance: { SilentAltitude: false, UltralowDelay: false } },
  { ModelID: '0x00710012', Name: 'TELVIK Kestrel M12', Type: 'Mouse', FWID: '0x00710012', FWVersion: '0x0502',
    shape: 'classic', bare: true },
  { ModelID: '0x00710012-STD', Name: 'TELVIK Kestrel M12 Standard', Type: 'Mouse', FWID: '0x00710012', FWVersion: '0x0502',
    sensor: 'PAN3212X', shape: 'classic', sideButtons: true, advance: { SilentAltitude: true, UltralowDelay: false } },
  { ModelID: '0x00710012-AIR', Name: 'TELVIK Kestrel M12 Air', Type: 'Mouse', FWID: '0x00710012', FWVersion: '0x0502',
    sensor: 'PAN3212X', shape: 'honeycomb', sideButtons: true, advance: { SilentAltitude: true, UltralowDelay: false } },
  { ModelID: '0x00710106', Name: 'TELVIK Halcyon W6', Type: 'Mouse', FWID: '0x00710106', FWVersion: '0x0404',
    sensor: 'S205', shape: 'honeycomb', sideButtons: true, advance: { SilentAltitude: true, UltralowDelay: true } },
  { ModelID: '0x00710107', Name: 'TELVIK Halcyon W7 Pro', Type: 'Mouse', FWID: '0x00710107', FWVersion: '0x0404',
    sensor: 'PAN3220-TJDS', shape: 'ergo', sideButtons: true, advance: { SilentAltitude: true, UltralowDelay: true } },
  { ModelID: '0x00710101', Name: 'TELVIK Swift W1', Type: 'Mouse', FWID: '0x00710101', FWVersion: '0x0602',
    sensor: 'PAN3610', shape: 'classic', sideButtons: true, advance: { SilentAltitude: true, UltralowDelay: false } },
  { ModelID: '0x00710102', Name: 'TELVIK Swift W2', Type: 'Mouse', FWID: '0x00710102', FWVersion: '0x0602',
    sensor: 'PAN3325', shape: 'compact', sideButtons: true, advance: { UltralowDelay: false } },
  { ModelID: '0x01660003', Name: 'TELVIK Link Receiver', Type: 'Dongle', FWID: '0x01660003', FWVersion: '0x0602' },
  { ModelID: '0x01660004', Name: 'TELVIK Link Receiver Nano', Type: 'Dongle', FWID: '0x01660004', FWVersion: '0x0301' },
];

writeJSON(path.join(deviceDir, 'modellist.json'),
  MODELS.map(({ ModelID, Name, Type, FWID, FWVersion }) => ({ ModelID, Name, Type, FWID, FWVersion })));

// ---- mice --------------------------------------------------------------------------------
for (const m of MODELS.filter((x) => x.Type === 'Mouse')) {
  const dir = path.join(deviceDir, m.ModelID);
  const art = mouseArt(m);
  write(path.join(artDir, m.ModelID, 'device.svg'), art.device);
  if (m.bare) {
    writeJSON(path.join(dir, 'config.json'), {});
    continue;
  }
  writeJSON(path.join(dir, 'config.json'), { LETable: MOUSE_EFFECTS, SensorInfo: sensorInfo(m.sensor), Advance: m.advance });
  // One entry per button the model has, in list order; the marker sits on the button.
  const keymap = art.buttons.map((b, i) => ({
    KeyName: MOUSE_BUTTONS[b.index][0], Show: MOUSE_BUTTONS[b.index][1], LogicCode: b.index, LocationCode: i,
    Position: b.position,
  }));
  writeJSON(path.join(dir, 'data/keymap.json'), keymap);
  const KeySet = MOUSE_MODES.map((mode) => art.buttons.map((b) => {
    const [Name, Lang, Value] = MF[mode[b.index]];
    return { Index: b.index, Name, Lang, Show: Name, Value };
  }));
  writeJSON(path.join(dir, 'data/profile.json'), { KeySet });
  for (const layer of ['outline', 'panel', 'keycap']) {
    write(path.join(artDir, m.ModelID, 'img', `device_${layer}.svg`), art[layer]);
  }
}

// ---- the keyboard ------------------------------------------------------------------------
// Key rows of the 87-key board: [label, key code name, usage or code, width in units, x in units,
// grid column]. The grid (6 rows × 18 columns) is the LED matrix; the keyboard numbers its
// keys and LEDs column by column from the bottom row up, six to a column.
const K = (label, code, value, x, col, w = 1) => ({ label, code, value, x, col, w });
const u = (usage) => 0x2000 | usage;
const KB_ROWS = [
  [K('Esc', 'Escape', u(0x29), 0, 0),
    ...Array.from({ length: 12 }, (_, i) => K(`F${i + 1}`, `F${i + 1}`, u(0x3A + i), [2, 3, 4, 5, 6.5, 7.5, 8.5, 9.5, 11, 12, 13, 14][i], i + 1)),
    K('PrtSc', 'PrintScreen', u(0x46), 15.25, 15), K('ScrLk', 'ScrollLock', u(0x47), 16.25, 16), K('Pause', 'Pause', u(0x48), 17.25, 17)],
  [K('~', 'Backquote', u(0x35), 0, 0),
    ...'1234567890'.split('').map((d, i) => K(d, `Digit${d}`, u(d === '0' ? 0x27 : 0x1E + i), i + 1, i + 1)),
    K('-', 'Minus', u(0x2D), 11, 11), K('+', 'Equal', u(0x2E), 12, 12), K('Backspace', 'Backspace', u(0x2A), 13, 13, 2),
    K('Ins', 'Insert', u(0x49), 15.25, 15), K('Home', 'Home', u(0x4A), 16.25, 16), K('PgUp', 'PageUp', u(0x4B), 17.25, 17)],
  [K('Tab', 'Tab', u(0x2B), 0, 0, 1.5),
    ...'QWERTYUIOP'.split('').map((c, i) => K(c, `Key${c}`, u(0x04 + c.charCodeAt(0) - 65), 1.5 + i, i + 1)),
    K('[', 'BracketLeft', u(0x2F), 11.5, 11), K(']', 'BracketRight', u(0x30), 12.5, 12), K('\\', 'Backslash', u(0x31), 13.5, 13, 1.5),
    K('Del', 'Delete', u(0x4C), 15.25, 15), K('End', 'End', u(0x4D), 16.25, 16), K('PgDn', 'PageDown', u(0x4E), 17.25, 17)],
  [K('Caps', 'CapsLock', u(0x39), 0, 0, 1.75),
    ...'ASDFGHJKL'.split('').map((c, i) => K(c, `Key${c}`, u(0x04 + c.charCodeAt(0) - 65), 1.75 + i, i + 1)),
    K(';', 'Semicolon', u(0x33), 10.75, 10), K("'", 'Quote', u(0x34), 11.75, 11), K('Enter', 'Enter', u(0x28), 12.75, 13, 2.25)],
  [K('Shift', 'ShiftLeft', 0x3200, 0, 0, 2.25),
    ...'ZXCVBNM'.split('').map((c, i) => K(c, `Key${c}`, u(0x04 + c.charCodeAt(0) - 65), 2.25 + i, i + 1)),
    K(',', 'Comma', u(0x36), 9.25, 8), K('.', 'Period', u(0x37), 10.25, 9), K('/', 'Slash', u(0x38), 11.25, 10),
    K('Shift', 'ShiftRight', 0x2200, 12.25, 13, 2.75), K('↑', 'ArrowUp', u(0x52), 16.25, 16)],
  [K('Ctrl', 'ControlLeft', 0x3100, 0, 0, 1.25), K('Win', 'MetaLeft', 0x3800, 1.25, 1, 1.25), K('Alt', 'AltLeft', 0x3400, 2.5, 2, 1.25),
    K('Space', 'Space', u(0x2C), 3.75, 6, 6.25), K('Alt', 'AltRight', 0x2400, 10, 10, 1.25), K('Fn', 'Fn', 0x4830, 11.25, 11, 1.25),
    K('Menu', 'ContextMenu', u(0x65), 12.5, 12, 1.25), K('Ctrl', 'ControlRight', 0x2100, 13.75, 13, 1.25),
    K('←', 'ArrowLeft', u(0x50), 15.25, 15), K('↓', 'ArrowDown', u(0x51), 16.25, 16), K('→', 'ArrowRight', u(0x4F), 17.25, 17)],
];
const ROW_Y = [0, 1.5, 2.5, 3.5, 4.5, 5.5];
const KB_ROWS_N = 6, KB_COLS_N = 18;
const ledIndex = (row, col) => col * KB_ROWS_N + (KB_ROWS_N - 1 - row);
const hex4 = (v) => '0x' + v.toString(16).toUpperCase().padStart(4, '0');

// Key names as the pages show them: the label, with the modifiers told apart.
const showName = (k) => ({ ShiftLeft: 'LShift', ShiftRight: 'RShift', ControlLeft: 'LCtrl', ControlRight: 'RCtrl',
  AltLeft: 'LAlt', AltRight: 'RAlt', MetaLeft: 'LWin' })[k.code] ?? k.label;

const kbKeys = KB_ROWS.flatMap((row, r) => row.map((k) => ({ ...k, row: r, y: ROW_Y[r], index: ledIndex(r, k.col) })));
{
  const seen = new Set();
  for (const k of kbKeys) {
    if (seen.has(k.index)) throw new Error(`two keys on LED ${k.index}`);
    seen.add(k.index);
  }
}
const kbModel = MODELS.find((x) => x.Type === 'Keyboard');
const kbArt = keyboardArt(kbModel, kbKeys);
{
  const dir = path.join(deviceDir, kbModel.ModelID);
  writeJSON(path.join(dir, 'config.json'), { LETable: KB_EFFECTS });
  writeJSON(path.join(dir, 'data/keymap.json'), kbKeys.map((k) => ({
    KeyName: k.code, Show: showName(k), LogicCode: k.index, LocationCode: k.index, Position: kbArt.position(k),
  })));
  writeJSON(path.join(dir, 'data/ledmap.json'), {
    Rows: KB_ROWS_N, Cols: KB_COLS_N,
    LEDSet: kbKeys.map((k) => ({ Row: k.row, Col: k.col, Value: k.index, Name: k.label })),
  });
  // Layers: WIN, WIN-Fn, MAC, MAC-Fn. Fn switches layer (0x4830) in every layer; the Fn
  // layers put media functions on F1-F12 and lock the Windows key; the Mac layers swap the
  // Windows and Alt keys (Option and Command) and have no menu key.
  const media = (name, code) => ({ Name: name, Value: hex4(code) });
  const WIN_FN = {
    F1: media('Media', 0x5183), F2: media('Volume-', 0x50EA), F3: media('Volume+', 0x50E9), F4: media('Mute', 0x50E2),
    F5: media('Stop', 0x50B7), F6: media('Previous', 0x50B6), F7: media('Play/Pause', 0x50CD), F8: media('Next', 0x50B5),
    F9: media('Mail', 0x518A), F10: media('HomePage', 0x5223), F11: media('Calculator', 0x5192), F12: media('Search', 0x5221),
    MetaLeft: { Name: 'Off', Value: '0xFFFF' },
  };
  const MAC = {
    MetaLeft: { Name: 'LAlt', Value: '0x3400' }, AltLeft: { Name: 'LWin', Value: '0x3800' },
    AltRight: { Name: 'RWin', Value: '0x2800' }, ContextMenu: { Name: 'Off', Value: '0xFFFF' },
  };
  const MAC_FN = {
    ...MAC,
    F1: media('Bright-', 0x5070), F2: media('Bright+', 0x506F), F3: media('Computer', 0x5194), F4: media('Search', 0x5221),
    F7: media('Previous', 0x50B6), F8: media('Play/Pause', 0x50CD), F9: media('Next', 0x50B5), F10: media('Mute', 0x50E2),
    F11: media('Volume-', 0x50EA), F12: media('Volume+', 0x50E9),
  };
  const KeySet = [{}, WIN_FN, MAC, MAC_FN].map((over) => kbKeys.map((k) => {
    const o = over[k.code];
    const Name = o ? o.Name : showName(k);
    return { Index: k.index, Name, Show: Name, Value: o ? o.Value : hex4(k.value) };
  }));
  writeJSON(path.join(dir, 'data/profile.json'), { KeySet });
  write(path.join(artDir, kbModel.ModelID, 'device.svg'), kbArt.device);
  for (const layer of ['outline', 'panel', 'keycap']) {
    write(path.join(artDir, kbModel.ModelID, 'img', `device_${layer}.svg`), kbArt[layer]);
  }
}

console.log(`devices: wrote ${written.size} files`);
