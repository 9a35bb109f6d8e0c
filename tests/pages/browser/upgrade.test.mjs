// The main page's firmware upgrade offer against the real program in demo mode: "Update" asks
// first, the emulated wired mouse restarts into its boot loader while the window is locked with
// the progress, and the mouse comes back with the shipped release; the outcome is said either way.
// A device left in its boot loader gets its own page with the "Update".
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startProgram, launchBrowser, openMainPage, chooseFirstModel, readLanguage, waitFor, screenshotDir } from './harness.mjs';
import { waitDialog, answer } from './outcome.mjs';
import { devices as demo } from './demo.mjs';

let program, browser, page;

before(async () => {
  program = await startProgram();
  browser = await launchBrowser();
  page = await openMainPage(browser, program);
  // The answers to "UpgradeFireware", as the page got them.
  await page.evaluate(() => {
    window.upgradeReplies = [];
    const upgrade = Quorin.upgradeFireware;
    Quorin.upgradeFireware = (device, model, done) => upgrade(device, model, (reply) => { window.upgradeReplies.push(reply); done(reply); });
  });
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

const english = () => readLanguage(path.join(program.dataFolder, 'resources/app/res/lang/zqvui_en.zqvl'));

/* The failure the last update ended with, and the text the page's failure texts give it. */
async function lastFailure() {
  return page.evaluate(() => {
    const reply = window.upgradeReplies[window.upgradeReplies.length - 1];
    return { reply, text: upgradeOutcomeText(reply, App.getLanguage) };
  });
}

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
  // The question names the device, both releases and says not to unplug; "Cancel" starts nothing.
  const name = await page.evaluate(() => App.getModelInfo(AppRules.resolveModelID(App.devices[App.deviceID].Model.ModelID, App.appConfig)).Name);
  await page.locator('#upgrade-button').click();
  const d = await waitDialog(page, en.notice_update_title);
  assert.equal(d.text, `${en.notice_update_device} ${name}${en.notice_update_current} V0071.0012.0102` +
    `${en.notice_update_next} V0071.0012.0502${en.notice_update_warning}`);
  assert.deepEqual([d.confirm, d.cancel], [en.notice_update_start, en.notice_cancel]);
  await answer(page, 'cancel');
  assert.equal(await page.evaluate(() => App.upgrade), false);
  assert.equal((await program.control.ok({ cmd: 'upgrade', device: 'mouse0' })).bootLoader, null);

  await page.locator('#upgrade-button').click();
  await waitDialog(page, en.notice_update_title);
  // What the lock showed, however short the update (the emulated one may be over in a blink).
  await page.evaluate(() => {
    window.lockTexts = [];
    window.lockStill = [];
    const layer = document.getElementById('modal-window');
    new MutationObserver(() => {
      const lock = layer.querySelector('.upgrade-lock');
      if (!lock || layer.style.display === 'none') return;
      window.lockTexts.push(lock.textContent);
      // Nothing under the lock takes keyboard or pointer input.
      window.lockStill.push(['header', 'main', 'footer'].every((t) => document.querySelector(t).inert));
    }).observe(layer, { childList: true, characterData: true, subtree: true, attributes: true });
  });
  // What the page does while the update is under way is tried the moment it has asked for it:
  // the emulated update may be over before the test could look again.
  await page.evaluate(() => {
    const upgrade = Quorin.upgradeFireware;
    Quorin.upgradeFireware = (...args) => {
      Quorin.upgradeFireware = upgrade;
      upgrade(...args);
      // A list change sent before the program held them back for the upgrade does not end it
      // on the page (the keyboard the test unplugged at its start, listed late).
      App._onDeviceList(Quorin.devices);
      window.listedLate = App.upgrade === true && !$('#upgrade-button').is(':visible');
      // The footer drawn again while the device is on its way to its boot loader (a late
      // "AppReady" reloads the language) offers no second "Update" (unless the update is over
      // by then and the device is listed anew).
      window.relabelled = new Promise((done) => App.initLanguage(() => done(App.upgrade && $('#upgrade-button').is(':visible'))));
    };
  });
  await page.locator('.swal2-popup .swal2-confirm').click();
  if (await page.evaluate(() => !!document.querySelector('#modal-window .upgrade-lock'))) {
    await page.screenshot({ path: path.join(screenshotDir(), 'upgrade_lock_en.png') });
  }
  await page.waitForFunction(() => window.listedLate !== undefined);
  assert.equal(await page.evaluate(() => window.listedLate), true);
  assert.equal(await page.evaluate(() => window.relabelled), false);

  // It ends with a message; the lock has gone. The new release is shown once the mouse is back,
  // and no offer is left.
  const done = await waitDialog(page, en.notice_update_done_title, 60000);
  // The window was locked with the device, the releases, the progress and the warning.
  const locks = await page.evaluate(() => window.lockTexts);
  assert.ok(locks.length > 0, 'the lock was shown');
  assert.ok(locks.every((t) => t.startsWith(en.notice_update_running) && t.includes(name) && t.endsWith(en.notice_update_warning)),
    JSON.stringify(locks));
  assert.ok(locks.some((t) => t.includes('100%')), JSON.stringify(locks));
  assert.deepEqual([...new Set(await page.evaluate(() => window.lockStill))], [true]);
  assert.equal(await page.evaluate(() => document.querySelector('header').inert || document.querySelector('main').inert), false);
  assert.equal(done.text, `${en.notice_update_done} ${name} V0071.0012.0502`);
  assert.equal(await page.locator('#modal-window .upgrade-lock').count(), 0);
  await answer(page, 'confirm');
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
  await waitDialog(page, english().notice_update_title);
  await page.locator('.swal2-popup .swal2-confirm').click();
  const failed = await waitDialog(page, english().notice_update_failed_title, 60000);
  // The program's failure text, as the page's failure texts put it.
  const failure = await lastFailure();
  assert.equal(failure.reply, 'The device flash verification failed');
  assert.equal(failed.text, english().upgrade_error_verify);
  assert.equal(failed.text, failure.text);
  assert.equal(await page.locator('#modal-window .upgrade-lock').count(), 0);
  await answer(page, 'confirm');

  // The mouse stays in its boot loader, listed as such, with its own page and the upgrade offered again.
  const state = await program.control.ok({ cmd: 'upgrade', device: 'mouse1' });
  assert.equal(state.bootLoader.AppStarted, false);
  await page.waitForFunction(() => App.deviceID === 'sim/mouse1/boot' && $('#upgrade-button').is(':visible'), null, { timeout: 20000 });
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'boot_loader.html');

  // This time it goes through and the mouse comes back with the shipped release.
  await page.locator('#upgrade-button').click();
  await waitDialog(page, english().notice_update_title);
  await page.locator('.swal2-popup .swal2-confirm').click();
  await waitDialog(page, english().notice_update_done_title, 60000);
  await answer(page, 'confirm');
  await page.waitForFunction(() => App.deviceID === 'sim/mouse1/cfg' && /V0071\.0012\.0502$/.test($('#firmware-version').text()),
    null, { timeout: 60000 });
  assert.equal((await program.control.ok({ cmd: 'upgrade', device: 'mouse1' })).bootLoader, null);
});

