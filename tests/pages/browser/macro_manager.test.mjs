// The macro manager page against the real program in demo mode: real key and mouse input in
// Chromium, the library files it writes into the data folder and the dialogs of the main page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startProgram, launchBrowser, openMainPage, chooseFirstModel, screenshotDir, readLanguage, waitFor } from './harness.mjs';

let program, browser, page, mm, en;

const frameSrc = () => page.evaluate(() => document.getElementById('content-frame').getAttribute('src'));
const frameEval = (fn, arg) => page.evaluate(([src, a]) => {
  const w = document.getElementById('content-frame').contentWindow;
  return (0, eval)(`(${src})`)(w, a);
}, [fn.toString(), arg]);
const steps = () => frameEval((w) => JSON.parse(JSON.stringify(w.MacroManager.macroCurrent)));
const saved = () => frameEval((w) => JSON.parse(JSON.stringify(w.MacroManager.macroSaved)));
const selection = () => frameEval((w) => w.MacroManager.selection());
const macroFile = (category, name) => path.join(program.dataFolder, 'accounts', '0', 'macros', category, name);
const readStored = (category, name) => fs.readFileSync(macroFile(category, name), 'utf8');
// Dialogs only: the corner notices (toasts) of SweetAlert2 are popups too.
const popup = () => page.locator('.swal2-popup:not(.swal2-toast)');

const key = (Type, Name, Code, Lang = '') => ({ Type, Name, Code, Lang });
const pause = (ms) => ({ Type: 'Delay', Name: String(ms), Code: String(ms), Lang: '' });
/* A key pressed and released with the given pause between. */
const tap = (name, code, ms, lang = '') => [key('KeyDown', name, code, lang), pause(ms), key('KeyUp', name, code, lang)];

async function showMacroManager() {
  await page.locator('#tabs li').nth(1).click();
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'macro_manager.html');
  await page.waitForFunction(() => {
    const w = document.getElementById('content-frame').contentWindow;
    return w.MacroManager && w.MacroManager.selection && w.document.readyState === 'complete';
  });
  mm = page.frameLocator('#content-frame');
}

async function selectMacro(name) {
  await mm.locator('#macro-list li', { hasText: new RegExp(`^${name}$`) }).click();
  await waitFor(`macro ${name}`, async () => (await selection()).macro === name);
}

async function record(fn) {
  await mm.locator('#record-start').click();
  await mm.locator('#record-stop').waitFor({ state: 'visible' });
  await fn();
  await mm.locator('#record-stop').click();
  await mm.locator('#record-start').waitFor({ state: 'visible' });
}

async function fileDialog(file, buttonText) {
  const dialog = page.locator('.__shell_dialog');
  await dialog.waitFor();
  assert.match(await dialog.textContent(), /Key Macro Files \(\*\.kmf\)/);
  await dialog.locator('input').fill(file);
  await dialog.locator('button', { hasText: buttonText }).click();
}

