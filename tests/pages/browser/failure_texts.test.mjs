// What a user reads when a file or a name is refused, in English and in Chinese, against the
// real program in demo mode: every failure is said in the page's language, names no path and
// carries no system message, and a long text stays inside its dialog.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startProgram, launchBrowser, readLanguage, ask, waitFor, openMainPage } from './harness.mjs';
import { devices as demo } from './demo.mjs';

let program, browser, page;

before(async () => {
  program = await startProgram();
  browser = await launchBrowser();
  page = await openMainPage(browser, program);
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

const language = (code) => readLanguage(path.join(program.dataFolder, `resources/app/res/lang/zqvui_${code}.zqvl`));
const content = () => page.frameLocator('#content-frame');
const waitSrc = (name) => page.waitForFunction((n) => document.getElementById('content-frame').getAttribute('src') === n, name);

async function setLanguage(code) {
  if ((await page.evaluate(() => App.appConfig.Language)) === code) return;
  await Promise.all([page.waitForEvent('load'), page.selectOption('#language', code)]);
  await page.waitForFunction(() => window.App && App.multilang === true);
}

/* The browser shell's path dialog: types the path and confirms (the right-hand button). */
async function chooseFile(file) {
  const dialog = page.locator('.__shell_dialog');
  await dialog.waitFor();
  await dialog.locator('input').fill(file);
  await dialog.locator('button').last().click();
  await dialog.waitFor({ state: 'hidden' });
}

/* Waits for a corner notice with exactly this text; a failure lists the notices shown. */
async function notice(text) {
  await page.waitForFunction((t) => [...document.querySelectorAll('.swal2-toast .swal2-title')].some((e) => e.textContent === t),
    text, { timeout: 10000 }).catch(async () => {
    const shown = await page.evaluate(() => [...document.querySelectorAll('.swal2-toast .swal2-title')].map((e) => e.textContent));
    throw new Error(`no notice "${text}"; shown: ${JSON.stringify(shown)}`);
  });
  // The next check starts without this one.
  await page.evaluate(() => { if (window.Swal) Swal.close(); });
}

const noPathOrSystemText = (text) => {
  assert.doesNotMatch(text, /\/tmp\/|\/etc\/|TELVIK\/|No such file|Permission denied|errno|: [A-Z][a-z]+ [a-z]+$/, text);
};

async function showMouse() {
  await demo.unplugAll(program.control);
  await waitSrc('no_device.html');
  await program.control.ok({ cmd: 'plug', device: 'mouse0', family: 'mouse' });
  await page.waitForFunction(() => ['model_select.html', 'mouse.html'].includes(document.getElementById('content-frame').getAttribute('src')));
  if (await page.evaluate(() => document.getElementById('content-frame').getAttribute('src') === 'model_select.html')) {
    await content().locator('.model-tile').first().click();
  }
  await waitSrc('mouse.html');
  await content().locator('#key-list li').first().waitFor();
}

for (const code of ['en', 'zh']) {
  test(`macro library: refused names and files are said in the page's language (${code})`, async () => {
    await setLanguage(code);
    const L = language(code);
    await showMouse();
    assert.equal(await ask(page, 'addMacroCategory', `Lib ${code}`), true);
    assert.equal(await ask(page, 'addMacro', `Lib ${code}`, 'one'), true);
    await page.locator('#tabs li').nth(1).click();
    await waitSrc('macro_manager.html');
    await content().locator('#category-list li', { hasText: `Lib ${code}` }).click();
    await content().locator('#macro-list li', { hasText: 'one' }).click();

    // Names: the dialog says what a name may hold before anything is typed, and says it again
    // when a name is refused; a very long name's text wraps inside the dialog.
    for (const name of ['a/b', '.hidden', 'x'.repeat(65), 'y'.repeat(300)]) {
      await content().locator('#category-add').click();
      const dialog = page.locator('.swal2-popup:not(.swal2-toast)');
      await dialog.waitFor();
      assert.equal(await dialog.locator('.swal2-html-container').textContent(), L.ux_name_rule);
      await dialog.locator('.swal2-input').fill(name);
      await dialog.locator('.swal2-confirm').click();
      const refused = dialog.locator('.swal2-validation-message');
      await page.waitForFunction(() => {
        const e = document.querySelector('.swal2-validation-message');
        return e && getComputedStyle(e).display !== 'none' && e.textContent;
      });
      const text = await refused.textContent();
      assert.equal(text, L.ux_name_rule, name);
      noPathOrSystemText(text);
      assert.ok(await refused.evaluate((e) => e.scrollWidth <= e.clientWidth + 1), 'the text stays inside the dialog');
      await dialog.locator('.swal2-cancel').click();
      await dialog.waitFor({ state: 'hidden' });
    }
    // The longest name allowed is taken.
    assert.equal(await ask(page, 'addMacroCategory', (code === 'en' ? 'e' : 'z').repeat(64)), true);
    // The back end's own texts come in the page's language.
    assert.equal(await ask(page, 'saveMacro', `Lib ${code}`, 'gone', { Version: 1, Name: 'gone', Content: [] }), L.ux_macro_gone);
    assert.equal(await ask(page, 'delMacroCategory', 'never there'), L.ux_category_gone);

    // A file that is no macro file, and an export to a folder that does not exist.
    await content().locator('#macro-import').click();
    await chooseFile('/etc/passwd');
    await notice(L.ux_import_macro_failed);
    await content().locator('#macro-export').click();
    await chooseFile(path.join(program.root, 'no such folder', 'one.kmf'));
    await notice(L.ux_export_failed);
    const exported = path.join(program.root, `one-${code}.kmf`);
    await content().locator('#macro-export').click();
    await chooseFile(exported);
    await notice(L.ux_export_done);
    assert.ok(fs.existsSync(exported));
    await page.locator('#tabs li').first().click();
    await waitSrc('mouse.html');
  });

  test(`key profiles: a file of another kind or model, and an export that cannot be written (${code})`, async () => {
    await setLanguage(code);
    const L = language(code);
    await showMouse();
    const mouse = content();
    // A macro file is no key profile.
    await mouse.locator('#profile-import').click();
    await chooseFile(path.join(program.root, `one-${code}.kmf`));
    await notice(L.ux_import_profile_failed);
    await mouse.locator('#profile-export').click();
    await chooseFile(path.join(program.root, 'missing', 'mouse.kpf'));
    await notice(L.ux_export_failed);
    const mouseProfile = path.join(program.root, `mouse-${code}.kpf`);
    await mouse.locator('#profile-export').click();
    await chooseFile(mouseProfile);
    await notice(L.ux_export_done);
    await waitFor('the exported profile', () => fs.existsSync(mouseProfile));
    // Read back on the same page it is taken, and says what to do next.
    await mouse.locator('#profile-import').click();
    await chooseFile(mouseProfile);
    await notice(L.ux_profile_imported);

    // The mouse's profile on the keyboard page.
    await demo.unplugAll(program.control);
    await waitSrc('no_device.html');
    await program.control.ok({ cmd: 'plug', device: 'keyboard0', family: 'keyboard' });
    await waitSrc('keyboard.html');
    await content().locator('#le-list li').first().waitFor();
    await content().locator('#profile-import').click();
    await chooseFile(mouseProfile);
    await notice(L.ux_import_profile_failed);
  });
}

for (const code of ['en', 'zh']) {
  test(`macro pauses: an empty pause or one longer than the device holds is refused with a message (${code})`, async () => {
    await setLanguage(code);
    const L = language(code);
    await showMouse();
    const category = `Pauses ${code}`, file = path.join(program.dataFolder, 'accounts', '0', 'macros', category, 'tap');
    const steps = [{ Type: 'KeyDown', Name: 'a', Code: 'KeyA', Lang: '' }, { Type: 'Delay', Name: '40', Code: '40', Lang: '' },
      { Type: 'KeyUp', Name: 'a', Code: 'KeyA', Lang: '' }];
    assert.equal(await ask(page, 'addMacroCategory', category), true);
    assert.equal(await ask(page, 'addMacro', category, 'tap'), true);
    assert.equal(await ask(page, 'saveMacro', category, 'tap', { Version: 1, Name: 'tap', Content: steps }), true);
    const stored = fs.readFileSync(file, 'utf8');
    await page.locator('#tabs li').nth(1).click();
    await waitSrc('macro_manager.html');
    const mm = content();
    await mm.locator('#category-list li', { hasText: category }).click();
    await mm.locator('#macro-list li', { hasText: 'tap' }).click();
    await mm.locator('#step-list .mm-pause').waitFor();
    await mm.locator('#record-edit').click();
    // The mouse holds at most 32766 ms in one pause.
    const cases = [['', L.ux_pause_empty], ['99999999999', L.ux_pause_range.replace('{0}', '32766')],
      ['32767', L.ux_pause_range.replace('{0}', '32766')]];
    for (const [typed, message] of cases) {
      await mm.locator('#step-list .mm-pause').fill(typed);
      await mm.locator('#record-save').click();
      await notice(message);
      assert.equal(await mm.locator('#step-list .mm-pause.invalid').count(), 1, typed);
      assert.equal(fs.readFileSync(file, 'utf8'), stored, 'nothing is saved');
    }
    await mm.locator('#step-list .mm-pause').fill('32766');
    assert.equal(await mm.locator('#step-list .mm-pause.invalid').count(), 0, 'typing clears the mark');
    await mm.locator('#record-save').click();
    await waitFor('the mended pause saved', () => JSON.parse(fs.readFileSync(file, 'utf8')).Content[1].Code === '32766');

    // The fixed pause of the recorder is held to what fits.
    await mm.locator('input[name="delay-type"][value="2"]').check();
    for (const [typed, message, kept] of [['', L.ux_pause_empty, '1000'], ['500000', L.ux_pause_range.replace('{0}', '32766'), '32766'],
      ['250', null, '250']]) {
      await mm.locator('#delay-value').fill(typed);
      await mm.locator('#delay-value').press('Tab');
      if (message) await notice(message);
      assert.equal(await mm.locator('#delay-value').inputValue(), kept);
      assert.equal(await page.evaluate(() => document.getElementById('content-frame').contentWindow.MacroManager.DelayValue), Number(kept));
    }
    await page.locator('#tabs li').first().click();
    await waitSrc('mouse.html');
  });
}
