// The mouse page from the keyboard alone: Tab reaches every control, and Enter or Space works
// each one; every change is checked on the emulated mouse through the control channel.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram, launchBrowser, waitFor, openMainPage } from './harness.mjs';
import { devices as demo } from './demo.mjs';

let program, browser, page, mouse, sensor;

const frameEval = (fn, arg) => page.evaluate(([src, a]) => {
  const w = document.getElementById('content-frame').contentWindow;
  return (0, eval)(`(${src})`)(w, a);
}, [fn.toString(), arg]);
const ask = (fn, ...args) => page.evaluate(([f, a]) => new Promise((resolve) => Quorin[f](...a, resolve)), [fn, args]);
const state = () => demo.state(program.control, 'mouse0');
async function until(what, check) {
  let last;
  await waitFor(what, async () => { last = await state(); return check(last); }, 10000, 100).catch((e) => {
    throw new Error(`${e.message}; the mouse holds ${JSON.stringify({ ...last, KeyMap: undefined, Config: undefined })}`);
  });
  return last;
}

/* A control's key: tag, id, classes, group name and the data attribute that tells it from its siblings. */
const DESCRIBE = `(el, frame) => ({ frame, tag: el.tagName, id: el.id, cls: String(el.className),
  name: el.getAttribute('name') || '', value: el.getAttribute('data-value') || el.getAttribute('data-color') ||
    el.getAttribute('data-name') || el.getAttribute('data-group') || el.getAttribute('data-index') ||
    el.getAttribute('data-mod') || '' })`;

/* What has the keyboard focus: a control of the mouse page (frame: true) or of the main page. */
const focused = () => page.evaluate((describe) => {
  const d = (0, eval)(describe);
  const el = document.activeElement;
  if (el && el.id === 'content-frame') return d(el.contentDocument.activeElement || el.contentDocument.body, true);
  return d(el || document.body, false);
}, DESCRIBE);

/* Presses Tab until the focused control matches; fails when a whole round does not reach it. */
async function tabTo(selector, { inFrame = true, back = false } = {}) {
  for (let i = 0; i < 400; i++) {
    const hit = await page.evaluate(([sel, fr]) => {
      const frame = document.getElementById('content-frame');
      const doc = fr ? frame.contentDocument : document;
      const el = fr ? (document.activeElement === frame ? doc.activeElement : null) : document.activeElement;
      return !!el && el.matches(sel);
    }, [selector, inFrame]);
    if (hit) return;
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
  }
  assert.fail(`Tab never reached ${selector}`);
}

/* One full round of Tab from the main page's first control: the keys of every control reached. */
async function tabRound() {
  await page.evaluate(() => { document.activeElement && document.activeElement.blur(); });
  await page.keyboard.press('Tab');
  const start = JSON.stringify(await focused());
  const seen = new Set([start]);
  for (let i = 0; i < 600; i++) {
    await page.keyboard.press('Tab');
    const now = JSON.stringify(await focused());
    if (now === start) return [...seen].map((s) => JSON.parse(s));
    seen.add(now);
  }
  assert.fail('Tab did not come round');
}

/* Every visible control of the mouse page (what a user can click or change); of a radio
   group only the checked radio, which is the group's one stop. */
const visibleControls = () => page.evaluate((describe) => {
  const d = (0, eval)(describe);
  const w = document.getElementById('content-frame').contentWindow;
  const clickable = ['.le-item', '.le-swatch', '.le-dir', '#key-list li', '.icon-reset', '.kf-opener', '.kf-close',
    '.combo-mod', '#macro-list li', '.dpi-value', '.dpi-color', '.pal-swatch', '.pal-more', '.choice',
    '.mode', '.pbtn', '#set-tabs li', 'button', 'select', 'input'].join(',');
  const shown = (el) => el.getClientRects().length > 0 && !el.closest('[inert]') &&
    w.getComputedStyle(el).visibility !== 'hidden' && !el.disabled && (el.type !== 'radio' || el.checked);
  return [...w.document.querySelectorAll(clickable)].filter(shown).map((el) => d(el, true));
}, DESCRIBE);

