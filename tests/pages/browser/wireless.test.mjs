// The wireless mouse reached through the emulated dongle, against the real program in demo
// mode: the header's battery icon follows the emulated battery and link, and a mouse plugged
// in by its cable hides its wireless entry.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram, launchBrowser, openMainPage } from './harness.mjs';
import { devices as demo } from './demo.mjs';

let program, browser, page;

before(async () => {
  program = await startProgram();
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

const battery = () => page.evaluate(() => ($('#icon-battery').is(':visible') ? $('#icon-battery').attr('src') : null));
const waitBattery = (icon) => page.waitForFunction(
  (i) => $('#icon-battery').is(':visible') && $('#icon-battery').attr('src') === 'res/img/header/' + i, icon);

test('the battery icon follows the emulated battery, charging and link of the wireless mouse', async () => {
  await demo.unplugAll(program.control);
  await program.control.ok({ cmd: 'plug', device: 'dongle0', family: 'dongle' });
  const mouseKey = (await demo.keyOf(program.control, 'dongle0')) + '_mouse';
  page = await openMainPage(browser, program);
  await page.waitForFunction((k) => App.deviceID === k, mouseKey);
  assert.deepEqual(await page.evaluate(() => [$('#icon-wired').is(':visible'), $('#icon-wireless').is(':visible')]),
    [false, true]);
  // The emulated mouse leaves the factory at 74 %.
  await waitBattery('battery_50.png');

  await program.control.ok({ cmd: 'battery', device: 'dongle0', charging: true });
  await waitBattery('battery_charging.png');
  await program.control.ok({ cmd: 'battery', device: 'dongle0', percent: 100, charging: false });
  await waitBattery('battery_100.png');
  await program.control.ok({ cmd: 'link', device: 'dongle0', online: false });
  await waitBattery('offline.png');
  await program.control.ok({ cmd: 'link', device: 'dongle0', online: true });
  await waitBattery('battery_100.png');
  await program.control.ok({ cmd: 'battery', device: 'dongle0', percent: 74 });
  await waitBattery('battery_50.png');
  // The keyboard's link is the dongle's alone: the mouse's icon stays.
  await program.control.ok({ cmd: 'battery', device: 'dongle0', peer: 'keyboard', percent: 5 });
  assert.equal(await battery(), 'res/img/header/battery_50.png');
  await page.close();
});

test('a wireless mouse plugged in by its cable is listed once, by its cable', async () => {
  await demo.unplugAll(program.control);
  await program.control.ok({ cmd: 'plug', device: 'dongle0', family: 'dongle' });
  await program.control.ok({ cmd: 'plug', device: 'cable0', family: 'cabled' });
  const cableKey = await demo.keyOf(program.control, 'cable0');
  const mouseKey = (await demo.keyOf(program.control, 'dongle0')) + '_mouse';
  page = await openMainPage(browser, program);
  // All three records are listed; the selector offers only the wired copy.
  await page.waitForFunction((k) => Object.keys(App.devices).length === 3 && App.devices[k], mouseKey);
  await page.waitForFunction((k) => App.deviceID === k, cableKey);
  assert.equal(await page.locator('#device-select .deviceselect-next').isVisible(), false);
  assert.equal(await page.locator('#device-select .deviceselect-prev').isVisible(), false);
  assert.deepEqual(await page.evaluate(() => [$('#icon-wired').is(':visible'), $('#icon-wireless').is(':visible')]),
    [true, false]);

  // Without the cable the wireless entry is offered again.
  await demo.unplug(program.control, 'cable0');
  await page.waitForFunction((k) => App.deviceID === k, mouseKey);
  await page.close();
});
