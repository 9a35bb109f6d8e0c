// Nothing typed is lost, against the real program in demo mode: leaving the mouse page (a tab,
// another device, the language, "Reselect Model") with key changes not applied, or a macro
// with unsaved steps, asks whether to apply or save, discard or stay.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startProgram, launchBrowser, openMainPage, chooseFirstModel, readLanguage, frameEval, ask, waitFor, screenshotDir } from './harness.mjs';
import { devices as demo } from './demo.mjs';
import { waitDialog, answer, waitNotice, clearNotices } from './outcome.mjs';

let program, browser, page, en, mouseKey;

before(async () => {
  program = await startProgram();
  browser = await launchBrowser();
  page = await openMainPage(browser, program);
  en = readLanguage(path.join(program.dataFolder, 'resources/app/res/lang/zqvui_en.zqvl'));
  await chooseFirstModel(page);
  await mousePage();
  mouseKey = await page.evaluate(() => App.deviceID);
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

const frame = () => page.frameLocator('#content-frame');
/* A key set as the mouse runs it: each mode's buttons and their functions. */
const keyValues = (set) => set.map((l) => l.map((k) => [k.Index, k.Value]));
const frameSrc = () => page.evaluate(() => document.getElementById('content-frame').getAttribute('src'));
const onPage = (src) => page.waitForFunction((s) => document.getElementById('content-frame').getAttribute('src') === s, src);
async function mousePage() {
  await onPage('mouse.html');
  await page.waitForFunction(() => {
    const w = document.getElementById('content-frame').contentWindow;
    // (Not a page being left: the wireless mouse's page has the same address.)
    return w.MouseConfig && !w.pageLeft && w.MouseConfig.keyCurrent && w.MouseConfig.keyApply === false &&
      w.document.querySelector('#key-list li');
  });
}

/* Gives a button that is not Left Click the function Volume+ or Volume- (whichever it lacks). */
async function changeAKey() {
  const { row, value } = await frameEval(page, (w) => {
    const mc = w.MouseConfig, keys = mc.keyCurrent[mc.state().mode];
    const r = mc.keymap.findIndex((e) => keys.some((k) => k.Index === e.LogicCode && k.Value !== '0x4181'));
    const k = keys.find((x) => x.Index === mc.keymap[r].LogicCode);
    return { row: r, value: k.Value === '0x50E9' ? '0x50EA' : '0x50E9' };
  });
  await frame().locator('#key-list li').nth(row).click();
  await frame().locator('.kf-select[data-group="media"]').selectOption(value);
  await frame().locator('#key-list li').nth(row).click();
  const keyCurrent = await frameEval(page, (w) => JSON.parse(JSON.stringify(w.MouseConfig.keyCurrent)));
  assert.equal(await frameEval(page, (w) => w.MouseConfig.keyApply), true);
  return keyCurrent;
}

async function unsavedDialog(text) {
  const d = await waitDialog(page, en.notice_unsaved_title);
  assert.deepEqual([d.text, d.deny, d.cancel], [text, en.notice_unsaved_discard, en.notice_unsaved_stay]);
  return d;
}

// Each way of leaving the mouse page: how to leave, where it leads, and the way back.
const ways = [
  {
    name: 'another tab',
    leave: () => page.locator('#tabs li').nth(1).click(),
    left: () => onPage('macro_manager.html'),
    back: async () => { await page.locator('#tabs li').nth(0).click(); await mousePage(); },
  },
  {
    name: 'another device',
    leave: () => page.locator('#device-select .deviceselect-next').click(),
    left: () => page.waitForFunction((k) => App.deviceID && App.deviceID !== k, mouseKey),
    back: async () => {
      await frameEval(page, (w) => { w.pageLeft = true; });
      await page.locator('#device-select .deviceselect-prev').click();
      await page.waitForFunction((k) => App.deviceID === k, mouseKey);
      await mousePage();
    },
  },
  {
    name: 'another language',
    leave: () => page.locator('#language').selectOption('zh'),
    left: () => page.waitForFunction(() => window.App && App.multilang && App.appConfig.Language === 'zh' && $('#language').val() === 'zh'),
    back: async () => {
      await page.locator('#language').selectOption('en');
      await page.waitForFunction(() => window.App && App.multilang && document.documentElement.lang === 'en');
      await mousePage();
    },
  },
  {
    name: '"Reselect Model"',
    leave: () => frame().locator('#reselect-model').click(),
    left: () => onPage('model_select.html'),
    back: async () => { await chooseFirstModel(page); await mousePage(); },
  },
];

test('leaving the mouse page with key changes not applied asks; "Stay" keeps them, "Discard" leaves', async (t) => {
  for (const w of ways) {
    await t.test(w.name, async () => {
      const changed = await changeAKey();
      const language = await page.evaluate(() => $('#language').val());
      await w.leave();
      const d = await unsavedDialog(en.notice_unsaved_keys);
      assert.equal(d.confirm, en.notice_unsaved_apply);
      if (w.name === 'another tab') await page.screenshot({ path: path.join(screenshotDir(), 'unsaved_keys_en.png') });
      await answer(page, 'cancel');
      // Still here, with the change, the same device and language.
      assert.equal(await frameSrc(), 'mouse.html');
      assert.equal(await page.evaluate(() => App.deviceID), mouseKey);
      assert.equal(await page.evaluate(() => $('#language').val()), language);
      assert.equal(await page.evaluate(() => $('#tabs li.active').index()), 0);
      assert.deepEqual(await frameEval(page, (x) => x.MouseConfig.keyCurrent), changed);
      assert.equal(await frameEval(page, (x) => x.MouseConfig.keyApply), true);

      await w.leave();
      await unsavedDialog(en.notice_unsaved_keys);
      await answer(page, 'deny');
      await w.left();
      await w.back();
    });
  }
});

test('"Apply" applies the key changes on the way out; when the mouse refuses them the page stays', async () => {
  const modelID = await frameEval(page, (w) => w.MouseConfig.state().modelID);
  const changed = await changeAKey();
  const keyMap = (await demo.state(program.control, 'mouse0')).KeyMap;

  await clearNotices(page);
  await program.control.ok({ cmd: 'fault', device: 'mouse0', fault: 'failWrites', count: 3 });
  await page.locator('#tabs li').nth(1).click();
  await unsavedDialog(en.notice_unsaved_keys);
  await answer(page, 'confirm');
  await waitNotice(page, 'error', en.notice_failed_keys);
  assert.equal(await frameSrc(), 'mouse.html');
  assert.equal(await page.evaluate(() => $('#tabs li.active').index()), 0);
  assert.deepEqual(await frameEval(page, (x) => x.MouseConfig.keyCurrent), changed);

  await page.locator('#tabs li').nth(1).click();
  await unsavedDialog(en.notice_unsaved_keys);
  await answer(page, 'confirm');
  await onPage('macro_manager.html');
  await waitNotice(page, 'success', en.notice_applied);
  assert.notEqual((await demo.state(program.control, 'mouse0')).KeyMap, keyMap);
  assert.deepEqual(keyValues((await ask(page, 'getCurrentProfile', modelID)).KeySet), keyValues(changed));
});

test('a macro with unsaved steps asks before another macro or page is shown; "Save" stores the steps', async () => {
  assert.equal(await ask(page, 'addMacroCategory', 'Keep'), true);
  assert.equal(await ask(page, 'addMacro', 'Keep', 'first'), true);
  assert.equal(await ask(page, 'addMacro', 'Keep', 'second'), true);
  // The macro manager reads the library when it is shown.
  await page.locator('#tabs li').nth(0).click();
  await mousePage();
  await page.locator('#tabs li').nth(1).click();
  await onPage('macro_manager.html');
  const mmEval = (fn) => frameEval(page, fn);
  await waitFor('the first macro chosen', async () =>
    JSON.stringify(await mmEval((w) => w.MacroManager && w.MacroManager.selection && w.MacroManager.selection())) === '{"category":"Keep","macro":"first"}');
  const mm = frame();
  await mm.locator('#record-start').click();
  await mm.locator('#record-stop').waitFor({ state: 'visible' });
  await page.keyboard.press('q');
  await mm.locator('#record-stop').click();
  await mm.locator('#record-start').waitFor({ state: 'visible' });
  const recorded = await mmEval((w) => JSON.parse(JSON.stringify(w.MacroManager.macroCurrent)));
  assert.ok(recorded.length >= 2);

  // Another macro of the list: "Stay" keeps the steps, "Discard" shows the other macro.
  await mm.locator('#macro-list li', { hasText: /^second$/ }).click();
  await unsavedDialog(en.notice_unsaved_macro);
  await answer(page, 'cancel');
  assert.deepEqual(await mmEval((w) => w.MacroManager.selection()), { category: 'Keep', macro: 'first' });
  assert.deepEqual(await mmEval((w) => w.MacroManager.macroCurrent), recorded);

  // Another page: "Save" stores the steps, then the page changes.
  await page.locator('#tabs li').nth(0).click();
  const d = await unsavedDialog(en.notice_unsaved_macro);
  assert.equal(d.confirm, en.notice_unsaved_save);
  await answer(page, 'confirm');
  await mousePage();
  assert.deepEqual((await ask(page, 'readMacro', 'Keep', 'first')).Content, recorded);

  // Discarded steps are not stored.
  await page.locator('#tabs li').nth(1).click();
  await onPage('macro_manager.html');
  await waitFor('the stored steps shown', async () =>
    JSON.stringify(await mmEval((w) => w.MacroManager && w.MacroManager.macroCurrent)) === JSON.stringify(recorded));
  await mm.locator('#record-start').click();
  await waitDialog(page, en.mm_model_mri_title);
  await answer(page, 'confirm'); // continue after the stored steps
  await mm.locator('#record-stop').waitFor({ state: 'visible' });
  await page.keyboard.press('w');
  await mm.locator('#record-stop').click();
  await mm.locator('#macro-list li', { hasText: /^second$/ }).click();
  await unsavedDialog(en.notice_unsaved_macro);
  await answer(page, 'deny');
  await waitFor('the second macro shown', async () =>
    JSON.stringify(await mmEval((w) => w.MacroManager && w.MacroManager.selection())) === '{"category":"Keep","macro":"second"}');
  assert.deepEqual((await ask(page, 'readMacro', 'Keep', 'first')).Content, recorded);
});
