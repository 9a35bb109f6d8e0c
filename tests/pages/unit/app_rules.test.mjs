// What the main page's header and footer show for a device list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const R = require('../../../resources/app/res/js/app.js');

const models = [
  { ModelID: '0x00960025', Type: 'Keyboard', FWID: '0x00960025', FWVersion: '0x0301' },
  { ModelID: '0x00710004', Type: 'Mouse', FWID: '0x00710004', FWVersion: '0x0504' },
  { ModelID: '0x00710012', Type: 'Mouse', FWID: '0x00710012', FWVersion: '0x0901' },
  { ModelID: '0x00710012-A', Type: 'Mouse', FWID: '0x00710012', FWVersion: '0x0301' },
  { ModelID: '0x00710106', Type: 'Mouse', FWID: '0x00710106', FWVersion: '0x0200' },
  { ModelID: '0x01660003', Type: 'Dongle', FWID: '0x01660003', FWVersion: '0x0402' },
  { ModelID: '0x01660004', Type: 'Dongle', FWID: '0x01660004', FWVersion: '0x0402' },
];
const text = (k) => `<${k}>`;
const model = (id, type) => ({ ModelID: id, Type: type, FWID: 0, FWVersion: 0 });
const rf = (o) => ({ DeviceID: 0, FWID: 0, RealFWID: 0, FWVersion: 0, Online: false, Charge: false, Battery: 0, ...o });

function wiredMouse(id = '0x00710004', version = 0x0304, mouseID = 0) {
  return { Model: model(id, 'Mouse'), RFDevice: false, Dongle: '',
    Info: { FWID: parseInt(id.slice(2, 10), 16), RealFWID: 0, FWVersion: version, Mouse: rf({ DeviceID: mouseID }), KB: rf({}) } };
}
function dongle(id = '0x01660003', version = 0x0302, mousePeer = {}) {
  return { Model: model(id, 'Dongle'), RFDevice: false, Dongle: '',
    Info: { FWID: parseInt(id.slice(2), 16), RealFWID: 0, FWVersion: version, Mouse: rf(mousePeer), KB: rf({}) } };
}
function wirelessMouse(dongleKey, peer = {}, id = '0x00710106') {
  return { Model: model(id, 'Mouse'), RFDevice: true, Dongle: dongleKey, Info: { FWID: 0x00710106, FWVersion: 0x0100, Mouse: rf(peer) } };
}

test('battery icon: the first rule that applies', () => {
  const cases = [
    [{ Online: false, Charge: true, Battery: 100 }, 'offline.png'],
    [{ Online: true, Charge: true, Battery: 3 }, 'battery_charging.png'],
    [{ Online: true, Battery: 100 }, 'battery_100.png'],
    [{ Online: true, Battery: 99 }, 'battery_75.png'],
    [{ Online: true, Battery: 75 }, 'battery_75.png'],
    [{ Online: true, Battery: 74 }, 'battery_50.png'],
    [{ Online: true, Battery: 50 }, 'battery_50.png'],
    [{ Online: true, Battery: 25 }, 'battery_25.png'],
    [{ Online: true, Battery: 24 }, 'battery_10.png'],
    [{ Online: true, Battery: 10 }, 'battery_10.png'],
    [{ Online: true, Battery: 9 }, 'battery_5.png'],
    [{ Online: true, Battery: 5 }, 'battery_5.png'],
    [{ Online: true, Battery: 4 }, 'battery_0.png'],
    [null, 'offline.png'],
  ];
  for (const [peer, icon] of cases) assert.equal(R.batteryIcon(peer && rf(peer)), icon, JSON.stringify(peer));
});

test('connection icons: wired shows the cable, a wireless entry the radio and its battery', () => {
  assert.deepEqual(R.connectionIcons(wiredMouse()), { wired: true, wireless: false, battery: null });
  assert.deepEqual(R.connectionIcons(wirelessMouse('d', { Online: true, Battery: 74 })),
    { wired: false, wireless: true, battery: 'battery_50.png' });
  const offlineNoInfo = { ...wirelessMouse('d'), Info: null };
  assert.deepEqual(R.connectionIcons(offlineNoInfo), { wired: false, wireless: true, battery: 'offline.png' });
});

