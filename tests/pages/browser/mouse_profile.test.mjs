// The mouse page's key map, profile and system settings against the real program in demo
// mode: the key map the emulated mouse runs on, the saved profile file and the settings.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startProgram, launchBrowser, readLanguage, waitFor, programPath, openMainPage } from './harness.mjs';
import { underWine } from './wine.mjs';
import { devices as demo } from './demo.mjs';

let program, browser, page, mouse, modelID;

const frameEval = (fn, arg) => page.evaluate(([src, a]) => {
  const w = document.getElementById('content-frame').contentWindow;
  return (0, eval)(`(${src})`)(w, a);
}, [fn.toString(), arg]);
const ask = (fn, ...args) => page.evaluate(([f, a]) => new Promise((resolve) => Quorin[f](...a, resolve)), [fn, args]);

before(async () => {
  program = await startProgram();
  browser = await launchBrowser();
  page = await openMainPage(browser, program);
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'model_select.html');
  await page.frameLocator('#content-frame').locator('.model-tile').first().click();
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'mouse.html');
  mouse = page.frameLocator('#content-frame');
  await mouse.locator('#key-list li').first().waitFor();
  modelID = await frameEval((w) => w.MouseConfig.state().modelID);
  // A macro of the library: press, 100 ms, release of the main button.
  assert.equal(await ask('addMacroCategory', 'Pages'), true);
  assert.equal(await ask('addMacro', 'Pages', 'burst'), true);
  assert.equal(await ask('saveMacro', 'Pages', 'burst', { Version: 1, Name: 'burst', Content: [
    { Type: 'MouseDown', Name: 'Left', Code: '0', Lang: '' },
    { Type: 'Delay', Name: '100', Code: '100', Lang: '' },
    { Type: 'MouseUp', Name: 'Left', Code: '0', Lang: '' }] }), true);
  // The page reads the macro library when it loads.
  await page.evaluate(() => document.getElementById('content-frame').contentWindow.location.reload());
  await page.waitForFunction(() => {
    const w = document.getElementById('content-frame').contentWindow;
    return w.MouseConfig && w.document.querySelectorAll('#macro-category option').length > 0 && w.MouseConfig.keyCurrent;
  }, null, { timeout: 20000 });
  mouse = page.frameLocator('#content-frame');
  await mouse.locator('#key-list li').first().waitFor();
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

/* The layer image the mouse should run on: key codes, one macro block per macro key. */
function layerImage(layer, keys, macros) {
  const img = new Array(1024).fill(0xFF);
  const put16 = (at, v) => { img[at] = v & 0xFF; img[at + 1] = (v >> 8) & 0xFF; };
  let next = 32;
  for (const k of keys) {
    if (k.Index >= 12 || String(k.Value).length !== 6) continue;
    if (k.Value === '0x8000' && k.Macro) {
      const steps = macros[k.Macro.Name];
      const a = 2 * steps.length, s = next;
      img[s] = 0x5A;
      img[s + 1] = k.Macro.Type === '0' ? Number(k.Macro.Cycles) : 0;
      put16(s + 2, (a + 4) | (k.Macro.Type === '2' ? 1 : 0));
      steps.forEach((op, i) => put16(s + 16 + 2 * i, op));
      put16(s + 16 + a, (k.Macro.Type === '1' ? 0x6800 : 0x7000) | (a + 2) | 1);
      put16(s + 18 + a, 0);
      put16(2 * k.Index, 0x8000 | (layer * 1024 + s) | (k.Macro.Type === '1' ? 1 : 0));
      next = s + a + 20;
    } else {
      put16(2 * k.Index, parseInt(k.Value.slice(2), 16));
    }
  }
  img[30] = layer;
  img[31] = img.slice(0, 31).reduce((x, b) => x ^ b, 0x5A);
  return img.map((b) => b.toString(16).padStart(2, '0')).join('');
}

const rowOf = (logic) => frameEval((w, l) => w.MouseConfig.keymap.findIndex((e) => e.LogicCode === l), logic);
const keySetOf = () => frameEval((w) => JSON.parse(JSON.stringify(w.MouseConfig.keyCurrent)));
const profileFile = () => path.join(program.dataFolder, 'accounts', '0', 'devices', modelID, 'profile.kpf');

