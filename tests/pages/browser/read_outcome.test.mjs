// What the mouse page shows when a read brings nothing back or a setting cannot be saved,
// against the real program in demo mode: a notice names what failed, the page shows no value
// of its own as the mouse's, "Try again" reads it anew, and a control whose setting was not
// saved shows the stored setting again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fsp from 'node:fs/promises';
import path from 'node:path';
import { frameEval, waitFor, ask, slide, screenshotDir, openMousePage, closeSession } from './harness.mjs';
import { devices as demo } from './demo.mjs';
import { clearNotices, waitNotice, notices } from './outcome.mjs';

let program, page, sensor, en;
const session = {};

before(async () => {
  ({ program, page, sensor, en } = await openMousePage(session));
});

after(() => closeSession(session));

const mouse = () => page.frameLocator('#content-frame');
const state = () => demo.state(program.control, 'mouse0');
/* Every attempt of the next n commands to the mouse fails (three attempts each). */
const failCommands = (n) => program.control.ok({ cmd: 'fault', device: 'mouse0', fault: 'failWrites', count: 3 * n });
const retry = (text) => page.locator('#notices .notice', { hasText: text }).locator('.notice-action');

/* The DPI tab as shown: whether it is marked not read, its texts and which controls take input. */
const dpiTab = () => frameEval(page, (w) => {
  const d = w.document, rows = d.getElementById('dpi-rows');
  return {
    unread: rows.classList.contains('unread'), title: rows.getAttribute('title'),
    values: [...d.querySelectorAll('#dpi-rows .dpi-row')].filter((r) => r.style.display !== 'none')
      .map((r) => r.querySelector('.dpi-value').textContent),
    slidersTakeInput: [...d.querySelectorAll('#dpi-rows input')].some((i) => !i.disabled),
    current: d.querySelectorAll('#dpi-rows .dpi-row.current').length,
    levels: d.getElementById('dpi-levels').selectedIndex,
    snipe: ['snipe-plus', 'snipe-sub'].map((id) => [d.getElementById(id).selectedIndex, d.getElementById(id).disabled]),
    coloursUnread: rows.classList.contains('colours-unread'),
  };
});
/* The resolutions of the mouse's stages in use. */
const heldDPIs = (s) => s.DPICodes.filter((c) => c !== 0xFF && sensor.some((d) => d.Value === c))
  .map((c) => String(sensor.find((d) => d.Value === c).DPI));

async function reloadMousePage() {
  await frameEval(page, (w) => { w.pageLeft = true; w.location.reload(); });
  await page.waitForFunction(() => {
    const w = document.getElementById('content-frame').contentWindow;
    return w && !w.pageLeft && w.MouseConfig && w.document.readyState === 'complete';
  });
}

test('reads the mouse does not answer at load: a notice each, no made-up values, "Try again" shows what it holds', async () => {
  await clearNotices(page);
  await failCommands(2); // "GetDPI" and "GetConfigData"
  await reloadMousePage();
  await waitNotice(page, 'error', en.notice_unread_dpi);
  await waitNotice(page, 'error', en.notice_unread_dpi_config);
  const shown = await dpiTab();
  assert.deepEqual({ ...shown, values: [...new Set(shown.values)] }, {
    unread: true, title: en.notice_unread_dpi, values: ['\u2014'], slidersTakeInput: false, current: 0, levels: -1,
    snipe: [[-1, true], [-1, true]], coloursUnread: true,
  });
  assert.equal(await retry(en.notice_unread_dpi).textContent(), en.notice_retry);
  await page.screenshot({ path: path.join(screenshotDir(), 'unread_en.png') });

  // Read again: the stages the mouse holds, and the colours and snipe resolutions.
  await retry(en.notice_unread_dpi).click();
  const s = await state();
  await waitFor('the mouse\'s stages shown', async () => JSON.stringify((await dpiTab()).values) === JSON.stringify(heldDPIs(s)));
  const tab = await dpiTab();
  assert.deepEqual([tab.unread, tab.slidersTakeInput, tab.current, tab.levels >= 0], [false, true, 1, true]);
  assert.equal(tab.coloursUnread, true, 'the colours are still not read');
  await retry(en.notice_unread_dpi_config).click();
  await waitFor('the colours and snipe resolutions read', async () => !(await dpiTab()).coloursUnread);
  // Each snipe resolution as the mouse holds it (blank when the sensor has no stage for it).
  const cfg = await ask(page, 'getConfigData', await page.evaluate(() => App.deviceID));
  const at = (v) => sensor.findIndex((d) => d.Value === v.Value);
  assert.deepEqual((await dpiTab()).snipe, [[at(cfg.SnipeDPIPlus), false], [at(cfg.SnipeDPISub), false]]);
  assert.deepEqual(await notices(page), [], 'each notice went once its part was read');
});