/* A round of Tab reaches every visible control of the page; returns what it reached. */
async function assertAllReached(what) {
  const reached = await tabRound();
  const key = (c) => `${c.tag}#${c.id}.${c.cls}[${c.name}|${c.value}]`;
  const got = new Set(reached.filter((c) => c.frame).map(key));
  const missing = (await visibleControls()).filter((c) => !got.has(key(c)));
  assert.deepEqual(missing.map(key), [], `${what}: controls Tab does not reach`);
  return reached;
}

before(async () => {
  program = await startProgram();
  browser = await launchBrowser();
  page = await openMainPage(browser, program);
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'model_select.html');
  await page.frameLocator('#content-frame').locator('.model-tile').first().click();
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'mouse.html');
  assert.equal(await ask('addMacroCategory', 'Keys'), true);
  assert.equal(await ask('addMacro', 'Keys', 'tap'), true);
  // The page reads the macro library when it loads.
  await page.evaluate(() => document.getElementById('content-frame').contentWindow.location.reload());
  await page.waitForFunction(() => {
    const w = document.getElementById('content-frame').contentWindow;
    return w.MouseConfig && w.MouseConfig.keySaved && w.document.querySelectorAll('#macro-list li').length > 0 &&
      w.document.querySelector('#dpi-rows .dpi-row.current');
  }, null, { timeout: 20000 });
  mouse = page.frameLocator('#content-frame');
  sensor = await page.evaluate(() => App.modelConfig.SensorInfo.DPIs);
  // The pointer rests on the header, away from every pop-up.
  await page.mouse.move(2, 2);
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

test('a round of Tab reaches every control of the page and the window buttons', async () => {
  const reached = await assertAllReached('the DPI tab');
  const main = reached.filter((c) => !c.frame).map((c) => c.cls);
  assert.ok(main.some((c) => /zqv-minimize/.test(c)), 'the minimise button');
  assert.ok(main.some((c) => /zqv-close/.test(c)), 'the close button');
  assert.ok(main.some((c) => /zqv-navbar-item/.test(c)), 'the main tabs');
});

test('lighting from the keyboard: effect, colour swatch, direction (where offered) and brightness', async () => {
  // The effect with the most controls among those with brightness and colour.
  const effect = await page.evaluate(() => {
    const bits = (e) => (e.Config == null ? 0x0F : e.Config);
    const count = (n) => [1, 2, 4, 8].filter((b) => n & b).length;
    return (App.modelConfig.LETable || []).filter((e) => (bits(e) & 0x09) === 0x09 && e.FullColor !== 1)
      .sort((a, b) => count(bits(b)) - count(bits(a)))[0];
  });
  await tabTo(`#le-list li[data-value="${effect.Value}"]`);
  await page.keyboard.press('Enter');
  await until('the effect', (s) => s.LED.Mode === effect.Value);
  await tabTo('#le-color .le-swatch[data-value="3"]');
  await page.keyboard.press(' ');
  await until('colour 3', (s) => s.LED.Color === 3);
  if (await mouse.locator('#le-direction').isVisible()) {
    const dir = (await state()).LED.Direction === 1 ? 0 : 1;
    await tabTo(`#le-direction .le-dir[data-value="${dir}"]`);
    await page.keyboard.press('Enter');
    await until('the other direction', (s) => s.LED.Direction === dir);
  }
  const before = (await state()).LED.Brightness;
  await tabTo('#le-brightness-slider');
  await page.keyboard.press(before < 4 ? 'ArrowRight' : 'ArrowLeft');
  await until('one brightness step', (s) => s.LED.Brightness === (before < 4 ? before + 1 : before - 1));
  await assertAllReached('the lighting of this effect');
});

/* The key set of the current mode as the page holds it. */
const keyOfRow = (row) => frameEval((w, r) => {
  const mc = w.MouseConfig, mode = mc.state().mode;
  return mc.keyCurrent[mode].find((k) => k.Index === mc.keymap[r].LogicCode);
}, row);