before(async () => {
  program = await startProgram();
  browser = await launchBrowser();
  page = await openMainPage(browser, program);
  en = readLanguage(path.join(program.dataFolder, 'resources/app/res/lang/zqvui_en.zqvl'));
  await chooseFirstModel(page); // the first tab then shows the mouse page
  await showMacroManager();
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

test('categories and macros are added through their dialogs; a taken name keeps the dialog open', async () => {
  await mm.locator('#category-add').click();
  await popup().waitFor();
  assert.equal(await popup().locator('.swal2-title').textContent(), en.mm_model_amc_title);
  assert.equal(await popup().locator('.swal2-input').getAttribute('placeholder'), en.mm_model_amc_name);
  assert.equal(await popup().locator('.swal2-confirm').textContent(), en.mm_model_confirm);
  assert.equal(await popup().locator('.swal2-cancel').textContent(), en.mm_model_cancel);
  await popup().locator('.swal2-input').fill('  FPS ');
  await popup().locator('.swal2-confirm').click();
  await popup().waitFor({ state: 'hidden' });
  await mm.locator('#category-list li.selected', { hasText: 'FPS' }).waitFor();
  assert.ok(fs.statSync(path.join(program.dataFolder, 'accounts', '0', 'macros', 'FPS')).isDirectory());

  await mm.locator('#category-add').click();
  await popup().locator('.swal2-input').fill('FPS');
  await popup().locator('.swal2-confirm').click();
  await popup().locator('.swal2-validation-message', { hasText: en.mm_model_amc_exists }).waitFor();
  assert.ok(await popup().isVisible());
  await popup().locator('.swal2-cancel').click();
  await popup().waitFor({ state: 'hidden' });
  assert.deepEqual(await mm.locator('#category-list li').allTextContents(), ['FPS']);

  for (const name of ['burst', 'spare']) {
    await mm.locator('#macro-add').click();
    await popup().waitFor();
    assert.equal(await popup().locator('.swal2-title').textContent(), en.mm_model_amn_title);
    assert.equal(await popup().locator('.swal2-input').getAttribute('placeholder'), en.mm_model_amn_name);
    await popup().locator('.swal2-input').fill(name);
    await popup().locator('.swal2-confirm').click();
    await popup().waitFor({ state: 'hidden' });
    await mm.locator('#macro-list li', { hasText: name }).waitFor();
  }
  // The first macro of the empty category became the selection and stays it; a new macro opens empty.
  assert.deepEqual(await selection(), { category: 'FPS', macro: 'burst' });
  assert.equal(readStored('FPS', 'burst'), '');
  assert.deepEqual(await steps(), []);
  assert.equal(await mm.locator('#step-list li').count(), 0);
});

test('recording with "Minimum Delay": keys, modifiers by name, right button; middle click and Escape', async () => {
  // Escape normally hides the window; while recording it is a key like any other.
  await page.evaluate(() => { window.closeAppCalls = 0; Quorin.closeApp = () => { window.closeAppCalls += 1; }; });
  await mm.locator('input[name="delay-type"][value="1"]').check();
  assert.equal(await mm.locator('#delay-value').isDisabled(), true);
  await record(async () => {
    await page.keyboard.down('a');
    await page.keyboard.up('a');
    await page.keyboard.press('AltRight');
    await mm.locator('#step-list').click({ button: 'middle' });
    await mm.locator('#step-list').click({ button: 'right' });
    await page.keyboard.press('Escape');
  });
  assert.deepEqual(await steps(), [
    ...tap('a', 'KeyA', 5), pause(5),
    ...tap('Right Alt', 'AltRight', 5, 'mm_record_right_alt'), pause(5),
    key('MouseDown', 'RightDown', '2', 'mm_record_right_down'), pause(5), key('MouseUp', 'RightUp', '2', 'mm_record_right_up'), pause(5),
    ...tap('Escape', 'Escape', 5),
  ]);
  assert.equal(await page.evaluate(() => window.closeAppCalls), 0);
  const texts = await mm.locator('#step-list li').evaluateAll((lis) => lis.map((li) => {
    const field = li.querySelector('.mm-pause');
    return field ? field.value + ' ms' : li.querySelector('.mm-step-text').textContent;
  }));
  assert.deepEqual(texts.slice(0, 5), ['"a"', '5 ms', '"a"', '5 ms', `"${en.mm_record_right_alt}"`]);
  assert.equal(texts[8], `"${en.mm_record_right_down}"`);
  assert.match(await mm.locator('#record-save').getAttribute('class'), /\bunsaved\b/);

  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => window.closeAppCalls), 1);
});

test('save writes the library file; edit mode edits pauses, deletes and replaces steps; cancel restores', async () => {
  const recorded = await steps();
  await mm.locator('#record-save').click();
  await waitFor('the saved macro file', () => readStored('FPS', 'burst') !== '');
  assert.deepEqual(JSON.parse(readStored('FPS', 'burst')), { Version: 1, Name: 'burst', Content: recorded });
  // The file may be in place before the page has the answer: the mark goes with the answer.
  await waitFor('the save mark off', async () => !/\bunsaved\b/.test(await mm.locator('#record-save').getAttribute('class')));

  await mm.locator('#record-edit').click();
  const rows = mm.locator('#step-list li');
  assert.equal(await rows.nth(1).locator('.mm-pause').isEnabled(), true);
  await rows.nth(1).locator('.mm-pause').fill('12a3');
  assert.equal(await rows.nth(1).locator('.mm-pause').inputValue(), '123');
  await rows.nth(3).locator('.mm-step-delete').click();              // the pause after "a" up
  await rows.nth(0).locator('.mm-step-replace').click();             // "a" down becomes "b" down
  await page.keyboard.down('b');
  await page.keyboard.up('b');
  const edited = [key('KeyDown', 'b', 'KeyB'), pause(123), key('KeyUp', 'a', 'KeyA'), ...recorded.slice(4)];
  assert.deepEqual(await steps(), edited);
  assert.equal(await rows.nth(0).locator('.mm-step-text').textContent(), '"b"');
  assert.match(await mm.locator('#record-save').getAttribute('class'), /\bunsaved\b/);
  // A replaced step keeps its buttons: replace it once more, with the main mouse button.
  await rows.nth(0).locator('.mm-step-replace').click();
  await mm.locator('#step-list').click({ position: { x: 5, y: 5 } });
  assert.deepEqual((await steps())[0], key('MouseDown', 'LeftDown', '0', 'mm_record_left_down'));
  await page.screenshot({ path: path.join(screenshotDir(), 'macro_manager_edit.png') });

  await mm.locator('#record-cancel').click();
  assert.deepEqual(await steps(), recorded);
  assert.equal(await rows.count(), recorded.length);
  assert.equal(await rows.nth(1).locator('.mm-pause').isDisabled(), true);
  assert.equal(await rows.nth(0).locator('.mm-step-replace').isVisible(), false);

  await mm.locator('#record-edit').click();
  await rows.nth(0).locator('.mm-step-replace').click();
  await page.keyboard.press('b');
  await mm.locator('#record-save').click();
  await waitFor('the edited macro on disk', () => JSON.parse(readStored('FPS', 'burst')).Content[0].Name === 'b');
  assert.deepEqual(JSON.parse(readStored('FPS', 'burst')).Content, [key('KeyDown', 'b', 'KeyB'), ...recorded.slice(1)]);
  // Save leaves edit mode once the page has the answer (the file is written before it).
  await waitFor('edit mode left', async () => !(await rows.nth(0).locator('.mm-step-replace').isVisible()));
});

