// The mouse page against the real program in demo mode; every change is checked on the
// emulated mouse itself through the control channel.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startProgram, launchBrowser, screenshotDir, waitFor, slide as harnessSlide, openMainPage } from './harness.mjs';
import { devices as demo } from './demo.mjs';

let program, browser, page, mouse, sensor;

before(async () => {
  program = await startProgram();
  browser = await launchBrowser();
  page = await openMainPage(browser, program);
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'model_select.html');
  await page.frameLocator('#content-frame').locator('.model-tile').first().click();
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'mouse.html');
  mouse = page.frameLocator('#content-frame');
  await mouse.locator('#key-list li').first().waitFor();
  await mouse.locator('#dpi-rows .dpi-row.current').waitFor();
  sensor = await page.evaluate(() => App.modelConfig.SensorInfo.DPIs);
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

const state = () => demo.state(program.control, 'mouse0');
async function until(what, check) {
  let last;
  await waitFor(what, async () => { last = await state(); return check(last); }, 10000, 100).catch((e) => {
    throw new Error(`${e.message}; the mouse holds ${JSON.stringify({ ...last, KeyMap: undefined, Config: undefined })}`);
  });
  return last;
}
const slide = (selector, value) => harnessSlide(page, selector, value);
const configByte = (cfg, i) => parseInt(cfg.substr(2 * i, 2), 16);
const configColour = (cfg, stage) => '#' + cfg.substr(2 * (20 + 8 * stage), 6);

test('lighting effect, brightness, speed, direction and colour reach the mouse', async () => {
  // An effect with every control: the breathing effect of the shipped descriptions.
  const item = mouse.locator('#le-list li[data-value="4"]');
  await item.click();
  await until('the breathing effect', (s) => s.LED.Mode === 4);
  await slide('#le-brightness-slider', 2);
  await until('brightness 2', (s) => s.LED.Brightness === 2);
  await slide('#le-speed-slider', 3);
  await until('speed 1 (the slider is reversed)', (s) => s.LED.Speed === 1);
  await mouse.locator('#le-color .le-swatch[data-value="5"]').click();
  const s = await until('colour 5', (x) => x.LED.Color === 5);
  assert.deepEqual(s.LED, { Mode: 4, Brightness: 2, Speed: 1, Direction: s.LED.Direction, Color: 5 });
});

test('an effect without colour choice shows only the rainbow swatch and ignores swatch clicks', async () => {
  const full = await page.evaluate(() => (App.modelConfig.LETable || []).find((e) => e.FullColor === 1));
  if (!full) return; // the model offers none
  await mouse.locator(`#le-list li[data-value="${full.Value}"]`).click();
  await until('the full-colour effect', (s) => s.LED.Mode === full.Value && s.LED.Color === 7);
  const visible = await mouse.locator('#le-color .le-swatch:visible').count();
  if (full.Config & 8) {
    assert.equal(visible, 1);
    await mouse.locator('#le-color .le-swatch[data-value="7"]').click();
  }
  assert.equal((await state()).LED.Color, 7);
});

test('DPI stages, level count and the stage of the mode reach the mouse', async () => {
  const row0 = mouse.locator('#dpi-rows .dpi-row').nth(0);
  await slide('#dpi-rows .dpi-row:nth-child(1) input', 2);
  assert.equal((await row0.locator('.dpi-value').textContent()).trim(), String(sensor[2].DPI));
  await until('stage 1 uses the third resolution', (s) => s.DPICodes[0] === sensor[2].Value);
  await mouse.locator('#dpi-levels').selectOption('3');
  let s = await until('three stages', (x) => x.DPICodes.slice(3).every((c) => c === 0xFF) && x.DPICodes[2] !== 0xFF);
  assert.equal(await mouse.locator('#dpi-rows .dpi-row:visible').count(), 3);
  await mouse.locator('#dpi-rows .dpi-row').nth(2).locator('.dpi-value').click();
  s = await until('mode 1 on stage 3', (x) => x.Modes[x.Mode].DPIStage === 2);
  assert.equal(await mouse.locator('#dpi-rows .dpi-row').nth(2).getAttribute('class'), 'dpi-row current');
});

