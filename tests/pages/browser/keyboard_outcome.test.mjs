// What the keyboard page tells the user about its writes, against the real program in demo mode:
// an effect or custom colours the emulated keyboard refuses show a notice, and the page then
// shows what the keyboard holds; keys of a refused key map are marked as not applied.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startProgram, launchBrowser, openMainPage, readLanguage, frameEval, waitFor } from './harness.mjs';
import { devices as demo } from './demo.mjs';
import { clearNotices, waitNotice, notices } from './outcome.mjs';

let program, browser, page, en;

before(async () => {
  program = await startProgram({ keep: 'keyboard' });
  browser = await launchBrowser();
  page = await openMainPage(browser, program);
  en = readLanguage(path.join(program.dataFolder, 'resources/app/res/lang/zqvui_en.zqvl'));
  await page.waitForFunction(() => {
    const w = document.getElementById('content-frame').contentWindow;
    return document.getElementById('content-frame').getAttribute('src') === 'keyboard.html' &&
      w && w.KBConfig && w.KBConfig.keySaved && w.document.querySelectorAll('#device .device-keylight').length > 0;
  }, null, { timeout: 20000 });
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

const kb = () => page.frameLocator('#content-frame');
const state = () => demo.state(program.control, 'keyboard0');
const refuseNextCommand = () => program.control.ok({ cmd: 'fault', device: 'keyboard0', fault: 'failWrites', count: 3 });
const marked = () => kb().locator('#le-list li.active').getAttribute('data-value').then(Number);

/* The custom lighting block as LED colours (null while it is not a valid block). */
function customColours(hex) {
  const b = Buffer.from(hex, 'hex');
  if (b.length !== 256 || b[255] !== 0xA5) return null;
  let x = 0x5A;
  for (let i = 0; i < 254; i++) x ^= b[i];
  if (x !== b[254]) return null;
  return [...Array(120).keys()].map((i) => {
    const w = b.readUInt16LE(2 * i);
    return '#' + [w & 31, (w >> 5) & 31, (w >> 10) & 31].map((v) => (v * 8).toString(16).padStart(2, '0')).join('');
  });
}

test('an effect the keyboard refuses shows the notice; the page marks the effect the keyboard runs', async () => {
  const before = await state();
  const other = before.LED.Mode === 1 ? 3 : 1;
  await clearNotices(page);
  await refuseNextCommand();
  await kb().locator(`#le-list li[data-value="${other}"]`).click();
  await waitNotice(page, 'error', en.notice_failed_lighting);
  await waitFor('the effect the keyboard runs marked', async () => (await marked()) === before.LED.Mode);
  assert.equal((await state()).LED.Mode, before.LED.Mode);

  // Taken without the fault.
  await kb().locator(`#le-list li[data-value="${other}"]`).click();
  await waitFor('the new effect', async () => (await state()).LED.Mode === other);
  assert.equal(await marked(), other);
});

test('custom colours the keyboard refuses are taken back to the colours it holds', async () => {
  await kb().locator('#le-list li[data-name="Custom"]').click();
  await waitFor('the custom effect', async () => (await state()).LED.Mode === 20);
  await kb().locator('#led-settings').check();
  await page.waitForFunction(() => Array.isArray(document.getElementById('content-frame').contentWindow.KBConfig.customLE));
  // Every LED red first, as the keyboard then holds it.
  await kb().locator('input[name=custom-mode][value=all]').check();
  await kb().locator('#paint-colors .le-swatch:not(.more)[data-colour="#aa0000"]').click();
  let held;
  await waitFor('every LED red', async () => {
    held = customColours((await state()).CustomLE);
    return held && held.every((c) => c === held[0]);
  });
  await kb().locator('input[name=custom-mode][value=keys]').check();
  const led = 11, colour = '#0055ff';
  await kb().locator(`#device .device-keylight[data-locationcode="${led}"]`).click();

  await clearNotices(page);
  await refuseNextCommand();
  await kb().locator(`#paint-colors .le-swatch:not(.more)[data-colour="${colour}"]`).click();
  await waitNotice(page, 'error', en.notice_failed_custom);
  // The page's colour of that LED is the keyboard's again, read back from it.
  const shownOf = () => frameEval(page, (w, i) => {
    const list = w.KBConfig.customLE;
    const e = Array.isArray(list) ? list.find((x) => Number(x.Index) === i) : null;
    return e ? String(e.Value).toLowerCase() : null;
  }, led);
  await waitFor('the held colour shown', async () => (await shownOf()) === held[led]);
  assert.deepEqual(customColours((await state()).CustomLE), held, 'the keyboard kept its colours');
  const outline = await kb().locator(`#device .device-keylight[data-locationcode="${led}"]`).evaluate((e) => e.style.outlineColor);
  const rgb = held[led].slice(1).match(/../g).map((h) => parseInt(h, 16));
  assert.equal(outline, `rgb(${rgb.join(', ')})`);
});

test('a key map the keyboard refuses marks each key it did not take, until it is applied or discarded', async () => {
  const keyAt = (logic) => kb().locator(`#device .device-keystate[data-logiccode="${logic}"]`);
  const fnKey = (label) => kb().locator(`#func-keys .func-key[aria-label="${label}"]`);
  /* The keys marked as not applied in the layer shown, with their tooltips. */
  const marks = () => frameEval(page, (w) => [...w.document.querySelectorAll('#device .device-keystate.not-applied')]
    .map((k) => [Number(k.getAttribute('data-logiccode')), k.getAttribute('title')]));
  await kb().locator('#led-settings').uncheck(); // the key overlays, not the LED ones
  const keyMap = (await state()).KeyMap;
  // A (8) = Mute, S (14) = Play/Pause.
  await keyAt(8).click();
  await kb().locator('#func-tabs li', { hasText: 'Media' }).click();
  await fnKey('Mute').click();
  await keyAt(14).click();
  await fnKey('Play/Pause').click();
  assert.deepEqual(await marks(), [], 'nothing is marked before the keyboard refused it');

  await clearNotices(page);
  await refuseNextCommand();
  await kb().locator('#profile-apply').click();
  await waitNotice(page, 'error', en.notice_failed_keys);
  assert.equal((await state()).KeyMap, keyMap);
  const note = en.notice_key_not_applied;
  await waitFor('the refused keys marked', async () => JSON.stringify(await marks()) ===
    JSON.stringify([[8, `Mute\n${note}`], [14, `Play/Pause\n${note}`]].sort((a, b) => a[0] - b[0])));
  // Another layer holds no refused key; back on the first, the marks are there again.
  await kb().locator('#layers .layer').nth(1).click();
  assert.deepEqual(await marks(), []);
  await kb().locator('#layers .layer').nth(0).click();
  assert.equal((await marks()).length, 2);

  // Discarded: the stored keys again, nothing marked. Applied: nothing marked, the keyboard holds it.
  await kb().locator('#profile-delete').click();
  assert.deepEqual(await marks(), []);
  assert.equal(await keyAt(8).getAttribute('class').then((c) => c.includes('changed')), false);
  await keyAt(8).click();
  await fnKey('Mute').click();
  await refuseNextCommand();
  await kb().locator('#profile-apply').click();
  await waitFor('the refused key marked', async () => (await marks()).length === 1);
  await clearNotices(page);
  await kb().locator('#profile-apply').click();
  await waitNotice(page, 'success', en.notice_applied);
  assert.deepEqual(await marks(), []);
  assert.notEqual((await state()).KeyMap, keyMap);
  assert.deepEqual((await notices(page)).map((n) => n.kind), ['success']);
});
