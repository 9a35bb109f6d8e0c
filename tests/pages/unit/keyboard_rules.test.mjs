// The keyboard page's rules: function key values, custom painting, music settings, key states.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const K = require('../../../resources/app/res/js/keyboard.js');

const valueOf = (tabId, label) => {
  const tab = K.TABS.find((t) => t.id === tabId);
  const k = K.tabKeys(tab).find((x) => x.label === label);
  assert.ok(k, `${label} on ${tabId}`);
  return k.value;
};

test('function keys of the four tabs carry the keyboard\'s values', () => {
  const cases = [
    ['primary', 'ESC', '0x2029'], ['primary', 'A', '0x2004'], ['primary', 'F1', '0x203A'], ['primary', '\u2191', '0x2052'],
    ['primary', 'Menu', '0x2065'], ['primary', 'Off', '0xFFFF'], ['primary', 'LCtrl', '0x3100'], ['primary', 'LShift', '0x3200'],
    ['primary', 'LAlt', '0x3400'], ['primary', 'LWin', '0x3800'], ['primary', 'RCtl', '0x2100'], ['primary', 'RShift', '0x2200'],
    ['primary', 'RAlt', '0x2400'], ['primary', 'RWin', '0x2800'], ['primary', '~', '0x2035'], ['primary', '+', '0x202E'],
    ['primary', 'PB', '0x2048'], ['primary', '/', '0x2038'], ['primary', '\u2192', '0x204F'],
    ['numpad', 'NumLock', '0x2053'], ['numpad', 'Num.', '0x2063'], ['numpad', 'NumEnter', '0x2058'], ['numpad', 'Num7', '0x205F'],
    ['media', 'Media', '0x5183'], ['media', 'Play/Pause', '0x50CD'], ['media', 'Search(browser)', '0x5221'],
    ['media', 'Favorite(browser)', '0x522A'], ['media', 'Mute', '0x50E2'],
    ['mouse', 'Left Click', '0x4181'], ['mouse', 'Advance', '0x4190'], ['mouse', 'Back', '0x4188'],
  ];
  for (const [tab, label, value] of cases) assert.equal(valueOf(tab, label), value, `${tab} ${label}`);
  const counts = K.TABS.map((t) => K.tabKeys(t).length);
  // 17 + 17 + 17 + 13 + 13 + 11 keys in the main block, 17 on the pad, 20 media, 5 mouse functions.
  assert.deepEqual(counts, [88, 17, 20, 5]);
  const values = K.TABS.flatMap((t) => K.tabKeys(t).map((k) => k.value));
  assert.equal(new Set(values).size, values.length, 'no value twice');
});

test('combination: Ctrl+A is 0x3104, no box is the base value; only keys below NumLock are base keys', () => {
  assert.equal(K.comboValue('0x2004', { ctrl: true }), '0x3104');
  assert.equal(K.comboValue('0x2004', {}), '0x2004');
  assert.equal(K.comboValue('0x203A', { shift: true, win: true }), '0x3A3A');
  assert.equal(K.comboLabel('A', { win: true, ctrl: true, shift: true }), 'Ctrl+Shift+Win+A');
  for (const [v, base] of [['0x2004', true], ['0x2052', true], ['0x2053', false], ['0x3100', false], ['0x5183', false], ['0xFFFF', false]]) {
    assert.equal(K.isComboBase(v), base, v);
  }
});

test('painting: "Configuring All" names all 120 LEDs, one LED is updated in place or appended', () => {
  const list = [{ Index: 7, Value: '#00ff00' }, { Index: 119, Value: '#0055ff' }];
  K.paintAll(list, '#aa0000');
  assert.equal(list.length, 120);
  assert.deepEqual(list.map((e) => e.Index).sort((a, b) => a - b), [...Array(120).keys()]);
  assert.ok(list.every((e) => e.Value === '#aa0000'));
  K.setLED(list, 5, '#000000');
  assert.equal(list.length, 120);
  assert.equal(list.find((e) => e.Index === 5).Value, '#000000');
  assert.deepEqual(K.setLED([], 3, '#ffffff'), [{ Index: 3, Value: '#ffffff' }]);
});

test('music effects carry gain and smoothing from the sliders; other effects are left alone', () => {
  const cases = [
    [{ BLMode: 101, Gain: 0, Smooth: 0 }, 10, 8, 100, 8],
    [{ BLMode: 110, Gain: 0, Smooth: 0 }, 15, 12, 150, 12],
    [{ BLMode: 105, Gain: 0, Smooth: 0 }, 99, 1, 200, 4],
    [{ BLMode: 20, Gain: 7, Smooth: 3 }, 15, 12, 7, 3],
  ];
  for (const [le, g, s, gain, smooth] of cases) {
    K.withMusicSettings(le, g, s);
    assert.deepEqual([le.Gain, le.Smooth], [gain, smooth], JSON.stringify(le));
  }
  assert.equal(K.gainText(15), '1.5');
  assert.equal(K.gainText(5), '0.5');
  assert.equal(K.previewFill('#ff0000'), 'rgba(255, 0, 0, 0.6)');
  assert.equal(K.previewFill('red'), null);
});

test('key states: disabled defaults, the Fn key without a tip, changed keys', () => {
  for (const [v, off] of [['0x4830', true], ['0xFFFF', true], ['0xffff', true], ['0x0000', true], ['0x2004', false], ['', false]]) {
    assert.equal(K.isDisabledDefault(v), off, v);
  }
  assert.equal(K.showsTip('0x4830'), false);
  assert.equal(K.showsTip('0x2029'), true);
  const def = { Index: 5, Value: '0x2029', Show: 'Esc' };
  assert.equal(K.keyChanged({ ...def, Value: '0x2029' }, def), false);
  assert.equal(K.keyChanged({ ...def, Value: '0x2004' }, def), true);
  assert.equal(K.keyChanged({ ...def, Value: '0x8000', Macro: { Name: 'm' } }, { ...def, Value: '0x8000' }), true);
  assert.equal(K.keyChanged(null, def), false);
  assert.equal(K.isCustomEffect({ Name: 'Custom', Lang: '' }), true);
  assert.equal(K.isCustomEffect({ Name: 'Mine', Lang: 'kb_le_custom' }), true);
  assert.equal(K.isCustomEffect({ Name: 'Static', Lang: 'kb_le_1' }), false);
});