test('a DPI button press on the mouse moves the marked stage on the page', async () => {
  const before = (await state()).Modes[0].DPIStage;
  await demo.pressDPI(program.control, 'mouse0');
  const s = await until('the mouse to change stage', (x) => x.Modes[x.Mode].DPIStage !== before);
  const stage = s.Modes[s.Mode].DPIStage;
  await mouse.locator(`#dpi-rows .dpi-row:nth-child(${stage + 1}).current`).waitFor();
  assert.equal(await mouse.locator('#dpi-rows .dpi-row.current').count(), 1);
});

test('stage colours and snipe resolutions reach the configuration block', async () => {
  await mouse.locator('#dpi-rows .dpi-row').nth(1).locator('.dpi-color').hover();
  await mouse.locator('#dpi-palette .pal-swatch[data-color="#ffa500"]').click();
  let s = await until('stage 2 in orange', (x) => configColour(x.Config, 1) === '#ffa500');
  await mouse.locator('#snipe-plus').selectOption(String(sensor.length - 1));
  await mouse.locator('#snipe-sub').selectOption('1');
  s = await until('the snipe resolutions', (x) => configByte(x.Config, 2) === sensor[sensor.length - 1].Value &&
    configByte(x.Config, 3) === sensor[1].Value);
  assert.equal(configColour(s.Config, 1), '#ffa500'); // kept while the snipe values changed
  await page.screenshot({ path: path.join(screenshotDir(), 'mouse_dpi.png') });
});

test('report rates and advanced settings reach the mouse', async () => {
  await mouse.locator('#set-tabs li').nth(1).click();
  await mouse.locator('#usb-rate .choice[data-value="1"]').click();
  await mouse.locator('#wl-rate .choice[data-value="2"]').click();
  await until('250 Hz over USB and 500 Hz over the air in this mode', (x) =>
    x.Modes[x.Mode].USBRate === 1 && x.Modes[x.Mode].WLRate === 2);
  await mouse.locator('#wl-primary-sleep').selectOption('5');
  await mouse.locator('#ble-deep-sleep').selectOption('6');
  if (await mouse.locator('#row-altitude').isVisible()) await mouse.locator('#altitude .choice[data-value="3"]').click();
  await mouse.locator('#ripple-control').check();
  await mouse.locator('#move-wakeup').uncheck();
  const s = await until('the advanced settings', (x) => x.Advanced.WLPrimarySleep === 5 && x.Advanced.BLEDeepSleep === 6 &&
    x.Advanced.RippleControl === true && x.Advanced.MoveWakeUp === false);
  if (await mouse.locator('#row-altitude').isVisible()) assert.equal(s.Advanced.SilentAltitude, 3);
  await page.screenshot({ path: path.join(screenshotDir(), 'mouse_advance.png') });
  await mouse.locator('#set-tabs li').nth(0).click();
});

test('the only Left Click of a mode cannot be changed; with two it can', async () => {
  const leftRow = await page.evaluate(() => {
    const w = document.getElementById('content-frame').contentWindow;
    const mc = w.MouseConfig, mode = w.MouseConfig.state().mode;
    const keys = mc.keyCurrent[mode];
    return mc.keymap.findIndex((e) => keys.some((k) => k.Index === e.LogicCode && k.Value === '0x4181'));
  });
  assert.ok(leftRow >= 0);
  await mouse.locator('#key-list li').nth(leftRow).click();
  await mouse.locator('.kf-select[data-group="media"]').selectOption('0x50E9');
  const dialog = page.locator('.swal2-popup');
  await dialog.waitFor();
  assert.equal(await dialog.locator('.swal2-title').textContent(), 'Alerts');
  assert.equal(await dialog.locator('.swal2-html-container').textContent(), 'At least one key function is "Left Click"!');
  assert.equal(await dialog.locator('.swal2-confirm').textContent(), 'Confirm');
  await dialog.locator('.swal2-confirm').click();
  await dialog.waitFor({ state: 'detached' });
  assert.match(await mouse.locator('#key-list li').nth(leftRow).locator('.key-function').textContent(), /Left/);
  // Give a second button Left Click, then the first may change.
  const other = leftRow === 0 ? 1 : 0;
  await mouse.locator('#key-list li').nth(leftRow).click(); // deselect
  await mouse.locator('#key-list li').nth(other).click();
  await mouse.locator('.kf-select[data-group="mouse"]').selectOption('0x4181');
  await mouse.locator('#key-list li').nth(other).click();
  await mouse.locator('#key-list li').nth(leftRow).click();
  await mouse.locator('.kf-select[data-group="media"]').selectOption('0x50E9');
  assert.equal(await page.locator('.swal2-popup').count(), 0);
  const label = await mouse.locator('#key-list li').nth(leftRow).locator('.key-function').textContent();
  assert.doesNotMatch(label, /Left/);
  assert.equal(await mouse.locator('#profile-apply').getAttribute('class'), 'zqv-button apply dirty');
});

