// The keyboard page offers only what works: the lighting controls an effect uses, painting
// that says why it cannot, "Set" buttons that wait for a selection, and remapped keys whose
// new label replaces the printed legend. Against the emulated keyboard of demo mode.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startProgram, launchBrowser, readLanguage, screenshotDir, waitFor, frameEval as harnessEval, openMainPage } from './harness.mjs';
import { devices as demo } from './demo.mjs';

let program, browser, page, kb, en;

const frameEval = (fn, arg) => harnessEval(page, fn, arg);
const state = () => demo.state(program.control, 'keyboard0');

before(async () => {
  program = await startProgram({ keep: 'keyboard' });
  browser = await launchBrowser();
  page = await openMainPage(browser, program);
  await page.waitForFunction(() => {
    const w = document.getElementById('content-frame').contentWindow;
    return document.getElementById('content-frame').getAttribute('src') === 'keyboard.html' && w && w.KBConfig &&
      w.KBConfig.keySaved && w.document.querySelectorAll('#device .device-keystate').length > 0;
  }, null, { timeout: 20000 });
  kb = page.frameLocator('#content-frame');
  en = readLanguage(path.join(program.dataFolder, 'resources/app/res/lang/zqvui_en.zqvl'));
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

async function notice(text) {
  await page.waitForFunction((t) => [...document.querySelectorAll('.swal2-toast .swal2-title')].some((e) => e.textContent === t),
    text, { timeout: 10000 });
  await page.evaluate(() => { if (window.Swal) Swal.close(); });
}
const shown = () => frameEval((w) => ['#le-brightness', '#le-speed', '#le-direction', '#le-color-block', '#custom-editor']
  .filter((sel) => w.document.querySelector(sel).offsetParent !== null));
const visibleSwatches = () => frameEval((w) => [...w.document.querySelectorAll('#le-color .le-swatch')]
  .filter((e) => e.offsetParent !== null).length);

test('each effect shows only the controls its description names', async () => {
  // [effect, controls shown, swatches shown]: Config bits 1 brightness, 2 speed, 4 direction, 8 colour;
  // a full-colour effect shows its one rainbow swatch.
  const table = [
    ['Off', [], 0],
    ['Static', ['#le-brightness', '#le-color-block'], 8],
    ['Breathing', ['#le-brightness', '#le-speed', '#le-color-block'], 8],
    ['Spectrum Cycle', ['#le-brightness', '#le-speed', '#le-color-block'], 1],
    ['Wave', ['#le-brightness', '#le-speed', '#le-direction', '#le-color-block'], 8],
    ['Rainbow Wave', ['#le-brightness', '#le-speed', '#le-direction', '#le-color-block'], 1],
    ['Custom', ['#custom-editor'], 0],
  ];
  for (const [name, controls, swatches] of table) {
    await kb.locator(`#le-list li[data-name="${name}"]`).click();
    await kb.locator(`#le-list li.active[data-name="${name}"]`).waitFor();
    assert.deepEqual(await shown(), controls, name);
    if (swatches) assert.equal(await visibleSwatches(), swatches, name);
  }
  // A change made on the keyboard itself redraws the controls for its effect too.
  await kb.locator('#le-list li[data-name="Off"]').click();
  await waitFor('the keyboard off', async () => (await state()).LED.Mode === 0);
  await program.control.ok({ cmd: 'press', device: 'keyboard0', button: 'effect' });
  await kb.locator('#le-list li.active[data-name="Static"]').waitFor();
  assert.deepEqual(await shown(), ['#le-brightness', '#le-color-block']);
});

test('custom paint says why it cannot paint instead of doing nothing', async () => {
  await kb.locator('#le-list li[data-name="Custom"]').click();
  await kb.locator('#custom-editor').waitFor();
  const before = (await state()).CustomLE;
  await kb.locator('#led-settings').uncheck();
  await kb.locator('#paint-colors .le-swatch').first().click();
  await notice(en.ux_custom_needs_led);
  assert.equal((await state()).CustomLE, before, 'nothing painted');
  await kb.locator('#led-settings').check();
  await kb.locator('input[name=custom-mode][value=keys]').check();
  await kb.locator('#paint-colors .le-swatch').first().click();
  await notice(en.ux_custom_needs_key);
  // With a key chosen it paints.
  await kb.locator('#device .device-keylight[data-locationcode="5"]').click();
  await kb.locator('#paint-colors .le-swatch[data-colour="#00ff00"]').click();
  await waitFor('Esc painted', async () => (await state()).CustomLE !== before);
  await kb.locator('#led-settings').uncheck();
  await kb.locator('input[name=custom-mode][value=all]').check();
});

test('"Set" of the combination and of the macro wait for what they need', async () => {
  await kb.locator('#le-list li[data-name="Static"]').click();
  const disabled = (sel) => kb.locator(sel).isDisabled();
  assert.equal(await disabled('#combo-set'), true, 'no base key, no key');
  assert.equal(await disabled('#macro-save'), true, 'no key, no macro');
  // A base key alone is not enough, and picking a function without a key says so.
  await kb.locator('#func-tabs li', { hasText: 'Primary' }).click();
  await kb.locator('#func-keys .func-key[aria-label="A"]').click();
  assert.equal(await disabled('#combo-set'), true);
  await kb.locator('#func-tabs li', { hasText: 'Media' }).click();
  await kb.locator('#func-keys .func-key[aria-label="Mute"]').click();
  await notice(en.ux_select_key_first);
  await kb.locator('#device .device-keystate[data-logiccode="2"]').click();
  assert.equal(await disabled('#combo-set'), false);
  assert.equal(await disabled('#macro-save'), true, 'still no macro chosen');
  // Deselecting the key takes "Set" away again.
  await kb.locator('#device .device-keystate[data-logiccode="2"]').click();
  assert.equal(await disabled('#combo-set'), true);
});

test('a remapped key shows its new label instead of the legend, cut with an ellipsis, whole in its tooltip', async () => {
  const caps = kb.locator('#device .device-keystate[data-logiccode="2"]');
  await caps.click();
  await kb.locator('#func-tabs li', { hasText: 'Primary' }).click();
  await kb.locator('#func-keys .func-key[aria-label="A"]').click();
  for (const mod of ['ctrl', 'shift']) await kb.locator(`#combo-row input[data-mod=${mod}]`).check();
  await kb.locator('#combo-set').click();
  for (const mod of ['ctrl', 'shift']) await kb.locator(`#combo-row input[data-mod=${mod}]`).uncheck();
  const look = await caps.evaluate((el) => {
    const label = el.querySelector('.key-label');
    const cs = getComputedStyle(el), ls = getComputedStyle(label);
    const box = el.getBoundingClientRect(), lb = label.getBoundingClientRect();
    return { text: label.textContent, title: el.title, background: cs.backgroundColor, overflow: ls.textOverflow,
      inside: lb.left >= box.left - 0.5 && lb.right <= box.right + 0.5, cut: label.scrollWidth > label.clientWidth };
  });
  assert.equal(look.text, 'Ctrl+Shift+A');
  assert.equal(look.title, 'Ctrl+Shift+A');
  assert.equal(look.overflow, 'ellipsis');
  assert.ok(look.inside, 'the label starts and ends inside its key');
  assert.ok(look.cut, 'the long label is shortened on the Caps key');
  assert.equal(look.background, 'rgb(28, 28, 28)', 'the printed legend is covered');
  // A label that fits is shown whole.
  await kb.locator('#device .device-keystate[data-logiccode="8"]').click();
  await kb.locator('#func-keys .func-key[aria-label="F5"]').click();
  assert.equal(await kb.locator('#device .device-keystate[data-logiccode="8"] .key-label')
    .evaluate((l) => l.scrollWidth <= l.clientWidth), true);
  // The whole text is also what the hover tip says.
  await caps.hover();
  await kb.locator('#key-tip.open').waitFor();
  assert.equal(await kb.locator('#key-tip .key-tip-text').textContent(), 'Ctrl+Shift+A');
  await page.screenshot({ path: path.join(screenshotDir(), 'keyboard_remapped_en.png') });
});

test('the mouse page\'s macro "Save" waits for a macro to be chosen', async () => {
  await demo.unplugAll(program.control);
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'no_device.html');
  await page.evaluate(() => new Promise((r) => Quorin.addMacroCategory('Mouse macros', () =>
    Quorin.addMacro('Mouse macros', 'burst', r))));
  await program.control.ok({ cmd: 'plug', device: 'mouse0', family: 'mouse' });
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'model_select.html');
  await kb.locator('.model-tile').first().click();
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'mouse.html');
  const mouse = page.frameLocator('#content-frame');
  await mouse.locator('#key-list li').nth(1).click();
  await mouse.locator('#kf-macro').hover();
  await mouse.locator('#macro-editor.open').waitFor();
  await mouse.locator('#macro-category').selectOption('Mouse macros');
  await mouse.locator('#macro-list li[data-name="burst"]').waitFor();
  assert.equal(await mouse.locator('#macro-save').isDisabled(), true);
  await mouse.locator('#macro-list li[data-name="burst"]').click();
  assert.equal(await mouse.locator('#macro-save').isDisabled(), false);
});