test('button functions from the keyboard: list, combination, macro, disable, reset and close', async () => {
  // A button that is not the mode's only Left Click.
  const row = await frameEval((w) => {
    const mc = w.MouseConfig, keys = mc.keyCurrent[mc.state().mode];
    return mc.keymap.findIndex((e) => keys.some((k) => k.Index === e.LogicCode && k.Value !== '0x4181'));
  });
  await tabTo(`#key-list li[data-index="${row}"]`);
  await page.keyboard.press('Enter');
  await mouse.locator('#kf-popup.open').waitFor();
  await assertAllReached('the open pop-up');

  await tabTo('.kf-select[data-group="dpi"]');
  await page.keyboard.press('ArrowDown');
  assert.equal((await keyOfRow(row)).Value, '0x4802');

  await tabTo('#kf-combination');
  await page.keyboard.press('Enter');
  await mouse.locator('#combo-editor.open').waitFor();
  await page.waitForFunction(() => document.getElementById('content-frame').contentDocument?.activeElement?.id === 'combo-key');
  await page.keyboard.press('b');
  assert.equal(await mouse.locator('#combo-key').inputValue(), 'b');
  // Tab walks the editor's controls in order (now that a key is captured, Tab is not).
  const walk = [];
  for (let i = 0; i < 5; i++) {
    await page.keyboard.press('Tab');
    const f = await focused();
    walk.push(f.value || f.id);
    if (f.value === 'ctrl') await page.keyboard.press(' ');
    if (f.value === 'shift') await page.keyboard.press('Enter');
  }
  assert.deepEqual(walk, ['ctrl', 'win', 'alt', 'shift', 'combo-save']);
  assert.equal(await mouse.locator('#combo-key').inputValue(), 'b'); // Space and Enter worked the toggles
  await page.keyboard.press('Enter');
  let kd = await keyOfRow(row);
  assert.deepEqual([kd.Value, kd.Show], ['0x3305', 'Ctrl+Shift+b']);

  await tabTo('#kf-macro');
  await page.keyboard.press('Enter');
  await mouse.locator('#macro-editor.open').waitFor();
  await mouse.locator('#macro-category option[value="Keys"]').waitFor({ state: 'attached' });
  await mouse.locator('#macro-category').selectOption('Keys'); // a select works from the keyboard natively
  await tabTo('#macro-list li[data-name="tap"]');
  await page.keyboard.press(' ');
  // The list read again (the answer to a category's choice that comes late) keeps the choice.
  await frameEval((w) => {
    w.document.querySelector('#macro-list li[data-name="tap"]').dataset.before = '1';
    w.jQuery('#macro-category').trigger('change');
  });
  await waitFor('the macro list read again', () => frameEval((w) => {
    const li = w.document.querySelector('#macro-list li[data-name="tap"]');
    return li && !li.dataset.before;
  }));
  assert.equal(await frameEval((w) => w.document.querySelector('#macro-list li[data-name="tap"]').classList.contains('selected')), true);
  await tabTo('#macro-save');
  await page.keyboard.press('Enter');
  // The key takes the macro once the library has read it back, a request later.
  await waitFor('the key takes the macro', async () => (kd = await keyOfRow(row)).Value === '0x8000', 10000, 100);
  assert.deepEqual([kd.Value, kd.Show, kd.Macro.Name], ['0x8000', 'tap', 'tap']);

  await tabTo('#kf-disable');
  await page.keyboard.press('Enter');
  assert.equal((await keyOfRow(row)).Value, '0xFFFF');
  await tabTo('#kf-reset');
  await page.keyboard.press('Enter');
  const def = await frameEval((w, r) => w.MouseConfig.keyDefaultMap[w.MouseConfig.keymap[r].LogicCode], row);
  assert.deepEqual(await keyOfRow(row), def);
  await tabTo('#kf-popup .kf-close');
  await page.keyboard.press('Enter');
  await mouse.locator('#kf-popup.open').waitFor({ state: 'detached' });
  assert.equal(await frameEval((w) => w.MouseConfig.state().selectedRow), -1);
});