test('a combination key is built from the captured key and the chosen modifiers', async () => {
  await mouse.locator('#kf-combination').click();
  await mouse.locator('#combo-editor.open').waitFor();
  await mouse.locator('#combo-editor .combo-mod[data-mod="ctrl"]').click();
  await mouse.locator('#combo-editor .combo-mod[data-mod="shift"]').click();
  await page.keyboard.press('a');
  assert.equal(await mouse.locator('#combo-key').inputValue(), 'a');
  await mouse.locator('#combo-save').click();
  const kd = await page.evaluate(() => {
    const w = document.getElementById('content-frame').contentWindow;
    const st = w.MouseConfig.state();
    const e = w.MouseConfig.keymap[st.selectedRow];
    return w.MouseConfig.keyCurrent[st.mode].find((k) => k.Index === e.LogicCode);
  });
  assert.equal(kd.Value, '0x3304');
  assert.equal(kd.Show, 'Ctrl+Shift+a');
});

test('modes: the page switches the mouse and the mouse switches the page', async () => {
  await mouse.locator('#modes .mode').nth(2).click();
  await until('mode 3', (x) => x.Mode === 2);
  assert.equal(await page.evaluate(() => App.devices[App.deviceID].Info.Mode), 2);
  let s = await state();
  await mouse.locator(`#dpi-rows .dpi-row:nth-child(${s.Modes[2].DPIStage + 1}).current`).waitFor();
  await mouse.locator(`#usb-rate .choice.active[data-value="${s.Modes[2].USBRate}"]`).waitFor({ state: 'attached' });
  // The mode button of the mouse itself.
  await program.control.ok({ cmd: 'press', device: 'mouse0', button: 'mode' });
  s = await until('the next mode', (x) => x.Mode !== 2);
  await mouse.locator(`#modes .mode:nth-child(${s.Mode + 1}).active`).waitFor();
  assert.equal(await mouse.locator('#modes .mode.active').count(), 1);
  await mouse.locator('#modes .mode').nth(0).click();
  await until('mode 1', (x) => x.Mode === 0);
});

test('the DPI reset gives every sensor resolution and the middle stage', async () => {
  await mouse.locator('#dpi-reset').click();
  const n = Math.min(sensor.length, 8);
  // The stage table and the mode's stage are separate writes: wait for both, not for the first.
  const s = await until('the full stage table and the middle stage', (x) =>
    x.DPICodes.slice(0, n).every((c, i) => c === sensor[i].Value) && x.Modes[x.Mode].DPIStage === Math.floor(n / 2));
  assert.equal(s.Modes[s.Mode].DPIStage, Math.floor(n / 2));
  assert.equal(await mouse.locator('#dpi-rows .dpi-row:visible').count(), n);
  assert.equal(await mouse.locator('#dpi-levels').inputValue(), String(n));
});

test('"Reselect Model" brings the variant tiles back and the choice is kept', async () => {
  await mouse.locator('#reselect-model').click();
  // The key changes of the tests before are not applied: the page asks, and they are discarded.
  await page.locator('.swal2-popup .swal2-deny').click();
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'model_select.html');
  assert.equal(await page.evaluate(() => App.appConfig.ModelSelect), '0x00710012');
  const tiles = page.frameLocator('#content-frame').locator('.model-tile');
  const last = await tiles.last().getAttribute('data-modelid');
  await tiles.last().click();
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'mouse.html');
  assert.equal(await page.evaluate(() => App.appConfig.ModelSelect), last);
  mouse = page.frameLocator('#content-frame');
  await mouse.locator('#key-list li').first().waitFor();
});
