// The DPI indicator against the real program: the mouse page changes the DPI stage, the back
// end pushes the new resolution to the indicator panel, which hides ten seconds after the
// last one (on the page's clock).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram, launchBrowser, waitFor, newPage } from './harness.mjs';

let program, browser, page, mouse;

before(async () => {
  program = await startProgram();
  browser = await launchBrowser();
  page = await newPage(browser);
  await page.clock.install();
  await page.goto(program.url);
  await page.waitForFunction(() => window.App && App.multilang === true && document.getElementById('__shell_dpi'));
  // The emulated mouse shares its FWID with two variants: choose one to get the mouse page.
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'model_select.html');
  await page.frameLocator('#content-frame').locator('.model-tile').first().click();
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'mouse.html');
  mouse = page.frameLocator('#content-frame');
  await mouse.locator('#dpi-rows .dpi-row.current').waitFor();
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

const panel = () => page.evaluate(() => {
  const f = document.getElementById('__shell_dpi');
  const doc = f.contentDocument;
  return { shown: getComputedStyle(f).display !== 'none', value: doc && doc.getElementById('dpi-value') ? doc.getElementById('dpi-value').textContent : null };
});
const stageValue = (row) => mouse.locator('#dpi-rows .dpi-row').nth(row).locator('.dpi-value');
const currentStage = () => page.evaluate(() => App.devices[App.deviceID].Info.DPILevels[App.devices[App.deviceID].Info.Mode]);
const sentDPI = () => page.evaluate(() => new Promise((resolve) => Quorin.getDPI(App.deviceID, resolve)));

test('with the DPI window switch off, stage changes leave the indicator hidden', async () => {
  assert.equal(await mouse.locator('#dpi-window-switch').isChecked(), false);
  const other = (await currentStage()) === 0 ? 1 : 0;
  await stageValue(other).click();
  await waitFor('the stage to reach the mouse', async () => (await sentDPI()) !== null);
  await new Promise((r) => setTimeout(r, 500));
  assert.equal((await panel()).shown, false);
});

test('three DPI changes in four seconds: the last value shows and hides ten seconds after it', async () => {
  await mouse.locator('#dpi-window-switch').check();
  await waitFor('the switch to be saved', () => page.evaluate(() => App.appConfig.DPIWindow === true));
  await page.clock.pauseAt(Date.now() + 1000);
  const start = await currentStage();
  const rows = [0, 1, 2].filter((r) => r !== start).concat([start]).slice(0, 3);
  const shown = [];
  for (let i = 0; i < rows.length; i++) {
    const want = (await stageValue(rows[i]).textContent()).trim();
    await stageValue(rows[i]).click();
    await waitFor(`the indicator to show ${want}`, async () => {
      const s = await panel();
      return s.shown && s.value === want;
    });
    shown.push(want);
    if (i < rows.length - 1) await page.clock.runFor(1500); // three changes within three seconds
  }
  assert.equal(new Set(shown).size, 3, `three different resolutions: ${shown}`);
  await page.clock.runFor(9900);
  assert.deepEqual(await panel(), { shown: true, value: shown[2] });
  await page.clock.runFor(200);
  await waitFor('the indicator to hide', async () => !(await panel()).shown, 5000);
});

test('the close button hides the indicator at once', async () => {
  const other = (await currentStage()) === 0 ? 1 : 0;
  await stageValue(other).click();
  await waitFor('the indicator', async () => (await panel()).shown);
  await page.frameLocator('#__shell_dpi').locator('.zqv-close').click();
  await waitFor('the indicator to hide', async () => !(await panel()).shown, 5000);
  await page.clock.runFor(10100); // the pending timer hides again, which changes nothing
  assert.equal((await panel()).shown, false);
});