test('modes and DPI from the keyboard: mode, stage, resolution, colour, level count and reset', async () => {
  await tabTo('#modes .mode:nth-child(2)');
  await page.keyboard.press('Enter');
  await until('mode 2', (s) => s.Mode === 1);
  await tabTo('#dpi-rows .dpi-row:nth-child(2) .dpi-value');
  await page.keyboard.press('Enter');
  await until('mode 2 on stage 2', (s) => s.Modes[1].DPIStage === 1);
  const first = (await state()).DPICodes[0];
  const at = sensor.findIndex((d) => d.Value === first);
  await tabTo('#dpi-rows .dpi-row:nth-child(1) input');
  await page.keyboard.press(at < sensor.length - 1 ? 'ArrowRight' : 'ArrowLeft');
  const next = sensor[at < sensor.length - 1 ? at + 1 : at - 1].Value;
  await until('stage 1 one resolution on', (s) => s.DPICodes[0] === next);
  await tabTo('#dpi-rows .dpi-row:nth-child(1) .dpi-color');
  await page.keyboard.press('Enter');
  await mouse.locator('#dpi-palette.open').waitFor();
  await tabTo('#dpi-palette .pal-swatch[data-color="#00ffff"]');
  await page.keyboard.press('Enter');
  await until('stage 1 in cyan', (s) => s.Config.substr(2 * 20, 6) === '00ffff');
  await tabTo('#dpi-levels');
  await page.keyboard.press('ArrowUp');
  const levels = Number(await mouse.locator('#dpi-levels').inputValue());
  await until('the level count', (s) => s.DPICodes.slice(levels).every((c) => c === 0xFF) && s.DPICodes[levels - 1] !== 0xFF);
  await tabTo('#dpi-reset');
  await page.keyboard.press('Enter');
  const n = Math.min(sensor.length, 8);
  await until('the full stage table', (s) => s.DPICodes.slice(0, n).every((c, i) => c === sensor[i].Value));
  await tabTo('#modes .mode:nth-child(1)');
  await page.keyboard.press(' ');
  await until('mode 1', (s) => s.Mode === 0);
});

test('the Advance tab from the keyboard: tab, report rate, altitude and a switch', async () => {
  await tabTo('#set-tabs li:nth-child(2)');
  await page.keyboard.press('Enter');
  await mouse.locator('#tab-advance').waitFor({ state: 'visible' });
  await assertAllReached('the Advance tab');
  const rate = (await state()).Modes[0].USBRate === 2 ? 1 : 2;
  await tabTo(`#usb-rate .choice[data-value="${rate}"]`);
  await page.keyboard.press('Enter');
  await until('the USB report rate', (s) => s.Modes[0].USBRate === rate);
  if (await mouse.locator('#row-altitude').isVisible()) {
    await tabTo('#altitude .choice[data-value="2"]');
    await page.keyboard.press(' ');
    await until('the altitude', (s) => s.Advanced.SilentAltitude === 2);
  }
  const ripple = (await state()).Advanced.RippleControl;
  await tabTo('#ripple-control');
  await page.keyboard.press(' ');
  await until('ripple control switched', (s) => s.Advanced.RippleControl === !ripple);
  await tabTo('#set-tabs li:nth-child(1)');
  await page.keyboard.press(' ');
  await mouse.locator('#tab-dpi').waitFor({ state: 'visible' });
});

test('profiles from the keyboard: refresh, delete, apply and device reset', async () => {
  const apply = mouse.locator('#profile-apply');
  await tabTo('#profile-refresh');
  await page.keyboard.press('Enter');
  assert.equal(await apply.getAttribute('class'), 'zqv-button apply dirty');
  await tabTo('#profile-delete');
  await page.keyboard.press(' ');
  assert.equal(await apply.getAttribute('class'), 'zqv-button apply');
  // An unsaved change, then apply.
  await tabTo('#keys-reset');
  await page.keyboard.press('Enter');
  await tabTo('#profile-apply');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.querySelector('#modal-window .apply-dialog'), null, { timeout: 20000 });
  assert.equal(await apply.getAttribute('class'), 'zqv-button apply');
  const resets = (await state()).ResetCount;
  await tabTo('#device-reset');
  await page.keyboard.press('Enter');
  // The question takes the focus; Enter confirms it.
  await page.locator('.swal2-popup .swal2-confirm:focus').waitFor();
  await page.keyboard.press('Enter');
  await until('the mouse to reset', (s) => s.ResetCount > resets);
});