test('selector: dongles skipped, a wireless twin of a cabled mouse hidden, list order kept', () => {
  const devices = {
    k1: wiredMouse('0x00710004', 0x0304, 0xABCD),
    d1: dongle('0x01660003', 0x0302, { DeviceID: 0xABCD, FWID: 0x00710106, Online: true }),
    'd1_mouse': wirelessMouse('d1', { Online: true }),
    kb: { Model: model('0x00960025', 'Keyboard'), RFDevice: false, Dongle: '', Info: { KB: rf({}) } },
  };
  assert.deepEqual(R.selectorItems(devices, {}).map((i) => i.deviceID), ['k1', 'kb']);
  // A different radio identity: both entries stay.
  devices.k1.Info.Mouse.DeviceID = 0x1234;
  assert.deepEqual(R.selectorItems(devices, {}).map((i) => i.deviceID), ['k1', 'd1_mouse', 'kb']);
  // A zero peer identity never hides anything.
  devices.k1.Info.Mouse.DeviceID = 0;
  devices.d1.Info.Mouse.DeviceID = 0;
  assert.deepEqual(R.selectorItems(devices, {}).map((i) => i.deviceID), ['k1', 'd1_mouse', 'kb']);
  assert.deepEqual(R.selectorItems(devices, {})[0], { deviceID: 'k1', src: 'device/0x00710004/device.png' });
});

test('the chosen variant stands in for the shared FWID', () => {
  const devices = { k: wiredMouse('0x00710012', 0x0101) };
  assert.equal(R.selectorItems(devices, { ModelSelect: '' })[0].src, 'device/0x00710012/device.png');
  assert.equal(R.selectorItems(devices, { ModelSelect: '0x00710012-A' })[0].src, 'device/0x00710012-A/device.png');
  assert.equal(R.resolveModelID('0x00710004', { ModelSelect: '0x00710012-A' }), '0x00710004');
  assert.equal(R.tabPage(0, devices.k, {}), 'model_select.html');
  assert.equal(R.tabPage(0, devices.k, { ModelSelect: '0x00710012-A' }), 'mouse.html');
  assert.equal(R.tabPage(0, devices.k, { ModelSelect: '0x00710012' }), 'model_select.html');
  assert.equal(R.tabPage(1, devices.k, {}), 'macro_manager.html');
  // A keyboard has its own page; a device without one gets the no-support page.
  assert.equal(R.tabPage(0, { Model: model('0x00960025', 'Keyboard') }, {}), 'keyboard.html');
  assert.equal(R.tabPage(0, { Model: model('0x01660003', 'Dongle') }, {}), 'no_support.html');
});

test('wired firmware text and upgrade offer', () => {
  const cases = [
    // [model, device version, appConfig, text, offer]
    ['0x00710004', 0x0304, {}, '<firmware_version> V0071.0004.0304', 'firmware_avalable'],
    ['0x00710004', 0x0504, {}, '<firmware_version> V0071.0004.0504', null],
    ['0x00710004', 0x06ff, {}, '<firmware_version> V0071.0004.06FF', null],
    ['0x00710012', 0x0101, {}, '<firmware_version> V0071.0012.0101', null],               // bare: never
    ['0x00710012', 0x0101, { ModelSelect: '0x00710012-A' }, '<firmware_version> V0071.0012.0101', 'firmware_avalable'],
    ['0x00710107', 0x0101, {}, '<firmware_version> V0071.0107.0101', null],               // not in the list
  ];
  for (const [id, version, cfg, t, offer] of cases) {
    const devices = { k: wiredMouse(id, version) };
    assert.deepEqual(R.firmwareInfo('k', devices, models, cfg, text), { text: t, offer }, `${id} ${version}`);
  }
  // A device listed in its boot loader is offered the upgrade whatever release its flash names.
  const boot = { k: wiredMouse('0x00710004', 0x0504) };
  boot.k.HID = { VendorID: 0x32C2, ProductID: 0x001B, UsagePage: 0xFF0E, Usage: 1 };
  assert.equal(R.firmwareInfo('k', boot, models, {}, text).offer, 'firmware_avalable');
  boot.k.HID.ProductID = 0x0024; // the mouse's own interface
  assert.equal(R.firmwareInfo('k', boot, models, {}, text).offer, null);
  const real = { k: wiredMouse('0x00710004', 0x0504) };
  real.k.Info.RealFWID = 0x00AB00CD;
  assert.equal(R.firmwareInfo('k', real, models, {}, text).text, '<firmware_version> V00AB.00CD.0504');
  assert.deepEqual(R.firmwareInfo(0, real, models, {}, text), { text: '', offer: null });
});

