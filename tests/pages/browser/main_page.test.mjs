// The main window page against the real program in demo mode.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startProgram, launchBrowser, screenshotDir, readLanguage, waitFor, newPage } from './harness.mjs';
import { devices as demo } from './demo.mjs';

let program, browser, page;

before(async () => {
  program = await startProgram();
  browser = await launchBrowser();
  page = await newPage(browser);
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

async function openMain() {
  await page.goto(program.url);
  await page.waitForFunction(() => window.App && window.App.multilang === true);
}
const frameSrc = () => page.evaluate(() => document.getElementById('content-frame').getAttribute('src'));
const header = () => page.evaluate(() => ({
  tabs: $('#tabs li').map((i, e) => e.textContent).get(),
  activeTab: $('#tabs li.active').index(),
  wired: $('#icon-wired').is(':visible'),
  wireless: $('#icon-wireless').is(':visible'),
  battery: $('#icon-battery').is(':visible') ? $('#icon-battery').attr('src') : null,
  firmware: $('#firmware-version').text(),
  offer: $('#upgrade-status').is(':visible') ? $('#upgrade-status').text() : null,
  update: $('#upgrade-button').is(':visible'),
  deviceID: App.deviceID,
}));
const english = () => readLanguage(path.join(program.dataFolder, 'resources/app/res/lang/zqvui_en.zqvl'));
const chinese = () => readLanguage(path.join(program.dataFolder, 'resources/app/res/lang/zqvui_zh.zqvl'));

test('no device: the connect prompt, no tabs, no icons, no firmware text', async () => {
  await demo.unplugAll(program.control);
  await openMain();
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'no_device.html');
  const h = await header();
  assert.deepEqual([h.tabs, h.wired, h.wireless, h.battery, h.firmware, h.update], [[], false, false, null, '', false]);
  const frame = page.frameLocator('#content-frame');
  await frame.locator('#prompt').waitFor({ state: 'visible' });
  const en = english();
  assert.equal(await frame.locator('[zqv-lang="no_device_prompt_1"]').textContent(), en.no_device_prompt_1);
  assert.equal(await page.locator('#software-version').textContent().then((t) => /^V\d+\.\d+\.\d+$/.test(t)), true);
});

test('a wired mouse appears with its tabs, firmware text, model choice and upgrade offer', async () => {
  await openMain();
  const key = await demo.plugMouse(program.control, 'mouse0');
  await page.waitForFunction((k) => App.deviceID === k && $('#tabs li').length === 2, key);
  const en = english();
  let h = await header();
  assert.deepEqual(h.tabs, [en.func_setting, en.func_macro_manager]);
  assert.equal(h.activeTab, 0);
  assert.deepEqual([h.wired, h.wireless, h.battery], [true, false, null]);
  // The emulated mouse reports the FWID its variants share, release 1.
  assert.equal(h.firmware, `${en.firmware_version} V0071.0012.0102`);
  assert.equal(h.update, false); // no offer before a variant is chosen
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'model_select.html');
  const frame = page.frameLocator('#content-frame');
  const tiles = frame.locator('.model-tile');
  await tiles.first().waitFor();
  const variant = await tiles.first().getAttribute('data-modelid');
  assert.match(variant, /^0x00710012-/);
  await tiles.first().click();
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'mouse.html');
  h = await header();
  assert.equal(h.offer, en.firmware_avalable); // the shipped release (5) is newer than the mouse's (1)
  assert.equal(h.update, true);
  assert.equal(await page.locator('#upgrade-button').textContent(), en.firmware_update);
  assert.equal(await page.locator('#device-select .deviceselect-image').getAttribute('src'), `device/${variant}/device.png`);
  await waitFor('the settings file', () => {
    try { return JSON.parse(fs.readFileSync(path.join(program.dataFolder, 'AppConfig.json'), 'utf8')).ModelSelect === variant; } catch { return false; }
  });
  await frame.locator('#key-list li').first().waitFor();
  await page.screenshot({ path: path.join(screenshotDir(), 'main_en.png') });
});