test('a refused DPI change whose read-back fails too shows the rows as not read, never the refused value', async () => {
  const before = await state();
  await clearNotices(page);
  await failCommands(2); // "SetDPI", then its read-back "GetDPI"
  const now = sensor.findIndex((d) => d.Value === before.DPICodes[0]);
  await slide(page, '#dpi-rows .dpi-row:nth-child(1) input', now === 0 ? 2 : 0);
  await waitNotice(page, 'error', en.notice_failed_dpi);
  await waitNotice(page, 'error', en.notice_unread_dpi);
  const tab = await dpiTab();
  assert.deepEqual([tab.unread, [...new Set(tab.values)], tab.slidersTakeInput], [true, ['\u2014'], false]);
  assert.deepEqual((await state()).DPICodes, before.DPICodes, 'the mouse kept its stages');
  await retry(en.notice_unread_dpi).click();
  await waitFor('the stages the mouse kept', async () => JSON.stringify((await dpiTab()).values) === JSON.stringify(heldDPIs(before)));
});

test('a setting that cannot be saved says so, and its control shows the stored setting', async () => {
  const file = path.join(program.dataFolder, 'AppConfig.json');
  const stored = JSON.parse(await fsp.readFile(file, 'utf8'));
  const box = mouse().locator('#dpi-window-switch');
  const was = await box.isChecked();
  const model = await frameEval(page, (w) => w.MouseConfig.state().modelID);
  // The settings file becomes a folder: it can be neither written nor read.
  await fsp.rename(file, `${file}.kept`);
  await fsp.mkdir(file);
  try {
    await clearNotices(page);
    await box.setChecked(!was);
    await waitNotice(page, 'error', en.notice_failed_dpi_window);
    await waitFor('the switch as stored', async () => (await box.isChecked()) === was);
    assert.equal(await page.evaluate(() => !!App.appConfig.DPIWindow), was);

    await page.evaluate(() => { window.notReloaded = true; });
    await page.locator('#language').selectOption('zh');
    await waitNotice(page, 'error', en.notice_failed_language);
    await waitFor('the language as stored', async () => (await page.locator('#language').inputValue()) === stored.Language);
    assert.deepEqual(await page.evaluate(() => [window.notReloaded, App.appConfig.Language, document.documentElement.lang]),
      [true, stored.Language, 'en']);

    // "Reselect Model": the choice is not stored, so the model stored stays shown.
    await frameEval(page, (w) => { w.pageLeft = true; });
    await mouse().locator('#reselect-model').click();
    await waitNotice(page, 'error', en.notice_failed_model);
    await page.waitForFunction(() => {
      const w = document.getElementById('content-frame').contentWindow;
      return document.getElementById('content-frame').getAttribute('src') === 'mouse.html' && w && !w.pageLeft && w.MouseConfig &&
        w.MouseConfig.state().modelID;
    });
    assert.equal(await frameEval(page, (w) => w.MouseConfig.state().modelID), model);
    assert.equal(await page.evaluate(() => App.appConfig.ModelSelect), stored.ModelSelect);
  } finally {
    await fsp.rmdir(file);
    await fsp.rename(`${file}.kept`, file);
  }
  // Saved again once the file can be written: no notice, and the file holds the new setting.
  await clearNotices(page);
  await mouse().locator('#dpi-window-switch').setChecked(!was);
  await waitFor('the switch stored', async () => {
    try { return JSON.parse(await fsp.readFile(file, 'utf8')).DPIWindow === !was; } catch { return false; }
  });
  assert.deepEqual(await notices(page), []);
});
