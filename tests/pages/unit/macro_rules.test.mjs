// The macro manager's rules: what each input records and how long the pauses are.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const R = require('../../../resources/app/res/js/macro_manager.js');

test('key events: names as the browser reports them, the eight modifiers by their physical key', () => {
  const cases = [
    [['KeyDown', 'a', 'KeyA'], { Type: 'KeyDown', Name: 'a', Code: 'KeyA', Lang: '' }],
    [['KeyUp', 'A', 'KeyA'], { Type: 'KeyUp', Name: 'A', Code: 'KeyA', Lang: '' }],
    [['KeyDown', 'Escape', 'Escape'], { Type: 'KeyDown', Name: 'Escape', Code: 'Escape', Lang: '' }],
    [['KeyDown', 'Shift', 'ShiftLeft'], { Type: 'KeyDown', Name: 'Left Shift', Code: 'ShiftLeft', Lang: 'mm_record_left_shift' }],
    [['KeyUp', 'Shift', 'ShiftRight'], { Type: 'KeyUp', Name: 'Right Shift', Code: 'ShiftRight', Lang: 'mm_record_right_shift' }],
    [['KeyDown', 'Control', 'ControlLeft'], { Type: 'KeyDown', Name: 'Left Ctrl', Code: 'ControlLeft', Lang: 'mm_record_left_ctrl' }],
    [['KeyDown', 'Control', 'ControlRight'], { Type: 'KeyDown', Name: 'Right Ctrl', Code: 'ControlRight', Lang: 'mm_record_right_ctrl' }],
    [['KeyDown', 'Alt', 'AltLeft'], { Type: 'KeyDown', Name: 'Left Alt', Code: 'AltLeft', Lang: 'mm_record_left_alt' }],
    // Right Alt is AltGraph on many layouts: the physical key decides.
    [['KeyDown', 'AltGraph', 'AltRight'], { Type: 'KeyDown', Name: 'Right Alt', Code: 'AltRight', Lang: 'mm_record_right_alt' }],
    [['KeyDown', 'Meta', 'MetaLeft'], { Type: 'KeyDown', Name: 'Left Win', Code: 'MetaLeft', Lang: 'mm_record_left_win' }],
    [['KeyUp', 'Meta', 'OSRight'], { Type: 'KeyUp', Name: 'Right Win', Code: 'MetaRight', Lang: 'mm_record_right_win' }],
    [['KeyDown', 'Unidentified', 'KeyQ'], null],
    [['KeyDown', '', ''], null],
    [['KeyDown', 'a', '__proto__'], { Type: 'KeyDown', Name: 'a', Code: '__proto__', Lang: '' }],
  ];
  for (const [args, want] of cases) assert.deepEqual(R.keyStep(...args), want, JSON.stringify(args));
});

test('mouse buttons: only the main and the secondary one', () => {
  assert.deepEqual(R.mouseStep(true, 0), { Type: 'MouseDown', Name: 'LeftDown', Code: '0', Lang: 'mm_record_left_down' });
  assert.deepEqual(R.mouseStep(false, 0), { Type: 'MouseUp', Name: 'LeftUp', Code: '0', Lang: 'mm_record_left_up' });
  assert.deepEqual(R.mouseStep(true, 2), { Type: 'MouseDown', Name: 'RightDown', Code: '2', Lang: 'mm_record_right_down' });
  assert.deepEqual(R.mouseStep(false, 2), { Type: 'MouseUp', Name: 'RightUp', Code: '2', Lang: 'mm_record_right_up' });
  for (const b of [1, 3, 4, undefined]) assert.equal(R.mouseStep(true, b), null);
});

test('pauses by mode: measured and rounded, minimum 5 ms, fixed', () => {
  const cases = [
    [0, 1000, 249.5, 250], [0, 1000, 0.4, 0], [0, 1000, -3, 0],
    [1, 1000, 812.7, 5],
    [2, 1000, 3, 1000], [2, 0, 3, 0],
  ];
  for (const [type, value, gap, want] of cases) assert.equal(R.pauseLength(type, value, gap), want, JSON.stringify([type, value, gap]));
  assert.deepEqual(R.pauseStep(250), { Type: 'Delay', Name: '250', Code: '250', Lang: '' });
});

test('macro files from the back end: steps become plain text records; no content is no steps', () => {
  assert.equal(R.steps(null), null);
  assert.equal(R.steps({ Version: 1, Name: 'x', Content: null }), null);
  assert.deepEqual(R.steps({ Content: [{ Type: 'Delay', Name: 7, Code: '7' }, null, 'junk'] }),
    [{ Type: 'Delay', Name: '7', Code: '7', Lang: '' }]);
  assert.equal(R.digits('1a2 3-'), '123');
  assert.equal(R.failureText('The name already exists'), 'The name already exists');
  assert.equal(R.failureText(false), 'false');
});

test('pauses the device cannot hold: empty or longer than its limit, the first one found', () => {
  const step = (code) => ({ Type: 'Delay', Name: code, Code: code, Lang: '' });
  const key = { Type: 'KeyDown', Name: 'a', Code: 'KeyA', Lang: '' };
  assert.equal(R.pauseLimit('Mouse'), 32766);
  assert.equal(R.pauseLimit('Keyboard'), 63750);
  assert.equal(R.pauseLimit(''), 32766, 'without a device: the smaller limit');
  assert.equal(R.pauseLimit('__proto__'), 32766);
  const cases = [
    [[key, step('0'), key], 32766, null],
    [[key, step('32766')], 32766, null],
    [[key, step('32767')], 32766, { index: 1, problem: 'range' }],
    [[step('40000')], 63750, null],
    [[step('99999999999')], 63750, { index: 0, problem: 'range' }],
    [[key, step('5'), step(''), step('99999')], 32766, { index: 2, problem: 'empty' }],
    [[step(' ')], 32766, { index: 0, problem: 'empty' }],
    [[step('1e3')], 32766, { index: 0, problem: 'empty' }],
    [[{ Type: 'KeyDown', Name: '', Code: '', Lang: '' }], 32766, null],
    [[], 32766, null],
  ];
  for (const [steps, max, want] of cases) assert.deepEqual(R.checkPauses(steps, max), want, JSON.stringify(steps));
});

test('the fixed pause field keeps a value the device holds', () => {
  const cases = [
    ['1000', 32766, { value: 1000, problem: '' }],
    ['', 32766, { value: 1000, problem: 'empty' }],
    ['abc', 32766, { value: 1000, problem: 'empty' }],
    ['500000', 32766, { value: 32766, problem: 'range' }],
    ['0', 32766, { value: 0, problem: '' }],
  ];
  for (const [text, max, want] of cases) assert.deepEqual(R.fixedPause(text, max), want, text);
  assert.equal(R.format('0 to {0} ms, {1}', 32766), '0 to 32766 ms, {1}');
});
