// The no-device page against the real program in demo mode: why an attached device cannot be
// used, and the connect prompt only when nothing of ours is attached.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startProgram, launchBrowser, openMainPage, readLanguage, screenshotDir, waitFor } from './harness.mjs';
import { devices as demo } from './demo.mjs';

let program, browser, page;

before(async () => {
  program = await startProgram();
  await demo.unplugAll(program.control);
  browser = await launchBrowser();
  page = await openMainPage(browser, program);
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

const english = () => readLanguage(path.join(program.dataFolder, 'resources/app/res/lang/zqvui_en.zqvl'));
const frame = () => page.frameLocator('#content-frame');
const onNoDevicePage = () =>
  page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'no_device.html');

// What the page shows: which block is visible and, per attached device, its reason and texts.
async function shown() {
  return frame().locator('body').evaluate((body) => {
    // The frame may still hold the page it is leaving: no such block counts as not shown.
    const visible = (id) => { const e = body.ownerDocument.getElementById(id); return !!e && e.style.display !== 'none'; };
    return {
      back: visible('reasons-back'),
      prompt: visible('prompt'),
      unusable: visible('unusable'),
      items: [...body.querySelectorAll('.unusable-item')].map((li) => ({
        reason: li.getAttribute('data-reason'),
        text: li.querySelector('.unusable-reason').textContent,
        command: li.querySelector('.unusable-command') ? li.querySelector('.unusable-command').textContent : null,
        firmware: li.querySelector('.unusable-firmware-id') ? li.querySelector('.unusable-firmware-id').textContent.trim() : null,
        models: [...li.querySelectorAll('.unusable-model')].map((m) => m.textContent),
      })),
    };
  });
}

// Until the page shows what pred wants; a page caught while it is being replaced (its blocks
// not there yet) is looked at again.
async function waitShown(pred) {
  let last;
  return waitFor('the page to show what was expected', async () => { last = await shown(); return pred(last) ? last : null; },
    15000, 50).catch((e) => { throw new Error(`${e.message}; it showed ${JSON.stringify(last)}`); });
}

test('a device that cannot be used shows its reason; nothing attached shows the connect prompt', async (t) => {
  const en = english();
  await onNoDevicePage();
  await waitShown((s) => s.prompt && !s.unusable);

  const cases = [
    { condition: 'denied', reason: 'permission', text: en.unusable_permission, command: true },
    { condition: 'silent', reason: 'no_answer', text: en.unusable_no_answer, command: false },
    // Its firmware identity is in no model: the page names it and lists the supported mice.
    { condition: 'unknownFirmware', reason: 'unknown_model', text: en.unusable_unknown_model, command: false,
      firmware: 'V0071.FF01.0102' },
  ];
  for (const [i, c] of cases.entries()) {
    await t.test(c.condition, async () => {
      const name = `unusable${i}`;
      await demo.plugUnusable(program.control, name, c.condition);
      const s = await waitShown((x) => x.items.length === 1);
      assert.deepEqual([s.prompt, s.unusable, s.back], [false, true, false]); // nothing to go back to
      assert.equal(s.items[0].reason, c.reason);
      assert.equal(s.items[0].text, c.text);
      if (c.command) {
        // The exact command that installs the packaged rule and applies it.
        assert.match(s.items[0].command, /^echo 'SUBSYSTEM=="hidraw", KERNEL=="hidraw\*", ATTRS\{idVendor\}=="32c2", TAG\+="uaccess"' \| sudo tee \/etc\/udev\/rules\.d\/70-telvik\.rules && sudo udevadm control --reload-rules && sudo udevadm trigger/);
      } else {
        assert.equal(s.items[0].command, null);
      }
      assert.equal(s.items[0].firmware, c.firmware || null);
      const mice = await page.evaluate(() => [...new Set(App.models.filter((m) => m.Type === 'Mouse').map((m) => m.Name))]);
      assert.deepEqual(s.items[0].models, c.firmware ? mice : []);
      if (c.firmware) assert.ok(mice.length > 0);
      // Only this page: no device to select, so no tabs.
      assert.equal(await page.evaluate(() => $('#tabs li').length), 0);

      await demo.unplug(program.control, name);
      await waitShown((x) => x.prompt && !x.unusable && x.items.length === 0);
    });
  }
});

test('once access is granted the refused mouse is listed and the reason goes', async () => {
  const key = await demo.plugUnusable(program.control, 'refused', 'denied');
  await onNoDevicePage();
  await waitShown((s) => s.items.length === 1 && s.items[0].reason === 'permission');
  await program.control.ok({ cmd: 'fault', device: 'refused', fault: 'denyAccess', count: 0 });
  await page.waitForFunction((k) => App.deviceID === k, key);
  // The list change and the change of the unusable devices come as two events, in either order.
  await page.waitForFunction(() => Array.isArray(App.unusable.Devices) && App.unusable.Devices.length === 0);
  assert.deepEqual(await page.evaluate(() => App.unusable.Devices), []);
  await demo.unplug(program.control, 'refused');
  await onNoDevicePage();
  await waitShown((s) => s.prompt && !s.unusable);
});

test('beside a working keyboard, unusable mice stay visible: the header counts them and opens their reasons', async () => {
  const en = english();
  await program.control.ok({ cmd: 'plug', device: 'keyboard0', family: 'keyboard' });
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'keyboard.html', null, { timeout: 20000 });
  const indicator = page.locator('#unusable-indicator');
  assert.equal(await indicator.isVisible(), false);

  await demo.plugUnusable(program.control, 'locked', 'denied');
  await demo.plugUnusable(program.control, 'mute', 'silent');
  await page.waitForFunction(() => $('#unusable-indicator').is(':visible') && $('#unusable-indicator .unusable-indicator-count').text() === '2',
    null, { timeout: 20000 });
  assert.equal(await indicator.getAttribute('title'), en.notice_unusable_tooltip.replace('{0}', '2'));
  // The keyboard stays selected and shown.
  assert.equal(await page.evaluate(() => document.getElementById('content-frame').getAttribute('src')), 'keyboard.html');
  await page.screenshot({ path: path.join(screenshotDir(), 'unusable_indicator_en.png') });

  await indicator.click();
  await onNoDevicePage();
  const s = await waitShown((x) => x.items.length === 2);
  assert.deepEqual(s.items.map((i) => i.reason).sort(), ['no_answer', 'permission']);
  assert.equal(s.prompt, false);
  // Either tab, or the page's "Back", brings the keyboard's page back.
  assert.equal(await page.evaluate(() => $('#tabs li').length), 2);
  await page.locator('#tabs li').nth(0).click();
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'keyboard.html');
  await indicator.click();
  await onNoDevicePage();
  await waitShown((x) => x.items.length === 2);
  assert.equal(await frame().locator('#reasons-back').textContent(), en.notice_back);
  await frame().locator('#reasons-back').click();
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'keyboard.html' &&
    $('#tabs li.active').index() === 0);

  // Gone while their reasons are shown: the page goes back to the keyboard.
  await indicator.click();
  await onNoDevicePage();
  await demo.unplug(program.control, 'locked');
  await page.waitForFunction(() => $('#unusable-indicator .unusable-indicator-count').text() === '1', null, { timeout: 20000 });
  await demo.unplug(program.control, 'mute');
  await page.waitForFunction(() => !$('#unusable-indicator').is(':visible'), null, { timeout: 20000 });
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'keyboard.html');
});
