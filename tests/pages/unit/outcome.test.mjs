// The rules behind how the pages say how an operation ended: which replies are refusals or reads
// that brought nothing, the
// upgrade's failure texts in both languages, what the update question names, which unusable
// devices the header counts, and the unsaved-changes question's answers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const js = '../../../resources/app/res/js/';
const WriteOutcome = require(js + 'components/write_outcome.js');
const { upgradeOutcomeText } = require(js + 'components/upgrade_outcome.js');
const UpgradeDialog = require(js + 'components/upgrade_dialog.js');
const UnusableIndicator = require(js + 'components/unusable_indicator.js');
const UnsavedGuard = require(js + 'components/unsaved_guard.js');
const AppRules = require(js + 'app.js');

function language(code) {
  const table = {};
  const text = fs.readFileSync(new URL(`../../../resources/app/res/lang/zqvui_${code}.zqvl`, import.meta.url), 'utf8');
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    const eq = line.indexOf('=');
    if (line && !line.startsWith('#') && eq > 0) table[line.slice(0, eq).trim()] = line.slice(eq + 1).trim();
  }
  return (key) => (Object.prototype.hasOwnProperty.call(table, key) ? table[key] : `[${key}]`);
}

test('only exactly true is a write the device took', () => {
  for (const [reply, refused] of [[true, false], [false, true], [null, true], [undefined, true], ['error', true],
    ['The device upgrade failed', true], [1, true], [{}, true]]) {
    assert.equal(WriteOutcome.refused(reply), refused, JSON.stringify(reply));
  }
});

test('a read brought nothing usable: an error reply, or what its check (else null) refuses', () => {
  const isList = Array.isArray;
  for (const [reply, name, valid, unread] of [
    [[{ Value: 21 }], 'GetDPI', isList, false], [null, 'GetDPI', isList, true], ['no answer', 'error', isList, true],
    [{}, 'GetDPI', isList, true], [{ Snipe: 1 }, 'GetConfigData', undefined, false], [null, 'GetConfigData', undefined, true],
    // A reply that may be null ("nothing stored") fails only as an error reply.
    [null, 'GetProfile', () => true, false], [false, 'error', () => true, true],
  ]) {
    assert.equal(WriteOutcome.unread(reply, name, valid), unread, `${name} ${JSON.stringify(reply)}`);
  }
});

test('upgrade failure texts: the program\'s texts translated, others as they came', () => {
  const zh = language('zh');
  const texts = ['The DeviceData does not exist', 'The ModelID does not match', 'The firmware file does not exist',
    'Boot device exists', 'The device switch boot mode failed', 'The device enter boot mode failed', 'The device upgrade failed'];
  for (const t of texts) {
    const z = upgradeOutcomeText(t, zh);
    assert.ok(z && z !== t && !z.startsWith('['), `${t}: ${z}`);
  }
  assert.equal(upgradeOutcomeText('A text of a newer program', zh), 'A text of a newer program');
  // A reply without a text (the stand-by false, a null) still says the update failed.
  for (const reply of [false, null, undefined]) {
    assert.equal(upgradeOutcomeText(reply, zh), upgradeOutcomeText('The device upgrade failed', zh));
  }
});

test('the update question names the model and both releases; a boot loader runs none', () => {
  const models = [{ ModelID: '0x00710012-STD', Name: 'Pike Standard', FWID: '0x00710012', FWVersion: '0x0502' }];
  const appConfig = { ModelSelect: '0x00710012-STD' };
  const wired = { Model: { ModelID: '0x00710012' }, HID: { VendorID: 0x32C2, ProductID: 0x0010 },
    Info: { FWID: 0x00710012, RealFWID: 0, FWVersion: 0x0102 } };
  const boot = { Model: { ModelID: '0x00710012' }, HID: { VendorID: 0x32C2, ProductID: 0x001B },
    Info: { FWID: 0x00710012, FWVersion: 0 } };
  const cases = [
    [{ Device: 'w', ModelID: '0x00710012-STD' }, { w: wired },
      { name: 'Pike Standard', current: 'V0071.0012.0102', next: 'V0071.0012.0502', bootLoader: false }],
    [{ Device: 'b', ModelID: '0x00710012-STD' }, { b: boot },
      { name: 'Pike Standard', current: '', next: 'V0071.0012.0502', bootLoader: true }],
    // A model the list does not know: its ModelID stands for the name, no new release to name.
    [{ Device: 'w', ModelID: '0x00990001' }, { w: wired },
      { name: '0x00990001', current: 'V0071.0012.0102', next: '', bootLoader: false }],
  ];
  for (const [target, devices, expected] of cases) {
    assert.deepEqual(UpgradeDialog.summary(target, devices, models, appConfig, AppRules), expected);
  }
});

test('the header counts the unusable devices the reasons page explains', () => {
  const cases = [
    [null, 0],
    [{ Devices: 'none' }, 0],
    [{ Devices: [{ Reason: 'permission' }, { Reason: 'no_answer' }, { Reason: 'unknown_model' }] }, 3],
    // A reason the page has no words for, and entries that are no devices, are not counted.
    [{ Devices: [{ Reason: 'permission' }, { Reason: 'something_new' }, null, 'x', { }] }, 1],
  ];
  for (const [u, n] of cases) assert.equal(UnusableIndicator.explained(u).length, n, JSON.stringify(u));
});

test('the unsaved-changes question: confirm keeps the work, deny discards it, anything else stays', () => {
  for (const [result, choice] of [[{ isConfirmed: true }, 'save'], [{ isDenied: true }, 'discard'],
    [{ isDismissed: true, dismiss: 'cancel' }, 'stay'], [{ isDismissed: true, dismiss: 'esc' }, 'stay'], [undefined, 'stay']]) {
    assert.equal(UnsavedGuard.choiceOf(result), choice, JSON.stringify(result));
  }
});

test('leaving a page: at once without a check or when it agrees; otherwise once, when the page lets go', () => {
  const win = { console: { log() {} } };
  const guard = UnsavedGuard.create(win, (k) => k);
  let later = 0, stay = 0;
  const count = () => { later += 1; }, back = () => { stay += 1; };
  assert.equal(guard.leave(null, count, back), true);
  assert.equal(guard.leave({}, count, back), true);
  assert.equal(guard.leave({ beforePageUnload: () => true }, count, back), true);
  // A page that cannot be asked (it throws) does not keep the user in it.
  assert.equal(guard.leave({ beforePageUnload: () => { throw new Error('gone'); } }, count, back), true);
  assert.deepEqual([later, stay], [0, 0]);

  let letGo = null;
  assert.equal(guard.leave({ beforePageUnload: (go) => { letGo = go; return false; } }, count, back), false);
  assert.equal(later, 0);
  letGo(); letGo();
  assert.deepEqual([later, stay], [1, 0]);
  assert.equal(guard.leave({ beforePageUnload: (go, keep) => { keep(); keep(); return false; } }, count, back), false);
  assert.deepEqual([later, stay], [1, 1]);
});
