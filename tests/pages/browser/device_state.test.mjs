// What the pages show of the mouse is what the mouse holds: after a reload (a language switch,
// a reopened address) and after a variant is chosen while the mouse stays plugged.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram, launchBrowser, waitFor, openMainPage } from './harness.mjs';
import { devices as demo } from './demo.mjs';

let program, browser, page;

before(async () => {
  program = await startProgram();
  browser = await launchBrowser();
  page = await openMainPage(browser, program);
  // Listed before any variant is chosen: the bare entry, whose description has no sensor table.
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'model_select.html');
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

const mouse = () => page.frameLocator('#content-frame');
const state = () => demo.state(program.control, 'mouse0');
const panel = () => page.evaluate(() => {
  const f = document.getElementById('__shell_dpi');
  const doc = f && f.contentDocument;
  return { shown: !!f && getComputedStyle(f).display !== 'none', value: doc && doc.getElementById('dpi-value') ? doc.getElementById('dpi-value').textContent : null };
});

async function openMousePage() {
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'mouse.html');
  await mouse().locator('#dpi-rows .dpi-row.current').waitFor();
}

test('the DPI indicator follows a variant chosen after the mouse was listed', async () => {
  await page.frameLocator('#content-frame').locator('.model-tile').first().click();
  await openMousePage();
  const sensor = await page.evaluate(() => App.modelConfig.SensorInfo.DPIs);
  await mouse().locator('#dpi-window-switch').check();
  // Saved by the program, not only ticked on the page: the indicator is shown only then.
  await waitFor('the switch to be saved', () => page.evaluate(() =>
    new Promise((done) => Quorin.loadAppConfig((c) => done(!!c && c.DPIWindow === true)))));

  await demo.pressDPI(program.control, 'mouse0');
  const s = await state();
  const code = s.DPICodes[s.Modes[s.Mode].DPIStage];
  const entry = sensor.find((e) => e.Value === code);
  assert.ok(entry, `the stage code ${code} is in the variant's sensor table`);
  await waitFor(`the indicator to show ${entry.DPI}`, async () => {
    const p = await panel();
    return p.shown && p.value === String(entry.DPI);
  });
});

test('a reload shows the lighting and DPI stage the mouse holds', async () => {
  // A lighting effect other than the current one, and another DPI stage.
  const before = await state();
  const effect = before.LED.Mode === 4 ? 1 : 4;
  await mouse().locator(`#le-list li[data-value="${effect}"]`).click();
  await waitFor('the effect to reach the mouse', async () => (await state()).LED.Mode === effect);
  const stage = before.Modes[before.Mode].DPIStage === 0 ? 1 : 0;
  await mouse().locator('#dpi-rows .dpi-row').nth(stage).locator('.dpi-value').click();
  await waitFor('the stage to reach the mouse', async () => {
    const s = await state();
    return s.Modes[s.Mode].DPIStage === stage;
  });
  // And a change made on the mouse itself.
  await demo.pressDPI(program.control, 'mouse0');
  const held = await state();

  await page.reload();
  await page.waitForFunction(() => window.App && App.multilang === true);
  await openMousePage();
  const info = await page.evaluate(() => App.devices[App.deviceID].Info);
  assert.equal(info.LEDEffect.BLMode, held.LED.Mode);
  assert.equal(info.Mode, held.Mode);
  assert.equal(info.DPILevels[info.Mode], held.Modes[held.Mode].DPIStage);
  const current = await mouse().locator('#dpi-rows .dpi-row').evaluateAll((rows) => rows.findIndex((r) => r.classList.contains('current')));
  assert.equal(current, held.Modes[held.Mode].DPIStage);
});
