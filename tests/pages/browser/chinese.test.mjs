// Every page in English and in Chinese against the emulated devices: a screenshot of each is
// kept, and in Chinese no visible text, tooltip or placeholder may be left in English (the
// Latin words that stay Latin in Chinese are listed in latin.mjs).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startProgram, launchBrowser, screenshotDir, openMainPage } from './harness.mjs';
import { devices as demo } from './demo.mjs';
import { latinLeft, modelWords } from './latin.mjs';

let program, browser, page, models;

before(async () => {
  program = await startProgram();
  browser = await launchBrowser();
  page = await openMainPage(browser, program);
  models = await page.evaluate(() => App.models);
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

const waitSrc = (name) => page.waitForFunction((n) => document.getElementById('content-frame').getAttribute('src') === n, name);
const content = () => page.frameLocator('#content-frame');

async function setLanguage(code) {
  if ((await page.evaluate(() => App.appConfig.Language)) === code) return;
  await Promise.all([page.waitForEvent('load'), page.selectOption('#language', code)]);
  await page.waitForFunction(() => window.App && App.multilang === true);
}

/* A screenshot named after the page and language; in Chinese, the English left on it. */
let left = [];
async function check(name, code) {
  await page.screenshot({ path: path.join(screenshotDir(), `${name}_${code}.png`) });
  if (code !== 'zh') return;
  for (const l of await latinLeft(page, modelWords(models))) left.push({ page: name, ...l });
}
function noEnglishLeft() {
  const found = left;
  left = [];
  assert.deepEqual(found, [], `English shown in Chinese:\n${found.map((l) => `${l.page} ${l.frame} ${l.where}: ${l.text}`).join('\n')}`);
}

/* Waits until the frame's page is built: its first list or tile exists. */
async function pageReady(selector) {
  await content().locator(selector).first().waitFor();
  await page.waitForFunction(() => {
    const d = document.getElementById('content-frame').contentDocument;
    return d && d.readyState === 'complete';
  });
}

for (const code of ['en', 'zh']) {
  test(`the pages with no device, the model choice and the mouse (${code})`, async () => {
    await setLanguage(code);
    await demo.unplugAll(program.control);
    await waitSrc('no_device.html');
    await pageReady('body *');
    await check('page_no_device', code);

    // The variant is chosen anew in each language: the model choice is shown.
    await page.evaluate(() => new Promise((r) => { App.appConfig.ModelSelect = ''; Quorin.saveAppConfig(App.appConfig, r); }));
    await program.control.ok({ cmd: 'plug', device: 'mouse0', family: 'mouse' });
    await waitSrc('model_select.html');
    await pageReady('.model-tile');
    await check('page_model_select', code);
    await content().locator('.model-tile').first().click();
    await waitSrc('mouse.html');
    await pageReady('#key-list li');
    await content().locator('#dpi-rows .dpi-row.current').waitFor();
    await check('page_mouse_dpi', code);
    // The colour picker of a DPI stage ("More Color").
    await content().locator('#dpi-rows .dpi-row .dpi-color').first().hover();
    await content().locator('#dpi-more-color').click();
    await content().locator('.pcr-app.visible').waitFor();
    await check('page_mouse_colour_picker', code);
    await content().locator('#dpi-rows .dpi-row .dpi-value').first().click();
    // The button function pop-up of the first button.
    await content().locator('#key-list li').first().click();
    await check('page_mouse_key_functions', code);
    await content().locator('#key-list li').first().click();
    await content().locator("#set-tabs li").nth(1).click();
    await check('page_mouse_advance', code);
    // The browser shell's file dialog, as the profile import opens it.
    await content().locator('#profile-import').click();
    await page.locator('.__shell_dialog').waitFor();
    await check('page_file_dialog', code);
    await page.locator('.__shell_dialog button').first().click();
    await page.locator('.__shell_dialog').waitFor({ state: 'detached' });

    // The macro manager with its dialog for a new category, refusing a name it cannot hold.
    await page.locator('#tabs li').nth(1).click();
    await waitSrc('macro_manager.html');
    await pageReady('#record-controls');
    await check('page_macro_manager', code);
    await content().locator('#category-add').click();
    await page.locator('.swal2-input').fill('a/b');
    await page.locator('.swal2-confirm').click();
    await page.locator('.swal2-validation-message').waitFor();
    await check('page_macro_manager_name_refused', code);
    await page.locator('.swal2-cancel').click();
    await page.locator('#tabs li').first().click();
    await waitSrc('mouse.html');
    noEnglishLeft();
  });

  test(`the wireless mouse out of range and the keyboard (${code})`, async () => {
    await setLanguage(code);
    await demo.unplugAll(program.control);
    await program.control.ok({ cmd: 'plug', device: 'dongle0', family: 'dongle' });
    await waitSrc('mouse.html');
    await pageReady('#key-list li');
    await program.control.ok({ cmd: 'link', device: 'dongle0', online: false });
    await content().locator('#offline-mask').waitFor();
    await check('page_mouse_offline', code);
    await program.control.ok({ cmd: 'link', device: 'dongle0', online: true });

    await demo.unplugAll(program.control);
    await program.control.ok({ cmd: 'plug', device: 'keyboard0', family: 'keyboard' });
    await waitSrc('keyboard.html');
    await pageReady('#le-list li');
    await content().locator('#func-keys .func-key').first().waitFor();
    await check('page_keyboard', code);
    // The custom effect with its editor.
    await content().locator('#le-list li[data-name="Custom"]').click();
    await content().locator('#custom-editor').waitFor();
    await check('page_keyboard_custom', code);
    await page.locator('#tabs li').nth(1).click();
    await waitSrc('macro_manager.html');
    await pageReady('#record-controls');
    await page.locator('#tabs li').first().click();
    await waitSrc('keyboard.html');
    await pageReady('#le-list li');
    noEnglishLeft();
  });
}
