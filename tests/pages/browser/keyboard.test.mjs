// The keyboard page against the real program in demo mode: lighting, custom colours, music,
// key functions over the layers and the profile, each checked on the emulated keyboard through
// the control channel; and the whole page from the keyboard alone.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as harness from './harness.mjs';
import { startProgram, launchBrowser, screenshotDir, sourceDir, waitFor, openMainPage } from './harness.mjs';
import { devices as demo } from './demo.mjs';

const MODEL = '0x00960025';
let program, browser, page, kb, key;

const frameEval = (fn, arg) => harness.frameEval(page, fn, arg);
const ask = (fn, ...args) => harness.ask(page, fn, ...args);
const state = () => demo.state(program.control, 'keyboard0');
async function until(what, check) {
  let last;
  await waitFor(what, async () => { last = await state(); return check(last); }, 10000, 100).catch((e) => {
    throw new Error(`${e.message}; the keyboard holds ${JSON.stringify({ ...last, KeyMap: undefined })}`);
  });
  return last;
}
/* The messages the pages sent since the last call (the main page's Quorin is wrapped in before()). */
const sent = () => page.evaluate(() => window.__sent.splice(0));
const lastSent = async (name) => (await sent()).filter((m) => m.name === name).pop();

async function loadPage() {
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'keyboard.html');
  await page.waitForFunction(() => {
    const w = document.getElementById('content-frame').contentWindow;
    return w && w.KBConfig && w.KBConfig.keySaved && w.document.querySelectorAll('#device .device-keystate').length > 0 &&
      w.document.querySelectorAll('#macro-category option').length > 0;
  }, null, { timeout: 20000 });
  kb = page.frameLocator('#content-frame');
}
const reload = async () => {
  await page.evaluate(() => document.getElementById('content-frame').contentWindow.location.reload());
  await loadPage();
};

/* The custom lighting block as LED colours (null when it is not a valid block). */
function decodeCustomLE(hex) {
  const b = Buffer.from(hex, 'hex');
  if (b.length !== 256 || b[255] !== 0xA5) return null;
  let x = 0x5A;
  for (let i = 0; i < 254; i++) x ^= b[i];
  if (x !== b[254]) return null;
  const out = [];
  for (let i = 0; i < 120; i++) {
    const w = b.readUInt16LE(2 * i);
    const c = [w & 31, (w >> 5) & 31, (w >> 10) & 31].map((v) => (v * 8).toString(16).padStart(2, '0'));
    out.push('#' + c.join(''));
  }
  return out;
}