test('a sub-page that refuses to unload keeps its tab', async () => {
  await page.waitForFunction(() => $('#tabs li.active').index() === 0);
  const src = await frameSrc();
  await page.evaluate(() => { document.getElementById('content-frame').contentWindow.beforePageUnload = () => false; });
  await page.locator('#tabs li').nth(1).click();
  assert.equal(await page.evaluate(() => $('#tabs li.active').index()), 0);
  assert.equal(await frameSrc(), src);
  await page.evaluate(() => { document.getElementById('content-frame').contentWindow.beforePageUnload = () => true; });
  await page.locator('#tabs li').nth(1).click();
  assert.equal(await page.evaluate(() => $('#tabs li.active').index()), 1);
  assert.equal(await frameSrc(), 'macro_manager.html');
});

test('unplugging the selected one of two devices selects the first remaining one', async () => {
  await openMain();
  const first = await demo.plugMouse(program.control, 'mouse0');
  const second = await demo.plugMouse(program.control, 'mouse1');
  await page.waitForFunction(() => Object.keys(App.devices).length >= 2);
  await page.click('#device-select .deviceselect-next');
  await page.waitForFunction((k) => App.deviceID === k, second);
  assert.equal(await page.locator('#device-select .deviceselect-next').isVisible(), false);
  await demo.unplug(program.control, 'mouse1');
  await page.waitForFunction((k) => App.deviceID === k, first);
  assert.equal(await page.locator('#device-select .deviceselect-prev').isVisible(), false);
  // and its page is loaded again
  await page.waitForFunction(() => $('#tabs li.active').index() === 0 &&
    document.getElementById('content-frame').getAttribute('src') === 'mouse.html');
  await demo.unplugAll(program.control);
});

// The answer to the page's own read of the list goes out on the shell's thread, a pushed list
// from the device manager's: an answer read before a device came can reach the page after the
// pushed list that names it. The page keeps the device it was told of.
test('an answer read before a device came does not take the device page away', async () => {
  await demo.unplugAll(program.control);
  await openMain();
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'no_device.html');
  // A tab of its own (the main window has one page at a time) whose first answer to
  // GetDeviceList is held back until the test hands it on; the later tests get a fresh one.
  await page.close();
  const tab = await newPage(browser);
  try {
    await tab.addInitScript(() => {
      if (window.top !== window) return;
      let bridge;
      Object.defineProperty(window, 'shellBridge', { configurable: true, get: () => bridge, set: (b) => {
        const send = b.send;
        b.send = function (name, payload, callback) {
          if (name !== 'GetDeviceList' || typeof callback !== 'function' || window.__heldAnswer) return send.apply(this, arguments);
          return send.call(this, name, payload, (reply) => { window.__heldAnswer = () => callback(reply); });
        };
        bridge = b;
      } });
    });
    await tab.goto(program.url);
    await tab.waitForFunction(() => typeof window.__heldAnswer === 'function');
    const key = await demo.plugMouse(program.control, 'mouse0');
    // Its page (the model choice, or the variant chosen before) with its tabs.
    await tab.waitForFunction((k) => App.deviceID === k && $('#tabs li').length === 2, key);
    const shown = () => tab.evaluate(() => ({ src: document.getElementById('content-frame').getAttribute('src'),
      selected: $('#device-select').deviceselectValue(), listed: Object.keys(App.devices) }));
    const before = await shown();
    assert.notEqual(before.src, 'no_device.html');
    // The list as it was before the mouse came; the page handles it at once.
    await tab.evaluate(() => window.__heldAnswer());
    assert.deepEqual(await shown(), { src: before.src, selected: key, listed: [key] });
  } finally {
    await tab.close();
    page = await newPage(browser);
    await demo.unplugAll(program.control);
  }
});