test('a combination and a library macro applied: the mouse runs the expected key map and the profile is saved', async () => {
  const keymap = await frameEval((w) => w.MouseConfig.keymap.map((e) => e.LogicCode));
  const comboKey = keymap[keymap.length - 1], macroKey = keymap[keymap.length - 2];
  // Ctrl+Shift+A
  await mouse.locator('#key-list li').nth(await rowOf(comboKey)).click();
  await mouse.locator('#kf-combination').click();
  await mouse.locator('#combo-editor .combo-mod[data-mod="ctrl"]').click();
  await mouse.locator('#combo-editor .combo-mod[data-mod="shift"]').click();
  await page.keyboard.press('a');
  await mouse.locator('#combo-save').click();
  // The macro, three cycles
  await mouse.locator('#key-list li').nth(await rowOf(comboKey)).click(); // deselect
  await mouse.locator('#key-list li').nth(await rowOf(macroKey)).click();
  await mouse.locator('#kf-macro').click();
  await mouse.locator('#macro-category').selectOption('Pages');
  await mouse.locator('#macro-list li[data-name="burst"]').click();
  await mouse.locator('#macro-cycles').fill('3');
  await mouse.locator('#macro-save').click();
  assert.equal(await mouse.locator('#profile-apply').getAttribute('class'), 'zqv-button apply dirty');

  const keySet = await keySetOf();
  const mode = await frameEval((w) => w.MouseConfig.state().mode);
  assert.equal(keySet[mode].find((k) => k.Index === comboKey).Value, '0x3304');
  assert.deepEqual(keySet[mode].find((k) => k.Index === macroKey).Macro, { Category: 'Pages', Name: 'burst', Type: '0', Cycles: '3' });

  await mouse.locator('#profile-apply').click();
  await page.waitForFunction(() => !document.querySelector('#modal-window .apply-dialog'), null, { timeout: 20000 });
  assert.equal(await mouse.locator('#profile-apply').getAttribute('class'), 'zqv-button apply');

  const macros = { burst: [0x4181, 0xC000 | 50, 0x4101] };
  const s = await demo.state(program.control, 'mouse0');
  for (let layer = 0; layer < 4; layer++) {
    assert.equal(s.KeyMap.substr(layer * 2048, 2048), layerImage(layer, keySet[layer], macros), `layer ${layer}`);
  }
  const saved = JSON.parse(fs.readFileSync(profileFile(), 'utf8'));
  assert.equal(saved.ModelID, modelID);
  assert.deepEqual(saved.KeySet.map((l) => l.map((k) => [k.Index, k.Value])), keySet.map((l) => l.map((k) => [k.Index, k.Value])));
});

test('Device Reset saves the default profile and resets the mouse', async () => {
  const before = (await demo.state(program.control, 'mouse0')).ResetCount;
  await mouse.locator('#device-reset').click();
  await page.locator('.swal2-popup .swal2-confirm').click(); // it asks first
  await waitFor('the mouse to reset', async () => (await demo.state(program.control, 'mouse0')).ResetCount > before, 15000);
  const defaults = await page.evaluate((id) => new Promise((r) => Quorin.getDefaultProfile(id, r)), modelID);
  const saved = JSON.parse(fs.readFileSync(profileFile(), 'utf8'));
  assert.deepEqual(saved.KeySet.map((l) => l.map((k) => [k.Index, k.Value])), defaults.KeySet.map((l) => l.map((k) => [k.Index, k.Value])));
});