test('wireless firmware text shows the dongle and its peer, the offer follows the dongle', () => {
  const peer = { DeviceID: 7, FWID: 0x00710106, FWVersion: 0x0102, Online: true };
  const devices = { d: dongle('0x01660003', 0x0302, peer), m: wirelessMouse('d', peer) };
  assert.deepEqual(R.firmwareInfo('m', devices, models, {}, text), {
    text: '<dongle_firmware_version> V0166.0003.0302 | <mouse_firmware_version> V0071.0106.0102',
    offer: 'dongle_firmware_avalable',
  });
  // Unknown peer identity: the mouse label stands alone.
  devices.d.Info.Mouse.FWVersion = 0;
  assert.equal(R.firmwareInfo('m', devices, models, {}, text).text,
    '<dongle_firmware_version> V0166.0003.0302 | <mouse_firmware_version>');
  // The 0x01660004 dongle is never offered, however old.
  const d4 = { d: dongle('0x01660004', 0x0102, peer), m: wirelessMouse('d', peer) };
  assert.equal(R.firmwareInfo('m', d4, models, {}, text).offer, null);
  // Up to date.
  devices.d.Info.FWVersion = 0x0402;
  assert.equal(R.firmwareInfo('m', devices, models, {}, text).offer, null);
  // Dongle not listed: nothing to say.
  assert.deepEqual(R.firmwareInfo('m', { m: devices.m }, models, {}, text), { text: '', offer: null });
});

test('upgrade target and progress text', () => {
  const peer = { DeviceID: 7, Online: true };
  const devices = { d: dongle('0x01660003', 0x0302, peer), m: wirelessMouse('d', peer), w: wiredMouse('0x00710012', 0x0101) };
  assert.deepEqual(R.upgradeTarget('m', devices, {}), { Device: 'd', ModelID: '0x01660003' });
  assert.deepEqual(R.upgradeTarget('w', devices, { ModelSelect: '0x00710012-A' }), { Device: 'w', ModelID: '0x00710012-A' });
  assert.equal(R.upgradeTarget('m', { m: devices.m }, {}), null);
  assert.equal(R.upgradeProgressText('w', 40, 'w', devices, text), '<firmware_upgrade_progress> 40%');
  assert.equal(R.upgradeProgressText('d', 55, 'm', devices, text), '<dongle_firmware_upgrade_progress> 55%');
  assert.equal(R.upgradeProgressText('d', 55, 'w', devices, text), null);
});

test('software version text stops at the first plus; variants come in list order', () => {
  assert.equal(R.versionText('1.0.13+g1a2b3c'), 'V1.0.13');
  assert.equal(R.versionText('1.0.13'), 'V1.0.13');
  assert.equal(R.versionText(null), '');
  const list = [...models, { ModelID: '0x00710012-B', Type: 'Mouse' }];
  assert.deepEqual(R.variants(list).map((m) => m.ModelID), ['0x00710012-A', '0x00710012-B']);
  assert.equal(R.findModel([{ ModelID: 'x', n: 1 }, { ModelID: 'x', n: 2 }], 'x').n, 2);
});
