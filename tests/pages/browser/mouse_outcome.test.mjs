// What the mouse page tells the user about its writes, against the real program in demo mode:
// a write the emulated mouse refuses shows a notice and the page then shows what the mouse
// holds; "Profile Apply" says how it ended; "Device Reset" asks first and then shows the
// mouse's factory state.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { readLanguage, frameEval, ask, waitFor, screenshotDir, slide as harnessSlide, openMousePage, closeSession } from './harness.mjs';
import { devices as demo } from './demo.mjs';
import { clearNotices, waitNotice, waitDialog, answer, notices } from './outcome.mjs';

let program, page, sensor, en;
const session = {};

before(async () => {
  ({ program, page, sensor, en } = await openMousePage(session));
  await mouse().locator('#key-list li').first().waitFor();
});

after(() => closeSession(session));

const mouse = () => page.frameLocator('#content-frame');
/* A key set as the mouse runs it: each mode's buttons and their functions. */
const keyValues = (set) => set.map((l) => l.map((k) => [k.Index, k.Value]));
const state = () => demo.state(program.control, 'mouse0');
/* The next three writes fail: every attempt of the next command the page sends. */
const refuseNextCommand = () => program.control.ok({ cmd: 'fault', device: 'mouse0', fault: 'failWrites', count: 3 });
const slide = (selector, value) => harnessSlide(page, selector, value);
const dpiOf = (code) => String(sensor.find((d) => d.Value === code).DPI);

/* Waits until what the page shows equals what the mouse holds; returns both. */
async function showsDevice(shown, held) {
  let last;
  await waitFor('the page to show what the mouse holds', async () => {
    const s = await state();
    last = { shown: await shown(), held: held(s) };
    return JSON.stringify(last.shown) === JSON.stringify(last.held);
  }, 15000).catch((e) => { throw new Error(`${e.message}: ${JSON.stringify(last)}`); });
  return last;
}

test('a write the mouse refuses shows what did not reach it, then what the mouse holds', async (t) => {
  const cases = [
    {
      name: 'lighting effect', notice: 'notice_failed_lighting',
      act: async (s) => mouse().locator(`#le-list li[data-value="${s.LED.Mode === 4 ? 2 : 4}"]`).click(),
      shown: () => mouse().locator('#le-list li.active').getAttribute('data-value').then(Number),
      held: (s) => s.LED.Mode,
    },
    {
      name: 'mode', notice: 'notice_failed_mode',
      act: async (s) => mouse().locator('#modes .mode').nth((s.Mode + 1) % 4).click(),
      shown: () => frameEval(page, (w) => [...w.document.querySelectorAll('#modes .mode')].findIndex((m) => m.classList.contains('active'))),
      held: (s) => s.Mode,
    },
    {
      name: 'DPI stage resolution', notice: 'notice_failed_dpi',
      act: async (s) => {
        const now = sensor.findIndex((d) => d.Value === s.DPICodes[0]);
        await slide('#dpi-rows .dpi-row:nth-child(1) input', now === 0 ? 2 : 0);
      },
      shown: () => mouse().locator('#dpi-rows .dpi-row').nth(0).locator('.dpi-value').textContent().then((x) => x.trim()),
      held: (s) => dpiOf(s.DPICodes[0]),
    },
    {
      name: 'USB report rate', notice: 'notice_failed_report_rate',
      act: async (s) => {
        await mouse().locator('#set-tabs li').nth(1).click();
        await mouse().locator(`#usb-rate .choice[data-value="${(s.Modes[s.Mode].USBRate + 1) % 4}"]`).click();
      },
      shown: () => mouse().locator('#usb-rate .choice.active').getAttribute('data-value').then(Number),
      held: (s) => s.Modes[s.Mode].USBRate,
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      await clearNotices(page);
      const before = await state();
      await refuseNextCommand();
      await c.act(before);
      await waitNotice(page, 'error', en[c.notice]);
      if (c.notice === 'notice_failed_lighting') await page.screenshot({ path: path.join(screenshotDir(), 'notice_en.png') });
      const { held } = await showsDevice(c.shown, c.held);
      assert.deepEqual(held, c.held(before), 'the mouse kept its setting');
    });
  }
  await mouse().locator('#set-tabs li').nth(0).click();

  // Without a fault the same kind of change is taken and shown, and no notice appears.
  await clearNotices(page);
  const s = await state();
  const other = s.LED.Mode === 4 ? 2 : 4;
  await mouse().locator(`#le-list li[data-value="${other}"]`).click();
  await waitFor('the new effect on the mouse', async () => (await state()).LED.Mode === other);
  assert.equal(await mouse().locator('#le-list li.active').getAttribute('data-value'), String(other));
  assert.deepEqual(await notices(page), []);
});