before(async () => {
  program = await startProgram({ keep: 'keyboard' });
  browser = await launchBrowser();
  page = await openMainPage(browser, program);
  key = await demo.keyOf(program.control, 'keyboard0');
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'keyboard.html');
  // A macro of the library for the key functions: A pressed, 50 ms, A released.
  assert.equal(await ask('addMacroCategory', 'Keys'), true);
  assert.equal(await ask('addMacro', 'Keys', 'tapA'), true);
  assert.equal(await ask('saveMacro', 'Keys', 'tapA', { Version: 1, Name: 'tapA', Content: [
    { Type: 'KeyDown', Name: 'A', Code: 'KeyA', Lang: '' },
    { Type: 'Delay', Name: '50', Code: '50', Lang: '' },
    { Type: 'KeyUp', Name: 'A', Code: 'KeyA', Lang: '' }] }), true);
  await page.evaluate(() => {
    window.__sent = [];
    const send = Quorin.send;
    Quorin.send = function (name, payload) {
      window.__sent.push({ name, payload: payload === undefined ? null : JSON.parse(JSON.stringify(payload)) });
      return send.apply(this, arguments);
    };
  });
  // The page reads the macro library when it loads.
  await reload();
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

test('the effect list and the ordinary panel set the keyboard; a change made on the keyboard moves the mark', async () => {
  await kb.locator('#le-list li[data-name="Static"]').click();
  await until('the static effect', (s) => s.LED.Mode === 1);
  await kb.locator('#le-color .le-swatch[data-value="2"]').click();
  await until('colour 2', (s) => s.LED.Mode === 1 && s.LED.Color === 2);
  // Static has no direction; Wave has every control.
  await kb.locator('#le-list li[data-name="Wave"]').click();
  await until('the wave effect', (s) => s.LED.Mode === 4);
  await kb.locator('#le-direction .le-dir[data-value="1"]').click();
  await until('direction left', (s) => s.LED.Direction === 1);
  // A full-colour effect offers the rainbow swatch alone, marked.
  await kb.locator('#le-list li[data-name="Spectrum Cycle"]').click();
  await until('spectrum cycle', (s) => s.LED.Mode === 3);
  assert.deepEqual(await frameEval((w) => [...w.document.querySelectorAll('#le-color .le-swatch')]
    .filter((e) => e.offsetParent !== null).map((e) => [e.dataset.value, e.classList.contains('active')])), [['7', true]]);
  assert.equal(await kb.locator('#custom-editor').isVisible(), false);

  await program.control.ok({ cmd: 'press', device: 'keyboard0', button: 'effect' });
  await until('the next effect', (s) => s.LED.Mode === 4);
  await kb.locator('#le-list li.active[data-value="4"]').waitFor();
  assert.equal(await kb.locator('#le-list li.active').count(), 1);
});

test('custom colours: "Configuring All" writes 120 LEDs, "Configuring Keys" changes only the selected one', async () => {
  await sent();
  await kb.locator('#le-list li[data-name="Custom"]').click();
  await until('the custom effect', (s) => s.LED.Mode === 20);
  assert.ok((await sent()).some((m) => m.name === 'GetCustomLE'), 'the colours are read when the custom effect is shown');
  // Without "Led Settings" the swatches paint nothing.
  await kb.locator('#paint-colors .le-swatch').first().click();
  assert.equal(await lastSent('SetCustomLE'), undefined);

  await kb.locator('#led-settings').check();
  assert.equal(await kb.locator('#device .device-keylight').first().isVisible(), true);
  assert.equal(await kb.locator('#device .device-keystate').first().isVisible(), false);
  await kb.locator('#paint-colors .le-swatch:not(.more)[data-colour="#aa0000"]').click();
  const all = await lastSent('SetCustomLE');
  assert.equal(all.payload.CustomLE.length, 120);
  assert.deepEqual(all.payload.CustomLE.map((e) => e.Index).sort((a, b) => a - b), [...Array(120).keys()]);
  const red = Array(120).fill('#a80000');
  await until('all LEDs red', (s) => JSON.stringify(decodeCustomLE(s.CustomLE)) === JSON.stringify(red));
  assert.equal(await kb.locator('#device .device-keylight[data-locationcode="5"]').evaluate((e) => e.style.outlineColor),
    'rgb(170, 0, 0)');

  await kb.locator('input[name=custom-mode][value=keys]').check();
  await kb.locator('#device .device-keylight[data-locationcode="5"]').click();
  await kb.locator('#paint-colors .le-swatch[data-colour="#00ff00"]').click();
  const one = red.slice();
  one[5] = '#00f800';
  await until('only the Esc LED green', (s) => JSON.stringify(decodeCustomLE(s.CustomLE)) === JSON.stringify(one));
  // Deselected, a swatch changes nothing but the whole list is still sent.
  await kb.locator('#device .device-keylight[data-locationcode="5"]').click();
  await kb.locator('#paint-colors .le-swatch.eraser').click();
  const again = await lastSent('SetCustomLE');
  assert.equal(again.payload.CustomLE.length, 120);
  assert.equal(again.payload.CustomLE.find((e) => e.Index === 5).Value, '#00ff00');
  await page.screenshot({ path: path.join(screenshotDir(), 'keyboard_custom.png') });
  await kb.locator('#led-settings').uncheck();
});

test('music: defaults after a reload, frames streamed to the keyboard, the preview at 60 %', async () => {
  await reload();
  await sent();
  const before = (await state()).Frames;
  await kb.locator('#le-list li[data-value="101"]').click();
  const pick = await lastSent('SetLEDEffect');
  assert.equal(pick.payload.LEDEffect.BLMode, 101);
  assert.deepEqual([pick.payload.LEDEffect.Gain, pick.payload.LEDEffect.Smooth], [100, 8]);
  assert.equal(await kb.locator('#music-panel').isVisible(), true);
  assert.equal(await kb.locator('#le-panel').isVisible(), false);
  await until('frames streamed to the keyboard', (s) => s.LED.Mode === 31 && s.Frames > before + 3);

  // The gain slider one step at a time from the keyboard: 15 shows 1.5 and sends 150.
  await kb.locator('#gain-slider').focus();
  for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowRight');
  assert.equal(await kb.locator('#gain-value').textContent(), '1.5');
  assert.equal((await lastSent('SetLEDEffect')).payload.LEDEffect.Gain, 150);

  // The program's own frames reach the preview.
  await page.waitForFunction(() => [...(document.getElementById('content-frame').contentDocument
    ?.querySelectorAll('#device .device-keylight') ?? [])].some((e) => e.style.backgroundColor && e.style.backgroundColor !== 'transparent'));
  await page.screenshot({ path: path.join(screenshotDir(), 'keyboard_music.png') });
  // One frame listing LED 5: the Esc overlay red at 60 %, all others transparent; then a frame
  // of another device and one without a list change nothing (all read in the same turn, before
  // the program's next frame).
  const [fills, after] = await page.evaluate((dev) => {
    const doc = document.getElementById('content-frame').contentDocument;
    const read = () => [...doc.querySelectorAll('#device .device-keylight')]
      .map((e) => [e.dataset.locationcode, getComputedStyle(e).backgroundColor]);
    Quorin.dispatch({ name: 'MusicLEUpdate', payload: { Device: dev, LEData: [{ Index: 5, Value: '#ff0000' }] } });
    const first = read();
    Quorin.dispatch({ name: 'MusicLEUpdate', payload: { Device: 'sim/other', LEData: [{ Index: 6, Value: '#00ff00' }] } });
    Quorin.dispatch({ name: 'MusicLEUpdate', payload: { Device: dev, LEData: null } });
    return [first, read()];
  }, key);
  assert.deepEqual(fills.filter(([, c]) => c !== 'rgba(0, 0, 0, 0)'), [['5', 'rgba(255, 0, 0, 0.6)']]);
  assert.deepEqual(after, fills);

  // An ordinary effect ends the preview.
  await kb.locator('#le-list li[data-name="Static"]').click();
  await until('static again', (s) => s.LED.Mode === 1);
  assert.equal(await kb.locator('#device .device-keystate').first().isVisible(), true);
});

/* The key-map image a profile gives the keyboard: four layers of 120 slots, row checks, macros. */
function keyMapImage(keySet, macros) {
  const img = new Array(4096).fill(0xFF);
  const put16 = (at, v) => { img[at] = v & 0xFF; img[at + 1] = (v >> 8) & 0xFF; };
  keySet.slice(0, 4).forEach((keys, layer) => {
    const base = layer * 1024;
    let next = base + 256;
    for (const k of keys) {
      if (k.Index >= 120 || String(k.Value).length !== 6) continue;
      if (k.Value === '0x8000' && k.Macro) {
        const ops = macros[k.Macro.Name], n = ops.length, at = next;
        img[at] = 0x5A;
        img[at + 1] = Number(k.Macro.Cycles);
        put16(at + 2, 2 * n + 4);
        ops.forEach((op, i) => put16(at + 16 + 2 * i, op));
        put16(at + 16 + 2 * n, 0x7000 | (2 * n + 2) | 1);
        put16(at + 18 + 2 * n, 0);
        put16(base + 2 * k.Index, 0x8000 | at);
        next = at + 2 * n + 20;
      } else {
        put16(base + 2 * k.Index, parseInt(k.Value.slice(2), 16));
      }
    }
    for (let r = 0; r < 15; r++) img[base + 240 + r] = img.slice(base + 16 * r, base + 16 * r + 16).reduce((x, b) => x ^ b, 0x5A);
    img[base + 255] = 0xA5;
  });
  return img.map((b) => b.toString(16).padStart(2, '0')).join('');
}

test('key functions in two layers, disabled keys, layer marks and "Profile Apply" give the expected key map', async () => {
  const defaults = JSON.parse(fs.readFileSync(path.join(sourceDir, `resources/app/device/${MODEL}/data/profile.json`), 'utf8')).KeySet;
  const expected = JSON.parse(JSON.stringify(defaults));
  const set = (layer, index, fields) => Object.assign(expected[layer].find((k) => k.Index === index), fields);
  const keyAt = (logic) => kb.locator(`#device .device-keystate[data-logiccode="${logic}"]`);
  const tab = (name) => kb.locator('#func-tabs li', { hasText: name });
  const fnKey = (label) => kb.locator(`#func-keys .func-key[aria-label="${label}"]`);

  // WIN layer: A (8) = Mute, S (14) = Ctrl+A, D (20) = the macro.
  await keyAt(8).click();
  await tab('Media').click();
  await fnKey('Mute').click();
  set(0, 8, { Value: '0x50E2' });
  await keyAt(14).click();
  await tab('Primary').click();
  await fnKey('A').click();
  await kb.locator('#combo-row input[data-mod=ctrl]').check();
  await kb.locator('#combo-set').click();
  await kb.locator('#combo-row input[data-mod=ctrl]').uncheck();
  set(0, 14, { Value: '0x3104' });
  await keyAt(20).click();
  await kb.locator('#macro-category').selectOption('Keys');
  await kb.locator('#macro-list li[data-name="tapA"]').click();
  await kb.locator('#macro-save').click();
  set(0, 20, { Value: '0x8000', Macro: { Category: 'Keys', Name: 'tapA', Type: '0', Cycles: '1' } });
  assert.deepEqual(await frameEval((w) => [8, 14, 20].map((i) => w.document
    .querySelector(`#device .device-keystate[data-logiccode="${i}"]`).textContent || 'picture')), ['picture', 'Ctrl+A', 'tapA']);
  assert.equal(await kb.locator('#profile-apply.dirty').count(), 1);

  // WIN-Fn layer: LWin (6) has no function there and cannot be selected; F1 (11) = Left Click.
  await kb.locator('#layers .layer').nth(1).click();
  assert.equal(await kb.locator('#device .device-keystate.changed').count(), 0);
  assert.equal(await keyAt(6).getAttribute('class').then((c) => c.includes('disabled')), true);
  await keyAt(6).click({ force: true });
  assert.equal(await frameEval((w) => w.KBConfig.state().selectedKey), 20, 'the disabled key took no selection');
  await keyAt(11).click();
  await tab('Mouse').click();
  await fnKey('Left Click').click();
  set(1, 11, { Value: '0x4181' });
  // A function equal to the key's default (F2 = Volume- on this layer) puts the default back, unmarked.
  await keyAt(17).click();
  await tab('Media').click();
  await fnKey('Bright+').click();
  assert.equal(await keyAt(17).getAttribute('class').then((c) => c.includes('changed')), true);
  await fnKey('Volume-').click();
  assert.equal(await keyAt(17).getAttribute('class').then((c) => c.includes('changed')), false);
  await keyAt(17).click();

  // Back on the WIN layer its changed keys are marked again; LWin is selectable there.
  await kb.locator('#layers .layer').nth(0).click();
  assert.deepEqual(await frameEval((w) => [...w.document.querySelectorAll('#device .device-keystate.changed')]
    .map((e) => Number(e.dataset.logiccode)).sort((a, b) => a - b)), [8, 14, 20]);
  assert.equal(await keyAt(6).getAttribute('class').then((c) => c.includes('disabled')), false);
  // The tip's reset puts a key back to its default.
  await keyAt(26).click();
  await tab('Mouse').click();
  await fnKey('Back').click();
  await keyAt(26).hover();
  await kb.locator('#key-tip.open').waitFor();
  assert.equal(await kb.locator('#key-tip .key-tip-text').textContent(), 'Back');
  await kb.locator('#key-tip .key-tip-reset').click();
  assert.equal(await keyAt(26).getAttribute('class').then((c) => c.includes('changed')), false);
  await kb.locator('#profile-apply').click();
  await page.waitForFunction(() => {
    const w = document.getElementById('content-frame').contentWindow;
    return w?.KBConfig?.keyApply === false && !document.querySelector('#modal-window .apply-dialog');
  }, null, { timeout: 20000 });
  const macros = { tapA: [0x2004, 0x4432, 0x0004] };
  const image = keyMapImage(expected, macros);
  const s = await until('the key map applied', (st) => st.KeyMap === image);
  assert.deepEqual(s.LayerValid, [true, true, true, true]);
  const saved = await ask('getCurrentProfile', MODEL);
  assert.equal(saved.KeySet[0].find((k) => k.Index === 14).Value, '0x3104');
});

/* One round of Tab through the keyboard page from its first effect: a short name for each control reached. */
async function tabRound() {
  await frameEval((w) => w.document.querySelector('#le-list li').focus());
  const names = [];
  for (let i = 0; i < 600; i++) {
    names.push(await page.evaluate(() => {
      const doc = document.getElementById('content-frame').contentDocument;
      const el = document.activeElement && document.activeElement.id === 'content-frame' ? doc.activeElement : null;
      if (!el) return 'outside';
      const tag = el.id ? '#' + el.id : el.classList[0] || el.tagName.toLowerCase();
      return `${tag}${el.type ? ':' + el.type : ''}`;
    }));
    if (names[names.length - 1] === 'outside') break;
    await page.keyboard.press('Tab');
  }
  const counts = {};
  for (const n of names) counts[n] = (counts[n] || 0) + 1;
  return counts;
}
const focusIn = (selector) => frameEval((w, sel) => w.document.querySelector(sel).focus(), selector);

test('the keyboard alone reaches and works every control of the page', async () => {
  // Wave uses every control of the ordinary panel.
  await kb.locator('#le-list li[data-name="Wave"]').click();
  await focusIn('#func-tabs li[data-index="0"]');
  await page.keyboard.press('Enter');
  let seen = await tabRound();
  const wanted = { 'le-item': 27, '#le-brightness-slider:range': 1, '#le-speed-slider:range': 1, 'le-dir': 2, 'le-swatch': 8,
    'device-keystate': 86, layer: 4, '#profile-refresh': 1, '#profile-delete': 1, '#profile-import': 1,
    '#profile-export': 1, '#profile-apply:submit': 1, 'zqv-navbar-item': 4, 'func-key': 88,
    'input:checkbox': 4, '#combo-set:submit': 1, '#macro-category:select-one': 1, '#macro-filter:text': 1,
    'input:radio': 1, '#macro-cycles:text': 1, '#macro-save:submit': 1 };
  for (const [name, count] of Object.entries(wanted)) assert.equal(seen[name], count, `${name} in ${JSON.stringify(seen)}`);

  // Enter picks an effect; Enter selects a key; Space on a function key assigns it.
  await focusIn('#le-list li[data-name="Breathing"]');
  await page.keyboard.press('Enter');
  await until('breathing', (s) => s.LED.Mode === 2);
  await focusIn('#device .device-keystate[data-logiccode="9"]');
  await page.keyboard.press('Enter');
  assert.equal(await frameEval((w) => w.KBConfig.state().selectedKey), 9);
  // The tip follows the focused key; Tab reaches its reset.
  await kb.locator('#key-tip.open').waitFor();
  await focusIn('#func-keys .func-key[aria-label="F5"]');
  await page.keyboard.press(' ');
  assert.equal(await kb.locator('#device .device-keystate[data-logiccode="9"]').textContent(), 'F5');
  await focusIn('#device .device-keystate[data-logiccode="9"]');
  await page.keyboard.press('Tab');
  assert.equal(await frameEval((w) => w.document.activeElement.classList.contains('key-tip-reset')), true);
  await page.keyboard.press('Enter');
  assert.equal(await kb.locator('#device .device-keystate[data-logiccode="9"].changed').count(), 0);
  // Enter on a layer button switches the layer.
  await focusIn('#layers .layer:nth-child(2)');
  await page.keyboard.press('Enter');
  assert.equal(await frameEval((w) => w.KBConfig.state().layer), 1);
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Enter');
  assert.equal(await frameEval((w) => w.KBConfig.state().layer), 0);

  // The custom editor: its check box, modes, swatches and the LED overlays, all from the keyboard.
  await focusIn('#le-list li[data-name="Custom"]');
  await page.keyboard.press('Enter');
  await until('custom', (s) => s.LED.Mode === 20);
  await focusIn('#led-settings');
  await page.keyboard.press(' ');
  seen = await tabRound();
  for (const [name, count] of Object.entries({ 'device-keylight': 87, 'le-swatch': 9, '#more-color': 1, '#led-settings:checkbox': 1 })) {
    assert.equal(seen[name], count, `${name} in ${JSON.stringify(seen)}`);
  }
  assert.equal(seen['device-keystate'], undefined, 'hidden key overlays take no focus');
  await focusIn('input[name=custom-mode][value=all]');
  await page.keyboard.press('ArrowDown');
  await focusIn('#device .device-keylight[data-locationcode="11"]');
  await page.keyboard.press('Enter');
  await focusIn('#paint-colors .le-swatch[data-colour="#0055ff"]');
  await page.keyboard.press(' ');
  await until('F1 blue', (s) => decodeCustomLE(s.CustomLE)?.[11] === '#0050f8'); // null while the block is being written
});
