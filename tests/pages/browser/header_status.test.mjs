// What the header, the tray and the desktop say about the devices, against the emulated
// dongle with its wireless mouse: the battery as a percentage, the device's name, one
// low-battery notification per discharge, the tray's tooltip, the offline mask's reason, the
// unit of the DPI indicator, and Minimize in the browser shell.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startProgram, launchBrowser, readLanguage, screenshotDir, waitFor, openMainPage } from './harness.mjs';
import { devices as demo } from './demo.mjs';

let program, browser, page, en, mouseKey;

before(async () => {
  program = await startProgram();
  browser = await launchBrowser();
  await demo.unplugAll(program.control);
  await program.control.ok({ cmd: 'plug', device: 'dongle0', family: 'dongle' });
  mouseKey = (await demo.keyOf(program.control, 'dongle0')) + '_mouse';
  page = await openMainPage(browser, program);
  await page.waitForFunction((k) => App.deviceID === k, mouseKey);
  // Every notification the bridge shows is kept, also after its toast has gone.
  await page.evaluate(() => {
    window.__notices = [];
    new MutationObserver((list) => {
      for (const m of list) for (const n of m.addedNodes) {
        if (n.classList && n.classList.contains('__shell_toast')) window.__notices.push(n.innerText);
      }
    }).observe(document.body, { childList: true, subtree: true });
  });
  en = readLanguage(path.join(program.dataFolder, 'resources/app/res/lang/zqvui_en.zqvl'));
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

const battery = (percent, charging = false) => program.control.ok({ cmd: 'battery', device: 'dongle0', percent, charging });
const header = () => page.evaluate(() => ({
  text: $('#battery-text').is(':visible') ? $('#battery-text').text() : null,
  tip: $('#icon-battery').attr('title') || null,
  name: $('#device-select .deviceselect-image').attr('title') || null,
}));
const notices = () => page.evaluate(() => window.__notices.slice());
const trayTip = () => page.evaluate(() => (document.getElementById('__shell_tray_button') || {}).title || null);
const fill = (t, ...args) => args.reduce((s, a, i) => s.replace(`{${i}}`, a), t);

test('the header shows the battery as a percentage and the device by its name', async () => {
  const model = await page.evaluate(() => App.getModelInfo(App.devices[App.deviceID].Model.ModelID).Name);
  await battery(74);
  await page.waitForFunction(() => $('#battery-text').text() === '74%');
  assert.deepEqual(await header(), { text: '74%', tip: fill(en.ux_battery, '74'), name: model });
  await battery(80, true);
  await page.waitForFunction(() => $('#battery-text').text() === '80%');
  assert.equal((await header()).tip, fill(en.ux_battery_charging, '80'));
  // Out of range: no percentage, only the offline icon.
  await program.control.ok({ cmd: 'link', device: 'dongle0', online: false });
  await page.waitForFunction(() => !$('#battery-text').is(':visible'));
  assert.equal((await header()).tip, null);
  await program.control.ok({ cmd: 'link', device: 'dongle0', online: true });
  await page.waitForFunction(() => $('#battery-text').is(':visible'));
});

test('the offline mask says the mouse is out of range', async () => {
  await page.waitForFunction(() => ['model_select.html', 'mouse.html'].includes(document.getElementById('content-frame').getAttribute('src')));
  if (await page.evaluate(() => document.getElementById('content-frame').getAttribute('src') === 'model_select.html')) {
    await page.frameLocator('#content-frame').locator('.model-tile').first().click();
  }
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'mouse.html');
  const mouse = page.frameLocator('#content-frame');
  await mouse.locator('#key-list li').first().waitFor();
  await program.control.ok({ cmd: 'link', device: 'dongle0', online: false });
  await mouse.locator('#offline-mask').waitFor();
  assert.equal(await mouse.locator('#offline-mask .offline-text').textContent(), en.ux_offline_mask);
  await program.control.ok({ cmd: 'link', device: 'dongle0', online: true });
  await mouse.locator('#offline-mask').waitFor({ state: 'hidden' });
});

test('low battery: one notification per discharge, again only after a charge above 20 %; the tray tooltip shows the percentage', async () => {
  const name = await page.evaluate(() => App.devices[App.deviceID].Model.Name);
  const low = (p) => `${en.ux_low_battery_title}\n${fill(en.ux_low_battery_body, name, String(p))}`;
  await battery(40);
  await waitFor('the tray tooltip at 40 %', async () => (await trayTip()) === `TELVIK\n${fill(en.ux_tray_battery, name, '40')}`);
  await battery(15);
  await battery(14);
  await waitFor('the notice', async () => (await notices()).length === 1);
  assert.deepEqual(await notices(), [low(14)]);
  // Lower still, charging to 20 % and falling again: nothing more.
  await battery(9);
  await battery(20, true);
  await battery(12);
  await waitFor('the tray tooltip at 12 %', async () => (await trayTip()).endsWith(fill(en.ux_tray_battery, name, '12')));
  assert.equal((await notices()).length, 1);
  // Charged above 20 %, the next drop is told again.
  await battery(21, true);
  // Each level is a report of its own; the next one waits until this one has been seen.
  await waitFor('the tray tooltip at 21 %', async () => (await trayTip()).endsWith(fill(en.ux_tray_battery, name, '21')));
  await battery(13);
  await waitFor('the second notice', async () => (await notices()).length === 2);
  assert.deepEqual((await notices())[1], low(13));
  // Out of range the tooltip has no percentage.
  await program.control.ok({ cmd: 'link', device: 'dongle0', online: false });
  await waitFor('the tooltip without the mouse', async () => (await trayTip()) === 'TELVIK');
  await program.control.ok({ cmd: 'link', device: 'dongle0', online: true });
});

test('the DPI indicator names its unit', async () => {
  await page.evaluate(() => new Promise((r) => { App.appConfig.DPIWindow = true; Quorin.saveAppConfig(App.appConfig, r); }));
  await demo.pressDPI(program.control, 'dongle0');
  await page.waitForFunction(() => {
    const f = document.getElementById('__shell_dpi');
    const d = f && f.contentDocument;
    return f && getComputedStyle(f).display !== 'none' && d.getElementById('dpi-value').textContent !== '';
  });
  const shown = await page.evaluate(() => {
    const d = document.getElementById('__shell_dpi').contentDocument;
    return [d.getElementById('dpi-value').textContent, d.getElementById('dpi-unit').textContent,
      getComputedStyle(d.getElementById('dpi-unit')).display !== 'none'];
  });
  assert.match(shown[0], /^\d+$/);
  assert.deepEqual(shown.slice(1), ['DPI', true]);
  await page.screenshot({ path: path.join(screenshotDir(), 'header_battery_dpi_en.png') });
});

test('Minimize in the browser shell puts the page behind its cover; Show brings it back', async () => {
  await page.locator('#header .zqv-minimize').click();
  const cover = page.locator('#__shell_cover');
  await cover.waitFor();
  assert.match(await cover.textContent(), /minimized/);
  await cover.locator('button').click();
  await cover.waitFor({ state: 'detached' });
  // In Chinese the cover speaks Chinese.
  await Promise.all([page.waitForEvent('load'), page.selectOption('#language', 'zh')]);
  await page.waitForFunction(() => window.App && App.multilang === true);
  await page.locator('#header .zqv-minimize').click();
  await cover.waitFor();
  assert.equal(await cover.locator('button').textContent(), '显示');
  assert.match(await cover.textContent(), /最小化/);
  await cover.locator('button').click();
  await cover.waitFor({ state: 'detached' });
});