test('battery icon follows the wireless peer state', async () => {
  await demo.unplugAll(program.control);
  await openMain();
  await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'no_device.html');
  // A dongle with its paired mouse, as the device list reports them.
  const peer = { DeviceID: 0x1234, FWID: 0x00710106, RealFWID: 0, FWVersion: 0x0101, Online: true, Charge: false, Battery: 74 };
  const list = {
    dongle: { Driver: {}, Model: { ModelID: '0x01660003', Name: 'Dongle', Type: 'Dongle', FWID: 0x01660003, FWVersion: 0x0402 },
      HID: null, Info: { FWID: 0x01660003, RealFWID: 0, FWVersion: 0x0402, Mode: 0, Mouse: peer, KB: { DeviceID: 0 } },
      Device: {}, RFDevice: false, Dongle: '' },
    dongle_mouse: { Driver: {}, Model: { ModelID: '0x00710106', Name: 'Mouse', Type: 'Mouse', FWID: 0x00710106, FWVersion: 0x0101 },
      HID: null, Info: { FWID: 0x00710106, RealFWID: 0, FWVersion: 0x0101, Mode: 0, Mouse: peer }, Device: {}, RFDevice: true, Dongle: 'dongle' },
  };
  await page.evaluate((l) => App._onDeviceList(l), list);
  await page.waitForFunction(() => App.deviceID === 'dongle_mouse');
  let h = await header();
  assert.deepEqual([h.wired, h.wireless, h.battery], [false, true, 'res/img/header/battery_50.png']);
  assert.match(h.firmware, /V0166\.0003\.0402 \| .* V0071\.0106\.0101$/);
  const states = [
    [{ ...peer, Online: false }, 'offline.png'],
    [{ ...peer, Charge: true }, 'battery_charging.png'],
    [{ ...peer, Battery: 100 }, 'battery_100.png'],
    [{ ...peer, Battery: 4 }, 'battery_0.png'],
  ];
  for (const [state, icon] of states) {
    await page.evaluate((s) => App._onDeviceChanged('dongle_mouse', { FWID: 0x00710106, Mouse: s }), state);
    h = await header();
    assert.equal(h.battery, 'res/img/header/' + icon);
  }
  // A change without the peer part leaves the icon alone.
  await page.evaluate(() => App._onDeviceChanged('dongle_mouse', { FWID: 0x00710106 }));
  assert.equal((await header()).battery, 'res/img/header/battery_0.png');
});

test('navigation bar: a refusing handler keeps the previous entry', async () => {
  await openMain();
  const r = await page.evaluate(() => {
    const ul = $('<ul id="nav-fixture"></ul>').appendTo(document.body);
    let allow = true;
    const calls = [];
    ul.navbar({ items: [{ title: 'A' }, { title: 'B' }, { title: 'C', disable: true }],
      onSelect: (i) => { calls.push(i); return allow; } });
    ul.navbar(0);
    allow = false;
    ul.find('li').eq(1).trigger('click');
    const afterRefusal = ul.find('li.active').index();
    ul.find('li').eq(2).trigger('click'); // disabled: not even asked
    allow = true;
    ul.navbar(1);
    const res = { afterRefusal, final: ul.find('li.active').index(), calls };
    ul.remove();
    return res;
  });
  assert.deepEqual(r, { afterRefusal: 0, final: 1, calls: [0, 1, 1] });
});

test('device picture: key map entries scale from 1200 units', async () => {
  await openMain();
  const r = await page.evaluate(() => {
    const el = $('<div id="dev-fixture" data-width="540"></div>').appendTo(document.body);
    el.device({ keymap: [{ LogicCode: 3, LocationCode: 7, Position: { Left: 600, Top: 100, Width: 120, Height: 60 } }] });
    const light = el.find('.device-keylight')[0], key = el.find('.device-keystate')[0];
    const res = { left: light.style.left, top: light.style.top, width: key.style.width,
      loc: light.getAttribute('data-locationcode'), logic: key.getAttribute('data-logiccode') };
    el.device({ keymap: [] });
    res.afterReset = el.find('.device-keystate').length;
    el.remove();
    return res;
  });
  assert.deepEqual(r, { left: '270px', top: '45px', width: '54px', loc: '7', logic: '3', afterReset: 0 });
});

