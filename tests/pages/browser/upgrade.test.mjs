// The main page's firmware upgrade offer against the real program in demo mode: the emulated
// wired mouse restarts into its boot loader, the footer shows the progress, and the mouse
// comes back with the shipped release.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startProgram, launchBrowser, openMainPage, chooseFirstModel, readLanguage } from './harness.mjs';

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

const english = () => readLanguage(path.join(program.dataFolder, 'resources/app/res/lang/zqvui_en.zqvl'));

// Every text the footer's upgrade status shows from now on, in order.
async function recordStatus() {
  await page.evaluate(() => {
    window.statusTexts = [];
    const status = document.getElementById('upgrade-status');
    new MutationObserver(() => window.statusTexts.push(status.textContent)).observe(status, { childList: true, characterData: true, subtree: true });
  });
}

test('"Update" writes the shipped firmware and the mouse comes back with it', async () => {
  const en = english();
  await chooseFirstModel(page);
  await page.waitForFunction(() => $('#upgrade-button').is(':visible'));
  assert.equal(await page.locator('#firmware-version').textContent(), `${en.firmware_version} V0071.0012.0102`);
  const key = await page.evaluate(() => App.deviceID);

  await recordStatus();
  await page.locator('#upgrade-button').click();
  // A list change sent before the program held them back for the upgrade does not end it
  // on the page (the keyboard the test unplugged at its start, listed late).
  assert.equal(await page.evaluate(() => {
    App._onDeviceList(Quorin.devices);
    return App.upgrade === true && !$('#upgrade-button').is(':visible');
  }), true);
  // The footer drawn again while the device is on its way to its boot loader (a late
  // "AppReady" reloads the language) offers no second "Update".
  await page.evaluate(() => new Promise((done) => App.initLanguage(done)));
  // (Unless the upgrade is already over, on a slow machine, and the device is listed anew.)
  assert.equal(await page.evaluate(() => App.upgrade && $('#upgrade-button').is(':visible')), false);

  // The new release is shown once the mouse is back, and no offer is left.
  await page.waitForFunction(() => /V0071\.0012\.0502$/.test($('#firmware-version').text()), null, { timeout: 60000 });
  assert.equal(await page.evaluate(() => App.deviceID), key);
  await page.waitForFunction(() => !$('#upgrade-button').is(':visible') && !$('#upgrade-status').is(':visible'));

  // The progress moved from the start to the end, never backwards.
  const texts = await page.evaluate(() => window.statusTexts);
  const values = texts.filter((t) => t.startsWith(en.firmware_upgrade_progress))
    .map((t) => Number(/ (\d+)%$/.exec(t)[1]));
  assert.ok(values.length >= 3, `progress shown: ${JSON.stringify(texts)}`);
  assert.deepEqual([...values].sort((a, b) => a - b), values);
  assert.equal(values[values.length - 1], 100);

  const state = await program.control.ok({ cmd: 'upgrade', device: 'mouse0' });
  assert.equal(state.bootLoader, null);
});

test('a failed "Update" shows why and offers the device, now in its boot loader, the upgrade again', async () => {
  // A second wired mouse, alone in the list, whose next upgrade reads a byte back wrong.
  for (const name of ['mouse0', 'keyboard0', 'dongle0']) await program.control.ok({ cmd: 'unplug', device: name });
  await program.control.ok({ cmd: 'plug', device: 'mouse1', family: 'mouse' });
  await program.control.ok({ cmd: 'upgrade', device: 'mouse1', fault: 'corrupt', at: 0x0100 });
  await page.waitForFunction(() => App.deviceID === 'sim/mouse1/cfg' && $('#upgrade-button').is(':visible'), null, { timeout: 20000 });

  await page.locator('#upgrade-button').click();
  const dialog = page.locator('.swal2-popup');
  await dialog.waitFor({ state: 'visible', timeout: 60000 });
  assert.equal(await dialog.locator('.swal2-html-container').textContent(), english().upgrade_error_verify);
  await dialog.locator('.swal2-confirm').click();

  // The mouse stays in its boot loader, listed as such, and is offered the upgrade again.
  const state = await program.control.ok({ cmd: 'upgrade', device: 'mouse1' });
  assert.equal(state.bootLoader.AppStarted, false);
  await page.waitForFunction(() => App.deviceID === 'sim/mouse1/boot' && $('#upgrade-button').is(':visible'), null, { timeout: 20000 });

  // This time it goes through and the mouse comes back with the shipped release.
  await page.locator('#upgrade-button').click();
  await page.waitForFunction(() => App.deviceID === 'sim/mouse1/cfg' && /V0071\.0012\.0502$/.test($('#firmware-version').text()),
    null, { timeout: 60000 });
  assert.equal((await program.control.ok({ cmd: 'upgrade', device: 'mouse1' })).bootLoader, null);
});

test('each way an upgrade can fail shows its own text', async () => {
  const en = english();
  const writeAt = (n) => en.upgrade_error_write_block.replace('{block}', String(n));
  // name, how the control channel breaks the upgrade, the text the dialog shows
  const cases = [
    ['mouse2', { cmd: 'upgrade', fault: 'refuseBegin' }, en.upgrade_error_erase],
    ['mouse3', { cmd: 'upgrade', fault: 'refuse', at: 4 }, writeAt(5)],
    ['mouse4', { cmd: 'upgrade', fault: 'refuseStart' }, en.upgrade_error_start],
    ['mouse5', { cmd: 'upgrade', fault: 'foreign' }, en.upgrade_error_foreign],
    ['mouse6', { cmd: 'fault', fault: 'failWrites', count: 1000 }, en.upgrade_error_switch_boot],
    ['mouse7', { cmd: 'upgrade', fault: 'hidden' }, en.upgrade_error_enter_boot],
    ['mouse8', { cmd: 'upgrade', fault: 'noReturn' }, en.upgrade_error_not_back],
  ];
  let previous = 'mouse1';
  for (const [name, fault, text] of cases) {
    await program.control.ok({ cmd: 'unplug', device: previous });
    await program.control.ok({ cmd: 'plug', device: name, family: 'mouse' });
    const key = `sim/${name}/cfg`;
    await page.waitForFunction((k) => App.deviceID === k && $('#upgrade-button').is(':visible'), key, { timeout: 20000 });
    await program.control.ok({ ...fault, device: name });

    await page.locator('#upgrade-button').click();
    const dialog = page.locator('.swal2-popup');
    await dialog.waitFor({ state: 'visible', timeout: 60000 });
    assert.equal(await dialog.locator('.swal2-html-container').textContent(), text, name);
    await dialog.locator('.swal2-confirm').click();
    await dialog.waitFor({ state: 'hidden' });
    previous = name;
  }
});