/* Gives the first button that is not Left Click the function Volume+ (on the current mode). */
async function changeAKey() {
  const row = await frameEval(page, (w) => {
    const mc = w.MouseConfig, keys = mc.keyCurrent[mc.state().mode];
    return mc.keymap.findIndex((e) => keys.some((k) => k.Index === e.LogicCode && k.Value !== '0x4181' && k.Value !== '0x50E9'));
  });
  assert.ok(row >= 0);
  const selected = await frameEval(page, (w) => w.MouseConfig.state().selectedRow);
  if (selected >= 0) await mouse().locator('#key-list li').nth(selected).click();
  await mouse().locator('#key-list li').nth(row).click();
  await mouse().locator('.kf-select[data-group="media"]').selectOption('0x50E9');
  await mouse().locator('#key-list li').nth(row).click(); // closes the pop-up
  assert.match(await mouse().locator('#profile-apply').getAttribute('class'), /dirty/);
  return row;
}

test('"Profile Apply" refused by the mouse says so, keeps the change unapplied and the stored profile as the mouse holds it', async () => {
  const modelID = await frameEval(page, (w) => w.MouseConfig.state().modelID);
  const row = await changeAKey();
  const mouseKeys = (await state()).KeyMap;
  const savedBefore = await frameEval(page, (w) => JSON.parse(JSON.stringify(w.MouseConfig.keySaved)));
  const wanted = await frameEval(page, (w) => JSON.parse(JSON.stringify(w.MouseConfig.keyCurrent)));

  await clearNotices(page);
  await refuseNextCommand();
  await mouse().locator('#profile-apply').click();
  await waitNotice(page, 'error', en.notice_failed_keys);
  await page.waitForFunction(() => !document.querySelector('#modal-window .apply-dialog'));
  assert.equal((await state()).KeyMap, mouseKeys, 'the mouse runs its previous key map');
  // Nothing typed is lost, and nothing claims it is applied.
  assert.deepEqual(await frameEval(page, (w) => w.MouseConfig.keyCurrent), wanted);
  assert.match(await mouse().locator('#profile-apply').getAttribute('class'), /dirty/);
  assert.match(await mouse().locator('#key-list li').nth(row).locator('.key-function').textContent(), /Volume/);
  // The row of that button, and only it, says its new function did not reach the mouse.
  const unapplied = () => frameEval(page, (w) => [...w.document.querySelectorAll('#key-list li')]
    .map((li, i) => (li.classList.contains('not-applied') ? [i, li.getAttribute('title')] : null)).filter(Boolean));
  assert.deepEqual(await unapplied(), [[row, en.notice_key_not_applied]]);
  // The stored profile is the key map the mouse holds, not the refused one.
  let stored;
  await waitFor('the stored profile put back', async () => {
    stored = (await ask(page, 'getCurrentProfile', modelID));
    return stored && JSON.stringify(keyValues(stored.KeySet)) === JSON.stringify(keyValues(savedBefore));
  }).catch((e) => { throw new Error(`${e.message}: ${JSON.stringify(stored).slice(0, 600)} vs ${JSON.stringify(savedBefore).slice(0, 600)}`); });

  // Again without the fault: it is applied and the page says so.
  await clearNotices(page);
  await mouse().locator('#profile-apply').click();
  await waitNotice(page, 'success', en.notice_applied);
  assert.doesNotMatch(await mouse().locator('#profile-apply').getAttribute('class'), /dirty/);
  assert.deepEqual(await unapplied(), []);
  assert.notEqual((await state()).KeyMap, mouseKeys);
  assert.deepEqual(keyValues((await ask(page, 'getCurrentProfile', modelID)).KeySet), keyValues(wanted));
});

