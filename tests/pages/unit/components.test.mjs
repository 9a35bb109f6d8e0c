// The shared page components' rules: the key table, the combination editor's keys, the
// macro key function, the key function lists and the profile bar's stored key sets.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const js = '../../../resources/app/res/js/components/';
const KeyCodes = require(js + 'key_codes.js');
const Combination = require(js + 'combination_editor.js');
const MacroEditor = require(js + 'macro_editor.js');
const Popup = require(js + 'key_function_popup.js');
const ProfileBar = require(js + 'profile_bar.js');

test('key table: unique names; modifiers have codes but no usage ID', () => {
  const names = KeyCodes.TABLE.map((r) => r[0]);
  assert.equal(new Set(names).size, names.length);
  const cases = [['KeyA', 0x04, 0x04], ['Enter', 0x28, 0x28], ['ContextMenu', 0x65, 0x65],
    ['ControlLeft', 0x1100, 0], ['MetaRight', 0x0800, 0], ['IntlBackslash', null, 0], ['constructor', null, 0]];
  for (const [name, code, usage] of cases) {
    assert.equal(KeyCodes.codeOf(name), code, name);
    assert.equal(KeyCodes.usageOf(name), usage, name);
  }
});

test('combination editor: Tab moves on except in the empty field; Enter/Space press the editor\'s controls', () => {
  const cases = [
    // key, place, field empty, left to the page
    ['Tab', 'field', true, false], ['Tab', 'field', false, true], ['Tab', 'editor', true, true], ['Tab', 'outside', true, true],
    ['Enter', 'editor', false, true], [' ', 'editor', false, true],
    ['Enter', 'field', true, false], [' ', 'field', false, false], ['Enter', 'outside', true, false],
    ['a', 'editor', false, false], ['Escape', 'field', true, false], ['Escape', 'outside', true, false],
  ];
  for (const [key, place, empty, left] of cases) assert.equal(Combination.controlKey(key, place, empty), left, `${key} ${place} ${empty}`);
  assert.equal(Combination.comboValue(Combination.usageOf('Tab'), { alt: true }), '0x342B');
});

test('a macro becomes the key function 0x8000 shown by its name', () => {
  const macro = { Category: 'Games', Name: 'burst', Type: '2', Cycles: '1' };
  assert.deepEqual(MacroEditor.macroKey(macro), { Value: '0x8000', Lang: '', Show: 'burst', Macro: macro });
  assert.deepEqual(MacroEditor.filterMacros(['burst', 'Burst', 'reload'], 'ur'), ['burst', 'Burst']);
});

test('key function lists: an item is found by its group and value only', () => {
  const lists = [{ id: 'mouse', items: [{ value: '0x4181', lang: 'l', label: 'Left Click' }] },
    { id: 'dpi', items: [{ value: '0x4802', lang: 'd', label: 'DPI Loop' }] }];
  assert.equal(Popup.pickedItem(lists, 'mouse', '0x4181').label, 'Left Click');
  assert.equal(Popup.pickedItem(lists, 'dpi', '0x4181'), null);
  assert.equal(Popup.pickedItem(lists, 'media', '0x4181'), null);
  assert.equal(Popup.pickedItem(lists, 'mouse', ''), null); // the placeholder of a list
});

test('profile bar: the stored key set, or a copy of the defaults when none is stored', () => {
  const defaults = [[{ Index: 0, Value: '0x4181' }], [], [], []];
  const stored = [[{ Index: 0, Value: '0x4182' }], [], [], []];
  assert.equal(ProfileBar.keySetOf({ KeySet: stored }, defaults), stored);
  for (const reply of [null, {}, { KeySet: null }, '']) {
    const got = ProfileBar.keySetOf(reply, defaults);
    assert.deepEqual(got, defaults);
    assert.notEqual(got, defaults); // editing the working copy must not change the defaults
  }
  assert.deepEqual(ProfileBar.FILTERS, [{ name: 'Key Profile Files', extensions: ['kpf'] }]);
});

test('profile bar: the keys whose function the device does not hold, in one layer', () => {
  const macro = { Category: 'Keys', Name: 'tapA', Type: '0', Cycles: '1' };
  const held = [[{ Index: 1, Value: '0x4181' }, { Index: 2, Value: '0x50E9' }, { Index: 3, Value: '0x8000', Macro: macro },
    { Index: 4, Value: '0x4184' }], [{ Index: 1, Value: '0x4181' }], [], []];
  const current = [[{ Index: 1, Value: '0x4181' }, { Index: 2, Value: '0x50e9' }, // the same function in other letters
    { Index: 3, Value: '0x8000', Macro: { ...macro, Name: 'tapB' } }, { Index: 5, Value: '0x50E2' }],
  [{ Index: 1, Value: '0x50E2' }], [], []];
  // 3: another macro; 4: only the device has it; 5: only the working copy has it.
  assert.deepEqual(ProfileBar.unappliedKeys(current, held, 0), { 3: true, 4: true, 5: true });
  assert.deepEqual(ProfileBar.unappliedKeys(current, held, 1), { 1: true });
  assert.deepEqual(ProfileBar.unappliedKeys(current, held, 2), {});
  assert.deepEqual(ProfileBar.unappliedKeys(current, null, 3), {});
});

test('page context: a reply that arrives after the frame shows another page is dropped', () => {
  const PageContext = require(js + 'page_context.js');
  const pending = [];
  const Quorin = { devices: { a: 1 }, getModelKeyMap: (model, cb) => pending.push(() => cb({ model })) };
  const win = { document: { id: 'mouse' }, App: { deviceID: 'd', devices: {} }, Quorin };
  const ctx = PageContext.create(win);
  const got = [];
  ctx.Quorin.getModelKeyMap('m1', (v) => got.push(v.model));
  ctx.Quorin.getModelKeyMap('m2', (v) => got.push(v.model));
  assert.equal(ctx.Quorin.devices, Quorin.devices);
  pending.shift()();
  assert.ok(ctx.alive());
  win.document = { id: 'macro manager' };
  pending.shift()();
  assert.equal(ctx.alive(), false);
  assert.deepEqual(got, ['m1']);
});