test('system settings: double-click slider and wheel lines keep their rules', async () => {
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'mouse.html');
  await page.waitForFunction(() => {
    const w = document.getElementById('content-frame').contentWindow;
    return w.MouseConfig && w.MouseConfig.systemConfig;
  }, null, { timeout: 20000 });
  mouse = page.frameLocator('#content-frame');
  await mouse.locator('#set-tabs li').nth(1).click();
  const read = await ask('getSystemConfig');
  const t = Math.min(900, Math.max(200, read.DoubleClickTime));
  assert.equal(Number(await mouse.locator('#double-click').inputValue()), Math.min(10, Math.trunc((900 - t) / 70)));
  // The slider steps one position per input; walk it to 10 (fastest).
  await frameEval((w) => {
    const el = w.document.getElementById('double-click');
    while (Number(el.value) < 10) { el.value = Number(el.value) + 1; el.dispatchEvent(new w.Event('input', { bubbles: true })); }
    el.dispatchEvent(new w.Event('change', { bubbles: true }));
  });
  await waitFor('200 ms double-click time', async () => (await ask('getSystemConfig')).DoubleClickTime === 200);
  // Where the desktop has no wheel-lines setting (GNOME) the row says so and takes no input.
  const support = await ask('getSystemSupport');
  // The heading names the platform: the product's "Windows" words only on Windows.
  const en = readLanguage(path.join(program.dataFolder, 'resources/app/res/lang/zqvui_en.zqvl'));
  await waitFor('the heading for this platform', async () => (await mouse.locator('#sys-heading').textContent()) ===
    (support.Platform === 'Windows' ? en.mouse_advance_system_setting_title : en.ux_system_settings_desktop));
  // The program's own platform: the Windows build (telvik.exe) says Windows also under Wine.
  assert.equal(support.Platform, process.platform === 'win32' || underWine(programPath()) ? 'Windows' : 'Linux');
  if (!support.WheelScrollLines) {
    await mouse.locator('#sys-wheel.unavailable .sys-note').waitFor();
    assert.equal(await mouse.locator('#wheel-lines').isDisabled(), true);
    assert.equal(await mouse.locator('input[name="wheel-mode"][value="page"]').isDisabled(), true);
    assert.equal(await mouse.locator('#sys-double-click.unavailable').count(), 0);
    return;
  }
  await mouse.locator('input[name="wheel-mode"][value="lines"]').check();
  await mouse.locator('#wheel-lines').fill('250');
  await mouse.locator('#wheel-lines').press('Tab');
  assert.equal(await mouse.locator('#wheel-lines').inputValue(), '100');
  await waitFor('100 wheel lines', async () => (await ask('getSystemConfig')).WheelScrollLines === 100);
  await mouse.locator('#wheel-lines').fill('0');
  await mouse.locator('#wheel-lines').press('Tab');
  assert.equal(await mouse.locator('#wheel-lines').inputValue(), '1');
  await waitFor('1 wheel line', async () => (await ask('getSystemConfig')).WheelScrollLines === 1);
  await mouse.locator('input[name="wheel-mode"][value="page"]').check();
  assert.equal(await mouse.locator('#wheel-lines').isDisabled(), true);
  assert.equal(await mouse.locator('#wheel-lines').inputValue(), '3');
  await waitFor('one page a notch', async () => (await ask('getSystemConfig')).WheelScrollLines === -1);
  // A count typed meanwhile is not sent.
  await page.evaluate(() => {
    const w = document.getElementById('content-frame').contentWindow;
    const el = w.document.getElementById('wheel-lines');
    el.disabled = false; el.value = '50';
    el.dispatchEvent(new w.Event('change', { bubbles: true }));
  });
  await new Promise((r) => setTimeout(r, 300));
  assert.equal((await ask('getSystemConfig')).WheelScrollLines, -1);
});

test('export and import of "Key Profile Files" through the file dialogs', async () => {
  mouse = page.frameLocator('#content-frame');
  await mouse.locator('#key-list li').first().waitFor();
  const file = path.join(program.root, 'exported');
  await mouse.locator('#profile-export').click();
  const dialog = page.locator('.__shell_dialog');
  await dialog.waitFor();
  assert.match(await dialog.textContent(), /Key Profile Files \(\*\.kpf\)/);
  await dialog.locator('input').fill(file);
  await dialog.locator('button', { hasText: 'Save' }).click();
  await waitFor('the exported file', () => fs.existsSync(file + '.kpf'));
  const exported = JSON.parse(fs.readFileSync(file + '.kpf', 'utf8'));
  const current = await keySetOf();
  assert.deepEqual(exported.KeySet.map((l) => l.map((k) => k.Value)), current.map((l) => l.map((k) => k.Value)));

  // Change the file, import it: the page takes its key map and marks it unsaved.
  exported.KeySet[0][0].Value = '0x4182';
  exported.KeySet[0][1].Value = '0x4181';
  fs.writeFileSync(file + '.kpf', JSON.stringify(exported));
  await mouse.locator('#profile-import').click();
  await dialog.waitFor();
  await dialog.locator('input').fill(file + '.kpf');
  await dialog.locator('button', { hasText: 'Open' }).click();
  await waitFor('the imported key map', async () => (await keySetOf())[0][0].Value === '0x4182');
  assert.equal(await mouse.locator('#profile-apply').getAttribute('class'), 'zqv-button apply dirty');
  // A cancelled dialog changes nothing.
  await mouse.locator('#profile-import').click();
  await dialog.waitFor();
  await dialog.locator('button', { hasText: 'Cancel' }).click();
  assert.equal((await keySetOf())[0][0].Value, '0x4182');
});