test('the mouse page offers the saved macro', async () => {
  await page.locator('#tabs li').nth(0).click();
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'mouse.html');
  const mouse = page.frameLocator('#content-frame');
  await mouse.locator('#macro-list li[data-name="burst"]').waitFor({ state: 'attached' });
  assert.deepEqual(await mouse.locator('#macro-category option').allTextContents(), ['FPS']);
  assert.deepEqual(await mouse.locator('#macro-list li').evaluateAll((l) => l.map((e) => e.getAttribute('data-name'))), ['burst', 'spare']);
  await showMacroManager();
  // The page chooses the first macro once the library's lists are read.
  await waitFor('a macro chosen', async () => (await selection()).macro !== null);
  assert.deepEqual(await selection(), { category: 'FPS', macro: 'burst' });
  await waitFor('the stored steps', async () => (await steps()).length > 0);
});

test('"Record Delay" measures the gaps in whole milliseconds; the first input has no pause', async () => {
  await selectMacro('spare');
  await mm.locator('input[name="delay-type"][value="0"]').check();
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 60000);
  try {
    await record(async () => {
      await page.keyboard.down('a');
      await page.clock.fastForward(250);
      await page.keyboard.up('a');
      await page.clock.fastForward(1234);
      await mm.locator('#step-list').click();
    });
  } finally {
    await page.clock.resume();
  }
  const got = await steps();
  assert.deepEqual(got.slice(0, 4), [key('KeyDown', 'a', 'KeyA'), pause(250), key('KeyUp', 'a', 'KeyA'), pause(1234)]);
  assert.deepEqual(got.slice(4), [key('MouseDown', 'LeftDown', '0', 'mm_record_left_down'), got[5],
    key('MouseUp', 'LeftUp', '0', 'mm_record_left_up')]);
  assert.match(got[5].Name, /^\d+$/);
});

test('a fixed pause, and the question before recording over existing steps: continue appends, clear starts anew', async () => {
  const before = await steps();
  await mm.locator('input[name="delay-type"][value="2"]').check();
  await mm.locator('#delay-value').fill('3x00');
  assert.equal(await mm.locator('#delay-value').inputValue(), '300');

  await mm.locator('#record-start').click();
  await popup().waitFor();
  assert.equal(await popup().locator('.swal2-title').textContent(), en.mm_model_mri_title);
  assert.equal(await popup().locator('.swal2-html-container').textContent(), en.mm_model_mri_info);
  assert.equal(await popup().locator('.swal2-cancel').textContent(), en.mm_model_mri_clear);
  await popup().locator('.swal2-confirm', { hasText: en.mm_model_mri_continue }).click();
  await mm.locator('#record-stop').waitFor({ state: 'visible' });
  await page.keyboard.press('c');
  await mm.locator('#record-stop').click();
  assert.deepEqual(await steps(), [...before, ...tap('c', 'KeyC', 300)]);

  await mm.locator('#record-start').click();
  await popup().locator('.swal2-cancel').click();
  await mm.locator('#record-stop').waitFor({ state: 'visible' });
  await page.keyboard.press('d');
  await mm.locator('#record-stop').click();
  assert.deepEqual(await steps(), tap('d', 'KeyD', 300));

  // Never saved: cancel goes back to the empty macro.
  await mm.locator('#record-cancel').click();
  assert.deepEqual(await steps(), []);
  assert.equal(readStored('FPS', 'spare'), '');
});