test('each way an upgrade can fail shows its own text', async () => {
  const en = english();
  const writeAt = (n) => en.upgrade_error_write_block.replace('{block}', String(n));
  // name, how the control channel breaks the upgrade, the text the dialog shows; each mouse is
  // new (one left in its boot loader comes back there when plugged again), none the later tests plug
  const cases = [
    ['mouse10', { cmd: 'upgrade', fault: 'refuseBegin' }, en.upgrade_error_erase],
    ['mouse11', { cmd: 'upgrade', fault: 'refuse', at: 4 }, writeAt(5)],
    ['mouse12', { cmd: 'upgrade', fault: 'refuseStart' }, en.upgrade_error_start],
    ['mouse13', { cmd: 'upgrade', fault: 'foreign' }, en.upgrade_error_foreign],
    ['mouse14', { cmd: 'fault', fault: 'failWrites', count: 1000 }, en.upgrade_error_switch_boot],
    ['mouse15', { cmd: 'upgrade', fault: 'hidden' }, en.upgrade_error_enter_boot],
    ['mouse16', { cmd: 'upgrade', fault: 'noReturn' }, en.upgrade_error_not_back],
  ];
  let previous = 'mouse1';
  for (const [name, fault, text] of cases) {
    await program.control.ok({ cmd: 'unplug', device: previous });
    await program.control.ok({ cmd: 'plug', device: name, family: 'mouse' });
    const key = `sim/${name}/cfg`;
    await page.waitForFunction((k) => App.deviceID === k && $('#upgrade-button').is(':visible'), key, { timeout: 20000 });
    await program.control.ok({ ...fault, device: name });

    await page.locator('#upgrade-button').click();
    await waitDialog(page, en.notice_update_title);
    await page.locator('.swal2-popup .swal2-confirm').click();
    const failed = await waitDialog(page, en.notice_update_failed_title, 60000);
    assert.equal(failed.text, text, name);
    await answer(page, 'confirm');
    previous = name;
  }
});