test('device picture: the rubber band selects the keys it touches; a click without a move selects none', async () => {
  await openMain();
  await page.evaluate(() => {
    const el = $('<div id="band-fixture" data-width="600"></div>')
      .css({ position: 'fixed', left: '100px', top: '100px', height: '300px', zIndex: 5000, background: '#111' })
      .appendTo(document.body);
    window.bandCalls = [];
    el.device({ keymap: [
      { LogicCode: 0, LocationCode: 10, Position: { Left: 0, Top: 0, Width: 200, Height: 200 } },     // 0..100 px
      { LogicCode: 1, LocationCode: 11, Position: { Left: 400, Top: 0, Width: 200, Height: 200 } },   // 200..300 px
      { LogicCode: 2, LocationCode: 12, Position: { Left: 800, Top: 400, Width: 200, Height: 200 } }, // 400..500 px
    ], onMultiSelect: (codes) => window.bandCalls.push(codes) });
  });
  const drag = async (x0, y0, x1, y1) => {
    await page.mouse.move(100 + x0, 100 + y0);
    await page.mouse.down();
    if (x1 !== x0 || y1 !== y0) await page.mouse.move(100 + x1, 100 + y1, { steps: 5 });
    await page.mouse.up();
  };
  await drag(50, 50, 250, 60);    // over the first two keys
  await drag(110, 110, 190, 190); // between keys: nothing collected, no call
  await drag(450, 250, 450, 250); // a press without a move
  await drag(550, 290, 420, 180); // backwards over the third key
  const calls = await page.evaluate(() => { $('#band-fixture').remove(); return window.bandCalls; });
  assert.deepEqual(calls, [[10, 11], [12]]);
});

test('colour functions in the page', async () => {
  await openMain();
  const r = await page.evaluate(() => [$.colors.toRGB('#F00'), $.colors.toRGB('0x00ff80'), $.colors.toRGB('red')]);
  assert.deepEqual(r, [{ r: 255, g: 0, b: 0 }, { r: 0, g: 255, b: 128 }, null]);
});

test('choosing Chinese rewrites the settings file and reloads the page in Chinese', async () => {
  await demo.plugMouse(program.control, 'mouse0');
  await openMain();
  await page.waitForFunction(() => $('#tabs li').length === 2);
  await Promise.all([page.waitForEvent('load'), page.selectOption('#language', 'zh')]);
  await page.waitForFunction(() => window.App && App.multilang === true && $('#tabs li').length === 2);
  const zh = chinese();
  const settings = JSON.parse(fs.readFileSync(path.join(program.dataFolder, 'AppConfig.json'), 'utf8'));
  assert.equal(settings.Language, 'zh');
  assert.equal(await page.locator('#language').inputValue(), 'zh');
  assert.deepEqual(await page.evaluate(() => $('#tabs li').map((i, e) => e.textContent).get()),
    [zh.func_setting, zh.func_macro_manager]);
  assert.equal(await page.locator('[zqv-lang="software_version"]').textContent(), zh.software_version);
  await page.screenshot({ path: path.join(screenshotDir(), 'main_zh.png') });
  // And back, so later files start in English.
  await Promise.all([page.waitForEvent('load'), page.selectOption('#language', 'en')]);
  await page.waitForFunction(() => window.App && App.multilang === true);
  assert.equal(JSON.parse(fs.readFileSync(path.join(program.dataFolder, 'AppConfig.json'), 'utf8')).Language, 'en');
  await demo.unplugAll(program.control);
});