test('export, then import: an existing name asks first, cancel keeps the stored macro, confirm replaces it', async () => {
  await selectMacro('burst');
  await waitFor('the stored steps', async () => (await steps()).length > 0);
  const stored = readStored('FPS', 'burst');
  const file = path.join(program.root, 'exported');
  await mm.locator('#macro-export').click();
  await fileDialog(file, 'Save');
  await waitFor('the exported file', () => fs.existsSync(file + '.kmf'));
  const exported = JSON.parse(fs.readFileSync(file + '.kmf', 'utf8'));
  assert.deepEqual(exported, JSON.parse(stored));

  exported.Content = tap('z', 'KeyZ', 40);
  fs.writeFileSync(file + '.kmf', JSON.stringify(exported));
  await mm.locator('#macro-import').click();
  await fileDialog(file + '.kmf', 'Open');
  await popup().waitFor();
  assert.equal(await popup().locator('.swal2-title').textContent(), en.mm_model_ama_title);
  assert.equal(await popup().locator('.swal2-html-container').textContent(),
    `${en.mm_model_ama_info_1} "burst" ${en.mm_model_ama_info_2}`);
  await popup().locator('.swal2-cancel').click();
  await popup().waitFor({ state: 'hidden' });
  assert.equal(readStored('FPS', 'burst'), stored);
  assert.deepEqual(await steps(), JSON.parse(stored).Content);

  await mm.locator('#macro-import').click();
  await fileDialog(file + '.kmf', 'Open');
  await popup().locator('.swal2-confirm').click();
  await waitFor('the imported steps on disk', () => JSON.parse(readStored('FPS', 'burst')).Content.length === 3);
  assert.deepEqual(JSON.parse(readStored('FPS', 'burst')), { Version: 1, Name: 'burst', Content: tap('z', 'KeyZ', 40) });
  await waitFor('the imported steps shown', async () => JSON.stringify(await steps()) === JSON.stringify(tap('z', 'KeyZ', 40)));
  assert.deepEqual(await saved(), tap('z', 'KeyZ', 40));

  // A new name is added to the selected category without a question and becomes the selection.
  fs.writeFileSync(file + '.kmf', JSON.stringify({ Version: 1, Name: 'fresh', Content: tap('x', 'KeyX', 7) }));
  await mm.locator('#macro-import').click();
  await fileDialog(file + '.kmf', 'Open');
  await waitFor('the new macro selected', async () => (await selection()).macro === 'fresh');
  await waitFor('its steps shown', async () => (await steps()).length === 3);
  assert.deepEqual(JSON.parse(readStored('FPS', 'fresh')), { Version: 1, Name: 'fresh', Content: tap('x', 'KeyX', 7) });
  assert.equal(await popup().isVisible(), false);
});

test('switching tabs while recording shows "mm_model_mre_info" and stays on the macro manager', async () => {
  await selectMacro('spare'); // empty: recording starts without a question
  await record(async () => {
    await page.keyboard.press('e');
    await page.locator('#tabs li').nth(0).click();
    await popup().waitFor();
    assert.equal(await popup().locator('.swal2-title').textContent(), en.mm_model_mre_title);
    assert.equal(await popup().locator('.swal2-html-container').textContent(), en.mm_model_mre_info);
    await popup().locator('.swal2-confirm', { hasText: en.mm_model_confirm }).click();
    await popup().waitFor({ state: 'hidden' });
    assert.equal(await frameSrc(), 'macro_manager.html');
    assert.equal(await page.evaluate(() => $('#tabs li.active').index()), 1);
  });
  // Stopped, the tab may be left once the unsaved steps are dealt with: here they are discarded.
  await page.locator('#tabs li').nth(0).click();
  await popup().waitFor();
  assert.equal(await popup().locator('.swal2-html-container').textContent(), en.notice_unsaved_macro);
  await popup().locator('.swal2-deny', { hasText: en.notice_unsaved_discard }).click();
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'mouse.html');
  await showMacroManager();
});

test('deleting a macro asks nothing; deleting a category asks first', async () => {
  await selectMacro('fresh');
  await mm.locator('#macro-delete').click();
  await waitFor('the macro removed', () => !fs.existsSync(macroFile('FPS', 'fresh')));
  await waitFor('the list without it', async () => !(await mm.locator('#macro-list li').allTextContents()).includes('fresh'));
  assert.equal(await popup().isVisible(), false);
  assert.deepEqual(await selection(), { category: 'FPS', macro: 'burst' });

  await mm.locator('#category-delete').click();
  await popup().waitFor();
  assert.equal(await popup().locator('.swal2-title').textContent(), en.mm_model_dmc_title);
  await popup().locator('.swal2-cancel').click();
  await popup().waitFor({ state: 'hidden' });
  assert.ok(fs.existsSync(macroFile('FPS', 'burst')));

  await mm.locator('#category-delete').click();
  await popup().locator('.swal2-confirm').click();
  await waitFor('the category removed', () => !fs.existsSync(path.join(program.dataFolder, 'accounts', '0', 'macros', 'FPS')));
  await waitFor('empty lists', async () => (await mm.locator('#category-list li, #macro-list li, #step-list li').count()) === 0);
  assert.deepEqual(await selection(), { category: null, macro: null });
});