test('a boot loader that left the bus mid-update: the failure is said, and once back it has its own page with "Update"', async () => {
  const en = english();
  await demo.unplugAll(program.control);
  await program.control.ok({ cmd: 'plug', device: 'mouse2', family: 'mouse' });
  await program.control.ok({ cmd: 'upgrade', device: 'mouse2', fault: 'vanish', at: 3 });
  await page.waitForFunction(() => App.deviceID === 'sim/mouse2/cfg', null, { timeout: 20000 });
  if (await page.evaluate(() => !App.appConfig.ModelSelect)) await chooseFirstModel(page); // run alone
  await page.waitForFunction(() => $('#upgrade-button').is(':visible'), null, { timeout: 20000 });

  await page.locator('#upgrade-button').click();
  await waitDialog(page, en.notice_update_title);
  await page.locator('.swal2-popup .swal2-confirm').click();
  const failed = await waitDialog(page, en.notice_update_failed_title, 60000);
  // The program's failure text, as the page's failure texts put it.
  const failure = await lastFailure();
  assert.equal(typeof failure.reply, 'string');
  assert.equal(failed.text, failure.text);
  assert.ok(failed.text.length > 0);
  await answer(page, 'confirm');

  // Plugged back in, it sits in its boot loader: its page says what it is and that it needs its firmware.
  await program.control.ok({ cmd: 'upgrade', device: 'mouse2', replug: true });
  await page.waitForFunction(() => App.deviceID === 'sim/mouse2/boot', null, { timeout: 20000 });
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'boot_loader.html');
  const boot = page.frameLocator('#content-frame');
  await boot.locator('#boot-update').waitFor();
  const name = await page.evaluate(() => App.getModelInfo(AppRules.resolveModelID(App.devices[App.deviceID].Model.ModelID, App.appConfig)).Name);
  await waitFor('the page translated', async () => (await boot.locator('.boot-text').first().textContent()) === en.notice_boot_text);
  assert.equal((await boot.locator('.page-title').textContent()).replace(/\s+/g, ' ').trim(), `${name} ${en.notice_boot_title}`);
  assert.deepEqual(await boot.locator('.boot-text').allTextContents(), [en.notice_boot_text, en.notice_boot_action]);
  assert.equal(await boot.locator('#boot-update').textContent(), en.firmware_update);
  // No device tabs and none of the mouse page's made-up values.
  assert.equal(await page.evaluate(() => $('#tabs li').length), 0);

  await boot.locator('#boot-update').click();
  const d = await waitDialog(page, en.notice_update_title);
  assert.match(d.text, new RegExp(`${en.notice_update_current} ${en.notice_update_no_firmware.replace(/[()]/g, '\\$&')}`));
  await page.locator('.swal2-popup .swal2-confirm').click();
  await waitDialog(page, en.notice_update_done_title, 60000);
  await answer(page, 'confirm');
  await page.waitForFunction(() => App.deviceID === 'sim/mouse2/cfg' && /V0071\.0012\.0502$/.test($('#firmware-version').text()),
    null, { timeout: 60000 });
});

test('the boot loader page and the update question in English and Chinese', async () => {
  const zhPath = path.join(program.dataFolder, 'resources/app/res/lang/zqvui_zh.zqvl');
  await demo.unplugAll(program.control);
  await program.control.ok({ cmd: 'plug', device: 'mouse3', family: 'mouse' });
  await program.control.ok({ cmd: 'upgrade', device: 'mouse3', fault: 'vanish', at: 10 });
  await page.waitForFunction(() => App.deviceID === 'sim/mouse3/cfg', null, { timeout: 20000 });
  if (await page.evaluate(() => !App.appConfig.ModelSelect)) await chooseFirstModel(page); // run alone
  await page.waitForFunction(() => $('#upgrade-button').is(':visible'), null, { timeout: 20000 });
  await page.locator('#upgrade-button').click();
  await waitDialog(page, english().notice_update_title);
  await page.locator('.swal2-popup .swal2-confirm').click();

  await waitDialog(page, english().notice_update_failed_title, 60000);
  await page.screenshot({ path: path.join(screenshotDir(), 'upgrade_failed_en.png') });
  await answer(page, 'confirm');
  await program.control.ok({ cmd: 'upgrade', device: 'mouse3', replug: true });

  for (const [code, table] of [['en', english()], ['zh', readLanguage(zhPath)]]) {
    if (code === 'zh') {
      await page.locator('#language').selectOption('zh');
      await page.waitForFunction(() => window.App && App.multilang && document.documentElement.lang === 'zh');
    }
    await page.waitForFunction(() => App.deviceID === 'sim/mouse3/boot' &&
      document.getElementById('content-frame').getAttribute('src') === 'boot_loader.html', null, { timeout: 20000 });
    const boot = page.frameLocator('#content-frame');
    await waitFor(`the boot loader page in ${code}`, async () =>
      (await boot.locator('.boot-text').allTextContents()).join('|') === `${table.notice_boot_text}|${table.notice_boot_action}`);
    assert.equal(await boot.locator('#boot-update').textContent(), table.firmware_update);
    await page.screenshot({ path: path.join(screenshotDir(), `boot_loader_${code}.png`) });
    await boot.locator('#boot-update').click();
    const d = await waitDialog(page, table.notice_update_title);
    assert.ok(d.text.endsWith(table.notice_update_warning));
    assert.deepEqual([d.confirm, d.cancel], [table.notice_update_start, table.notice_cancel]);
    await page.screenshot({ path: path.join(screenshotDir(), `upgrade_question_${code}.png`) });
    await answer(page, 'cancel');
  }
  await page.locator('#language').selectOption('en');
  await page.waitForFunction(() => window.App && App.multilang && document.documentElement.lang === 'en');
});