test('"Device Reset" asks first; once confirmed the page shows the factory state the mouse is back in', async () => {
  // Away from the factory state: another effect and another first resolution.
  const s0 = await state();
  const effect = s0.LED.Mode === 4 ? 2 : 4;
  await mouse().locator(`#le-list li[data-value="${effect}"]`).click();
  const now = sensor.findIndex((d) => d.Value === s0.DPICodes[0]);
  await slide('#dpi-rows .dpi-row:nth-child(1) input', now === 0 ? 2 : 0);
  await waitFor('the changes on the mouse', async () => {
    const s = await state();
    return s.LED.Mode === effect && s.DPICodes[0] !== s0.DPICodes[0];
  });
  const changed = await state();
  const resets = changed.ResetCount;

  await mouse().locator('#device-reset').click();
  let d = await waitDialog(page, en.notice_reset_title);
  assert.deepEqual([d.text, d.confirm, d.cancel], [en.notice_reset_text, en.notice_reset_confirm, en.notice_cancel]);
  await answer(page, 'cancel');
  assert.equal((await state()).ResetCount, resets, 'cancelled: no reset');

  await mouse().locator('#device-reset').click();
  d = await waitDialog(page, en.notice_reset_title);
  await answer(page, 'confirm');
  await waitFor('the reset', async () => (await state()).ResetCount === resets + 1);
  // Every part of the page is read anew: lighting, DPI rows, advanced settings.
  await showsDevice(async () => ({
    effect: Number(await mouse().locator('#le-list li.active').getAttribute('data-value')),
    row0: (await mouse().locator('#dpi-rows .dpi-row').nth(0).locator('.dpi-value').textContent()).trim(),
    ripple: await mouse().locator('#ripple-control').isChecked(),
  }), (s) => ({ effect: s.LED.Mode, row0: dpiOf(s.DPICodes[0]), ripple: !!s.Advanced.RippleControl }));
  // The reset changed what the page had shown: it could not have kept its old controls.
  const after = await state();
  assert.ok(after.LED.Mode !== changed.LED.Mode || after.DPICodes[0] !== changed.DPICodes[0],
    `the factory state differs from the one set: ${JSON.stringify(after.LED)}`);
});

test('a wireless mouse that refuses a write is shown with what it holds, not with an older record', async () => {
  const mouseKey = await page.evaluate(() => App.deviceID);
  // After the reset above some models take effect 1 on every device change for a while.
  await page.waitForFunction(() => !App.reset);
  await frameEval(page, (w) => { w.pageLeft = true; }); // the next page has the same address
  await page.locator('#device-select .deviceselect-next').click();
  await page.waitForFunction(() => App.devices[App.deviceID] && App.devices[App.deviceID].RFDevice);
  await page.waitForFunction(() => {
    const w = document.getElementById('content-frame').contentWindow;
    return document.getElementById('content-frame').getAttribute('src') === 'mouse.html' && w.MouseConfig && !w.pageLeft &&
      w.MouseConfig.keyCurrent && w.document.querySelector('#le-list li.active');
  }, null, { timeout: 20000 });
  const rf = () => demo.state(program.control, 'dongle0');
  // A change it takes, then one it refuses: the page goes back to the first, which the mouse holds.
  const first = (await rf()).LED.Mode === 4 ? 2 : 4;
  await mouse().locator(`#le-list li[data-value="${first}"]`).click();
  await waitFor('the wireless mouse on the first effect', async () => (await rf()).LED.Mode === first);
  await clearNotices(page);
  await program.control.ok({ cmd: 'fault', device: 'dongle0', fault: 'failWrites', count: 3 });
  await mouse().locator(`#le-list li[data-value="${first === 4 ? 2 : 4}"]`).click();
  await waitNotice(page, 'error', en.notice_failed_lighting);
  let shown;
  await waitFor('the effect the mouse holds marked', async () => {
    shown = Number(await mouse().locator('#le-list li.active').getAttribute('data-value'));
    return shown === first;
  }).catch((e) => { throw new Error(`${e.message}: ${shown}, the mouse runs ${first}`); });
  assert.equal((await rf()).LED.Mode, first);

  await page.locator('#device-select .deviceselect-prev').click();
  await page.waitForFunction((k) => App.deviceID === k, mouseKey);
});

test('in Chinese the notice is Chinese', async () => {
  const zh = readLanguage(path.join(program.dataFolder, 'resources/app/res/lang/zqvui_zh.zqvl'));
  await page.locator('#language').selectOption('zh');
  await page.waitForFunction(() => window.App && App.multilang && document.documentElement.lang === 'zh');
  await page.waitForFunction(() => {
    const w = document.getElementById('content-frame').contentWindow;
    return w && w.MouseConfig && w.MouseConfig.keyCurrent && w.document.querySelector('#le-list li.active');
  }, null, { timeout: 20000 });
  const s = await state();
  await refuseNextCommand();
  await mouse().locator(`#le-list li[data-value="${s.LED.Mode === 4 ? 2 : 4}"]`).click();
  await waitNotice(page, 'error', zh.notice_failed_lighting);
  await page.screenshot({ path: path.join(screenshotDir(), 'notice_zh.png') });
  await page.locator('#language').selectOption('en');
  await page.waitForFunction(() => window.App && App.multilang && document.documentElement.lang === 'en');
});
