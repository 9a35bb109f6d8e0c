// The mouse page's rules: values it sends and limits it keeps.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const M = require('../../../resources/app/res/js/mouse.js');

const sensor6 = [800, 1600, 2400, 3200, 4800, 6400].map((dpi, i) => ({ Level: i + 1, DPI: dpi, Value: (i + 1) * 16 }));

test('combination keys: modifiers OR the usage ID, labels in Ctrl, Shift, Alt, Win order', () => {
  const a = M.usageOf('KeyA');
  assert.equal(a, 0x04);
  const cases = [
    [a, { ctrl: true, shift: true }, 'a', '0x3304', 'Ctrl+Shift+a'],
    [a, {}, 'a', '0x2004', 'a'],
    [M.usageOf('F12'), { win: true, alt: true }, 'F12', '0x3C45', 'Alt+Win+F12'],
    [0, { ctrl: true }, '', '0x3100', 'Ctrl+'],
    [M.usageOf('ContextMenu'), { ctrl: true, shift: true, alt: true, win: true }, 'ContextMenu', '0x3F65', 'Ctrl+Shift+Alt+Win+ContextMenu'],
  ];
  for (const [usage, mods, name, value, label] of cases) {
    assert.equal(M.comboValue(usage, mods), value, label);
    assert.equal(M.comboLabel(name, mods), label);
  }
});

test('usage IDs of the keyboard page', () => {
  const cases = [['KeyZ', 0x1D], ['Digit1', 0x1E], ['Digit0', 0x27], ['Enter', 0x28], ['Escape', 0x29],
    ['Space', 0x2C], ['CapsLock', 0x39], ['F1', 0x3A], ['PrintScreen', 0x46], ['ArrowUp', 0x52], ['NumLock', 0x53],
    ['Numpad1', 0x59], ['Numpad0', 0x62], ['NumpadDecimal', 0x63], ['ContextMenu', 0x65],
    ['ShiftLeft', 0], ['ControlLeft', 0], ['MetaLeft', 0], ['toString', 0]];
  for (const [code, usage] of cases) assert.equal(M.usageOf(code), usage, code);
});

test('the only Left Click of a mode cannot be given away', () => {
  const keys = [{ Index: 0, Value: '0x4181' }, { Index: 1, Value: '0x4182' }, { Index: 2, Value: '0x4184' }];
  assert.equal(M.assignCheck(keys, 0, '0x4182'), 'refused');
  assert.equal(M.assignCheck(keys, 0, '0x4181'), 'same');
  assert.equal(M.assignCheck(keys, 1, '0x4181'), 'ok');
  const two = [...keys, { Index: 3, Value: '0x4181' }];
  assert.equal(M.assignCheck(two, 0, '0x50E9'), 'ok');
  assert.equal(M.assignCheck(keys, 5, '0x4181'), 'ok'); // a button without an entry yet
});

test('DPI stages from the mouse: 0xFF ends them, unknown codes keep the row', () => {
  const reply = (values) => values.map((v) => ({ Level: 0, DPI: 0, Value: v }));
  assert.deepEqual(M.parseDPIReply(reply([16, 48, 64, 96, 0xFF, 16, 16, 16]), sensor6),
    { rows: [0, 2, 3, 5], count: 4 });
  assert.deepEqual(M.parseDPIReply(reply([16, 32, 48, 64, 80, 96, 16, 16]), sensor6).count, 8);
  assert.deepEqual(M.parseDPIReply(reply([0xFF]), sensor6), { rows: [], count: 0 });
  assert.deepEqual(M.parseDPIReply(reply([16, 7, 0xFF]), sensor6), { rows: [0, null], count: 2 });
});

test('DPI reset and the stages sent', () => {
  assert.deepEqual(M.dpiReset(6), { count: 6, rows: [0, 1, 2, 3, 4, 5, 5, 5], stage: 3 });
  assert.equal(M.dpiReset(8).stage, 4);
  assert.equal(M.dpiReset(5).stage, 2);
  assert.deepEqual(M.dpiPayload(sensor6, [5, 0, 2, 1], 3), [sensor6[5], sensor6[0], sensor6[2]]);
});

test('configuration data sent back: snipe entries and eight stage colours, the rest as read', () => {
  const read = { XdBMult: 3, XdBDiv: 0, YdBMult: 0, YdBDiv: 0, FiringSpeed: 9,
    SnipeDPIPlus: { Level: 0, DPI: 0, Value: 16 }, SnipeDPISub: { Level: 0, DPI: 0, Value: 16 }, DPILEDs: [] };
  const colours = ['#aa0000', '#00ff00', '#0055ff', '#ff55ff', '#ffff00', '#00ffff', '#ffffff', '#ffa500'];
  const cfg = M.configPayload(read, sensor6, 4, 1, colours);
  assert.equal(cfg.XdBMult, 3);
  assert.equal(cfg.FiringSpeed, 9);
  assert.deepEqual(cfg.SnipeDPIPlus, sensor6[4]);
  assert.deepEqual(cfg.SnipeDPISub, sensor6[1]);
  assert.deepEqual(cfg.DPILEDs, colours.map((Value, Index) => ({ Index, Value })));
  assert.deepEqual(read.DPILEDs, []); // the record as read is left alone
});

test('double-click time and wheel lines stay in their ranges', () => {
  const toSlider = [[500, 5], [900, 0], [200, 10], [1000, 0], [100, 10], [830, 1], [831, 0]];
  for (const [t, s] of toSlider) assert.equal(M.doubleClickSlider(t), s, `${t} ms`);
  assert.equal(M.doubleClickTime(10), 200);
  assert.equal(M.doubleClickTime(0), 900);
  assert.equal(M.doubleClickTime(5), 550);
  const lines = [['250', 100], ['0', 1], ['', 1], ['3', 3], ['1a2', 12], [-1, 1]];
  for (const [text, n] of lines) assert.equal(M.wheelLines(text), n, String(text));
});

test('sliders step once per input unless dragged; speed is shown reversed', () => {
  assert.equal(M.sliderStep(2, 9, 1, false), 3);
  assert.equal(M.sliderStep(2, 0, 1, false), 1);
  assert.equal(M.sliderStep(2, 3, 1, false), 3);
  assert.equal(M.sliderStep(2, 9, 1, true), 9);
  assert.deepEqual([0, 1, 4].map(M.speedToSlider), [4, 3, 0]);
  assert.deepEqual([0, 3, 4].map(M.sliderToSpeed), [4, 1, 0]);
});

test('lighting entries get their defaults; macros filter by name', () => {
  assert.deepEqual(M.leEntry({ Name: 'Idle', Lang: 'mouse_le_0', Value: 0 }),
    { Name: 'Idle', Lang: 'mouse_le_0', Value: 0, Config: 255, FullColor: 0 });
  assert.equal(M.leEntry({ Value: 5, Config: 3, FullColor: 1 }).FullColor, 1);
  assert.deepEqual(M.filterMacros(['reload', 'Reload fast', 'jump'], 'load'), ['reload', 'Reload fast']);
  assert.deepEqual(M.filterMacros(['a', 'b'], ''), ['a', 'b']);
  const models = [{ ModelID: '0x00710012' }, { ModelID: '0x00710012-STD' }, { ModelID: '0x00710012-AIR' }];
  assert.equal(M.resetsLighting('0x00710106', models), true);
  assert.equal(M.resetsLighting('0x00710012-STD', models), true);
  assert.equal(M.resetsLighting('0x00710012-AIR', models), false);
  assert.equal(M.resetsLighting('0x00710004', models), false);
});
