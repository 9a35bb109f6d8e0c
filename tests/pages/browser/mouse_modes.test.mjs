// The mouse page's modes, macro editor, lighting list and wireless offline state against the
// real program in demo mode; what the page sends is checked on the emulated mouse itself.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fsp from 'node:fs/promises';
import path from 'node:path';
import { startProgram, launchBrowser, waitFor, openMainPage } from './harness.mjs';
import { devices as demo } from './demo.mjs';

let program, browser, page, modelID;

/* The macro library as the user left it: two categories, the first one holding two macros. */
const LIBRARY = {
  Combat: {
    Burst: [
      { Type: 'KeyDown', Name: 'A', Code: 'KeyA', Lang: '' },
      { Type: 'Delay', Name: '', Code: '30', Lang: '' },
      { Type: 'KeyUp', Name: 'A', Code: 'KeyA', Lang: '' },
      { Type: 'MouseDown', Name: 'Left', Code: '0', Lang: '' },
      { Type: 'Delay', Name: '', Code: '1000', Lang: '' },
      { Type: 'MouseUp', Name: 'Left', Code: '0', Lang: '' },
    ],
    Reload: [{ Type: 'KeyDown', Name: 'B', Code: 'KeyB', Lang: '' }, { Type: 'KeyUp', Name: 'B', Code: 'KeyB', Lang: '' }],
  },
  Office: { Paste: [{ Type: 'Delay', Name: '', Code: '10', Lang: '' }] },
};

const frame = () => page.frameLocator('#content-frame');
/* Runs fn(window of the mouse page, arg) inside the mouse page. */
const pageEval = (fn, arg) => {
  const f = page.frames().find((x) => /\/mouse\.html(\?|#|$)/.test(x.url()));
  if (!f) throw new Error('the mouse page is not loaded');
  return f.evaluate(`(${fn.toString()})(window, ${JSON.stringify(arg === undefined ? null : arg)})`);
};
const state = () => demo.state(program.control, 'mouse0');
const rowOf = (logicCode) => pageEval((w, lc) => w.MouseConfig.keymap.findIndex((e) => e.LogicCode === lc), logicCode);
const keyOf = (logicCode, mode) => pageEval((w, [lc, m]) =>
  w.MouseConfig.keyCurrent[m].find((k) => Number(k.Index) === lc), [logicCode, mode]);

async function selectButton(logicCode) {
  const row = await rowOf(logicCode);
  assert.ok(row >= 0, `button ${logicCode} is listed`);
  const selected = await pageEval((w) => w.MouseConfig.state().selectedRow);
  if (selected !== row) {
    if (selected >= 0) await frame().locator('#key-list li').nth(selected).click(); // deselect
    await frame().locator('#key-list li').nth(row).click();
  }
  await frame().locator('#kf-popup.open').waitFor();
  return row;
}

before(async () => {
  program = await startProgram();
  for (const [category, macros] of Object.entries(LIBRARY)) {
    const dir = path.join(program.dataFolder, 'accounts', '0', 'macros', category);
    await fsp.mkdir(dir, { recursive: true });
    for (const [name, steps] of Object.entries(macros)) {
      await fsp.writeFile(path.join(dir, name), JSON.stringify({ Version: 1, Name: name, Content: steps }));
    }
  }
  browser = await launchBrowser();
  page = await openMainPage(browser, program);
  // The emulated mouse shares its identity with several variants: pick the first one.
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'model_select.html');
  await frame().locator('.model-tile').first().click();
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'mouse.html');
  await frame().locator('#key-list li').first().waitFor();
  await frame().locator('#macro-category option').first().waitFor({ state: 'attached' });
  await page.waitForFunction(() => {
    const w = document.getElementById('content-frame').contentWindow;
    return w.MouseConfig && w.MouseConfig.keySaved;
  });
  modelID = await pageEval((w) => w.MouseConfig.state().modelID);
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

test('the macro editor lists the library: categories in order, the first one opened, a name filter', async () => {
  await selectButton(4);
  await frame().locator('#kf-macro').hover();
  const editor = frame().locator('#macro-editor.open');
  await editor.waitFor();
  assert.deepEqual(await editor.locator('#macro-category option').allTextContents(), ['Combat', 'Office']);
  assert.deepEqual(await editor.locator('#macro-list li').allTextContents(), ['Burst', 'Reload']);
  await editor.locator('#macro-filter').fill('loa');
  assert.deepEqual(await editor.locator('#macro-list li').allTextContents(), ['Reload']);
  await editor.locator('#macro-filter').fill('');
  await editor.locator('#macro-category').selectOption('Office');
  await editor.locator('#macro-list li', { hasText: 'Paste' }).waitFor();
  assert.equal(await editor.locator('#macro-list li').count(), 1);
  await editor.locator('#macro-category').selectOption('Combat');
  await editor.locator('#macro-list li', { hasText: 'Burst' }).waitFor();
});

test('each mode keeps its own functions; a macro of mode 2 lands in the second layer of the key map', async () => {
  const modes = frame().locator('#modes .mode');
  const row4 = frame().locator('#key-list li').nth(await rowOf(4)).locator('.key-function');
  const mode1Label = await row4.textContent();
  const mode1Key = await keyOf(4, 0);

  // Mode 2: the mouse changes mode, the page marks that mode's stage and report rates.
  await modes.nth(1).click();
  const s = await waitFor('mode 2 on the mouse', async () => { const x = await state(); return x.Mode === 1 ? x : null; },
    10000, 100);
  // The mouse takes the mode before the page has the answer that marks it.
  const marked = async () => [
    await frame().locator('#dpi-rows .dpi-row.current').getAttribute('data-row'),
    await frame().locator('#usb-rate .choice.active').getAttribute('data-value'),
    await frame().locator('#wl-rate .choice.active').getAttribute('data-value'),
  ];
  const want = [String(s.Modes[1].DPIStage), String(s.Modes[1].USBRate), String(s.Modes[1].WLRate)];
  await waitFor('mode 2 marked on the page', async () => JSON.stringify(await marked()) === JSON.stringify(want), 10000, 100)
    .catch(async (e) => { assert.deepEqual(await marked(), want, e.message); });

  // Button 4 of mode 2 runs "Burst" while held.
  await selectButton(4);
  await frame().locator('#kf-macro').hover();
  const editor = frame().locator('#macro-editor.open');
  await editor.waitFor();
  await editor.locator('#macro-list li[data-name="Burst"]').click();
  await editor.locator('input[name="macro-type"][value="1"]').check();
  assert.equal(await editor.locator('#macro-cycles').isDisabled(), true);
  await editor.locator('#macro-save').click();
  assert.equal(await row4.textContent(), 'Burst');
  assert.deepEqual((await keyOf(4, 1)).Macro, { Category: 'Combat', Name: 'Burst', Type: '1', Cycles: '1' });

  // Mode 1 still shows its own function for that button.
  await modes.nth(0).click();
  await waitFor('mode 1 on the mouse', async () => (await state()).Mode === 0, 10000, 100);
  await waitFor('mode 1 shown on the page', async () => (await row4.textContent()) === mode1Label, 10000, 100);
  assert.deepEqual(await keyOf(4, 0), mode1Key);

  // Apply: the progress dialog may come and go quickly, so the main page notes what it showed.
  await page.evaluate(() => {
    const seen = window.telvikApplyDialog = { shown: null, closed: false };
    new MutationObserver(() => {
      const d = document.querySelector('#modal-window .apply-dialog');
      if (d && !seen.shown) {
        seen.shown = { text: d.querySelector('.apply-text').textContent, cls: d.className,
          logo: !!d.querySelector('img.apply-logo'), bar: !!d.querySelector('.zqv-progress.indefinite') };
      }
      if (!d && seen.shown) seen.closed = true;
    }).observe(document.getElementById('modal-window'), { childList: true, subtree: true });
  });
  const before = await state();
  await frame().locator('#profile-apply').click();
  await page.waitForFunction(() => window.telvikApplyDialog.closed, null, { timeout: 20000 });
  assert.deepEqual(await page.evaluate(() => window.telvikApplyDialog.shown),
    { text: 'Driver is in settings......', cls: 'apply-dialog wired', logo: true, bar: true });
  assert.doesNotMatch(await frame().locator('#profile-apply').getAttribute('class'), /\bdirty\b/);

  const after = await waitFor('the new key map on the mouse', async () => {
    const x = await state();
    return x.TakeIntoUseCount > before.TakeIntoUseCount ? x : null;
  }, 10000, 100);
  const byte = (at) => parseInt(after.KeyMap.substr(2 * at, 2), 16);
  const word = (at) => byte(at) | (byte(at + 1) << 8);
  // Layer 1 starts at 1024; its first block at 1024 + 32. Release-to-stop sets bit 0 of the key's
  // code, leaves the repeat count 0 and closes the steps with 0x6800 | (steps + 2) | 1.
  const block = 1024 + 32;
  assert.equal(word(1024 + 2 * 4), 0x8000 | block | 1);
  assert.deepEqual([byte(block), byte(block + 1), word(block + 2)], [0x5a, 0, 12 + 4]);
  assert.deepEqual([0, 1, 2, 3, 4, 5].map((i) => word(block + 16 + 2 * i)),
    [0x2004, 0xc000 | 15, 0x0004, 0x4181, 0xc000 | 500, 0x4101]);
  assert.deepEqual([word(block + 28), word(block + 30)], [0x6800 | 14 | 1, 0]);
  assert.equal(byte(1024 + 30), 1);
  let check = 0x5a;
  for (let i = 0; i < 31; i++) check ^= byte(1024 + i);
  assert.equal(byte(1024 + 31), check);
  // Button 4 of mode 1 kept its code.
  assert.equal(word(2 * 4), parseInt(mode1Key.Value.slice(2), 16));

  const saved = JSON.parse(await fsp.readFile(
    path.join(program.dataFolder, 'accounts', '0', 'devices', modelID, 'profile.kpf'), 'utf8'));
  const k = saved.KeySet[1].find((x) => Number(x.Index) === 4);
  assert.deepEqual([k.Value, k.Show, k.Macro.Name, k.Macro.Type], ['0x8000', 'Burst', 'Burst', '1']);
});

test('button, mode and profile resets: defaults come back, "Delete" returns to the saved key map', async () => {
  const defaults = await pageEval((w) => w.MouseConfig.keyDefault);
  const value = async (lc, m) => (await keyOf(lc, m)).Value;
  const def = (lc, m) => defaults[m].find((k) => Number(k.Index) === lc).Value;
  const pick = async (lc, group, v) => {
    await selectButton(lc);
    await frame().locator(`.kf-select[data-group="${group}"]`).selectOption(v);
  };
  await pick(1, 'media', '0x50E9');
  await pick(2, 'media', '0x50E2');
  // The pop-up's reset puts the selected button back.
  await frame().locator('#kf-reset').click();
  assert.equal(await value(2, 0), def(2, 0));
  assert.equal(await value(1, 0), '0x50E9');
  // The list's reset puts every button of the mode back.
  await frame().locator('#keys-reset').click();
  assert.equal(await value(1, 0), def(1, 0));
  assert.match(await frame().locator('#profile-apply').getAttribute('class'), /\bdirty\b/);
  // "Refresh" takes the defaults of every mode, including the macro applied to mode 2 before.
  assert.equal(await value(4, 1), '0x8000');
  await frame().locator('#profile-refresh').click();
  assert.equal(await value(4, 1), def(4, 1));
  // "Delete" goes back to what was saved.
  await frame().locator('#profile-delete').click();
  assert.equal(await value(4, 1), '0x8000');
  assert.doesNotMatch(await frame().locator('#profile-apply').getAttribute('class'), /\bdirty\b/);
  const selected = await pageEval((w) => w.MouseConfig.state().selectedRow);
  if (selected >= 0) await frame().locator('#key-list li').nth(selected).click();
});

test('the DPI reset puts every sensor resolution in order on the mouse, the mode on the middle stage', async () => {
  const sensor = await page.evaluate(() => App.modelConfig.SensorInfo.DPIs);
  await frame().locator('#dpi-levels').selectOption('2');
  await waitFor('two stages', async () => (await state()).DPICodes[2] === 0xff, 10000, 100);
  await frame().locator('#dpi-reset').click();
  const s = await waitFor('the stages reset', async () => {
    const x = await state();
    return x.DPICodes.slice(0, sensor.length).every((c, i) => c === sensor[i].Value) ? x : null;
  }, 10000, 100);
  const stage = Math.floor(sensor.length / 2);
  assert.equal(s.Modes[s.Mode].DPIStage, stage);
  assert.equal(await frame().locator('#dpi-levels').inputValue(), String(sensor.length));
  assert.equal(await frame().locator('#dpi-rows .dpi-row:visible').count(), Math.min(8, sensor.length));
  assert.equal(await frame().locator('#dpi-rows .dpi-row.current').getAttribute('data-row'), String(stage));
  assert.deepEqual(await frame().locator('#dpi-rows .dpi-value').allTextContents(),
    sensor.slice(0, 8).map((d) => String(d.DPI)));
});

test('"More Color" sets a stage colour of any value on the mouse', async () => {
  const colour = (cfg, stage) => '#' + cfg.substr(2 * (20 + 8 * stage), 6);
  await frame().locator('#dpi-rows .dpi-row').nth(3).locator('.dpi-color').hover();
  await frame().locator('#dpi-palette.open').waitFor();
  await frame().locator('#dpi-more-color').click();
  const picker = frame().locator('.pcr-app.visible');
  await picker.waitFor();
  await picker.locator('.pcr-result').fill('#123456');
  await picker.locator('.pcr-result').press('Enter');
  await picker.locator('.pcr-save').click();
  await waitFor('the stage colour on the mouse', async () => colour((await state()).Config, 3) === '#123456', 10000, 100);
  await waitFor('the palette closed', async () => (await frame().locator('#dpi-palette.open').count()) === 0, 10000, 100);
});

test('a wheel step over the lighting list scrolls by exactly one effect', async () => {
  const list = frame().locator('#le-list');
  const itemHeight = await frame().locator('#le-list li').first().evaluate((el) => el.offsetHeight);
  const top0 = await list.evaluate((el) => el.scrollTop);
  await list.hover();
  await page.mouse.wheel(0, top0 > 0 ? -300 : 300);
  const top1 = await waitFor('the list to scroll', async () => {
    const t = await list.evaluate((el) => el.scrollTop);
    return t !== top0 ? { t } : null;
  }, 5000, 50);
  assert.equal(Math.abs(top1.t - top0), itemHeight);
});

test('while the reset notice is up, a change from this model puts its lighting back on effect 1', async () => {
  const led = async () => (await state()).LED.Mode;
  const report = () => page.evaluate(() => {
    const k = App.deviceID;
    Quorin.dispatch({ name: 'DeviceChanged', payload: { Device: k, Info: JSON.parse(JSON.stringify(App.devices[k].Info)) } });
  });
  await frame().locator('#le-list li[data-value="4"]').click();
  await waitFor('effect 4 on the mouse', async () => (await led()) === 4, 10000, 100);
  await page.evaluate(() => App.setReset());
  await report();
  await waitFor('effect 1 on the mouse', async () => (await led()) === 1, 10000, 100);
  await waitFor('effect 1 marked on the page',
    async () => (await frame().locator('#le-list li.active').getAttribute('data-value')) === '1', 10000, 100);
  // Once the notice is gone a change leaves the lighting alone.
  await page.waitForFunction(() => !App.reset, null, { timeout: 10000 });
  await frame().locator('#le-list li[data-value="4"]').click();
  await waitFor('effect 4 on the mouse', async () => (await led()) === 4, 10000, 100);
  await report();
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await led(), 4);
});

test('a wireless mouse offline is covered by the mask; back online it reads DPI and configuration once', async () => {
  // The demo has no wireless mouse: the selected record is shown as one reached through a dongle.
  const realKey = await page.evaluate(() => App.deviceID);
  const key = await page.evaluate(() => {
    const rec = JSON.parse(JSON.stringify(App.devices[App.deviceID]));
    rec.RFDevice = true;
    rec.Info.Mouse = { ...rec.Info.Mouse, Online: false };
    const k = App.deviceID + '_mouse';
    App.devices[k] = rec;
    App.deviceID = k;
    window.telvikReads = [];
    window.telvikSaved = {};
    for (const fn of ['getDPI', 'getConfigData']) {
      const orig = window.telvikSaved[fn] = Quorin[fn];
      Quorin[fn] = function (...a) { window.telvikReads.push(fn); return orig.apply(this, a); };
    }
    document.getElementById('content-frame').contentWindow.location.reload();
    return k;
  });
  try {
    await page.waitForFunction(() => {
      const w = document.getElementById('content-frame').contentWindow;
      return w.MouseConfig && w.document.readyState === 'complete';
    });
    const mask = frame().locator('#offline-mask');
    await mask.waitFor({ state: 'visible' });
    // The mask takes every click.
    const covered = await pageEval((w) => {
      const r = w.document.getElementById('profile-apply').getBoundingClientRect();
      return w.document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2).id;
    });
    assert.equal(covered, 'offline-mask');
    // The change arrives as the back end pushes it: through the main page.
    const change = (online) => page.evaluate(([k, on]) => {
      const info = JSON.parse(JSON.stringify(App.devices[k].Info));
      info.Mouse.Online = on;
      Quorin.dispatch({ name: 'DeviceChanged', payload: { Device: k, Info: info } });
    }, [key, online]);
    await page.evaluate(() => { window.telvikReads = []; });
    await change(true);
    await mask.waitFor({ state: 'hidden' });
    await change(true);
    assert.deepEqual(await page.evaluate(() => window.telvikReads.sort()), ['getConfigData', 'getDPI']);
    await change(false);
    await mask.waitFor({ state: 'visible' });
  } finally {
    await page.evaluate(([k, real]) => {
      for (const fn of Object.keys(window.telvikSaved)) Quorin[fn] = window.telvikSaved[fn];
      delete App.devices[k];
      App.deviceID = real;
    }, [key, realKey]);
  }
});
