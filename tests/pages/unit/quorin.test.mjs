// The message library: hexadecimal helper, requests it builds, stand-by values, events.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { createQuorin, decToHex } = require('../../../resources/app/res/js/quorin.js');

test('decToHex writes upper-case digits left-padded to the length', () => {
  const cases = [
    [0x4181, 4, '4181'], [255, 2, 'FF'], [10, 4, '000A'], [0, 4, '0000'], [0x3304, 4, '3304'],
    [0x123456, 2, '123456'], ['171', 4, '00AB'], [-1, 4, 'FFFFFFFF'], [NaN, 2, '00'], [7.9, 2, '07'],
  ];
  for (const [n, len, want] of cases) assert.equal(decToHex(n, len), want, `${n}/${len}`);
});

function fakeBridge(replies = {}) {
  const sent = [];
  let listener = null;
  return {
    sent,
    emit: (env) => listener && listener(env),
    send(name, payload, callback) {
      sent.push({ name, payload, hasCallback: typeof callback === 'function' });
      if (callback && name in replies) callback(replies[name]);
    },
    on(cb) { listener = cb; },
    ready(cb) { cb(); },
    openFileDialog: async (o) => { sent.push({ dialog: o }); return '/tmp/a.kpf'; },
    saveFileDialog: async () => null,
  };
}

test('each function sends its message with the payload keys in order and hands back the payload', () => {
  const b = fakeBridge({
    SetDPI: { name: 'SetDPI.callback', payload: true },
    AddMacroCategory: { name: 'error', payload: 'The name already exists, please re-enter the name!' },
  });
  const q = createQuorin(b, { log() {} });
  const got = [];
  q.setDPI('dev1', 2, { DPIs: [], DPILevels: [0, 1, 2, 3] }, (r) => got.push(r));
  q.addMacroCategory('FPS', (r) => got.push(r));
  q.saveAppConfig({ Language: 'zh', DPIWindow: false, ModelSelect: '' });
  q.apply('dev1', { KeySet: [] });
  q.getDeviceList();
  q.closeApp();
  assert.deepEqual(b.sent, [
    { name: 'SetDPI', payload: { Device: 'dev1', Mode: 2, DPI: { DPIs: [], DPILevels: [0, 1, 2, 3] } }, hasCallback: true },
    { name: 'AddMacroCategory', payload: { Category: 'FPS' }, hasCallback: true },
    { name: 'SaveAppConfig', payload: { Config: { Language: 'zh', DPIWindow: false, ModelSelect: '' } }, hasCallback: false },
    { name: 'SetKeyDefine', payload: { Device: 'dev1', Profile: { KeySet: [] } }, hasCallback: false },
    { name: 'GetDeviceList', payload: undefined, hasCallback: false },
    { name: 'CloseApp', payload: undefined, hasCallback: false },
  ]);
  assert.deepEqual(got, [true, 'The name already exists, please re-enter the name!']);
});

test('without a bridge every function answers at once with its stand-by value', () => {
  const q = createQuorin(undefined, { log() {} });
  const standby = {
    getCurrentProfile: null, setCurrentProfile: false, importProfile: false, exportProfile: false,
    setLE: false, getCustomLE: null, setCustomLE: false,
    setMode: null, getDPI: null, setDPI: false, setReportRate: false, setAdvanceSetting: false,
    getConfigData: null, setConfigData: false, apply: false, reset: false,
    getMacroCategorys: [], getMacros: [],
    addMacroCategory: null, delMacroCategory: null, addMacro: null, delMacro: null, readMacro: null,
    saveMacro: null, importMacro: null, exportMacro: null,
    upgradeFireware: false, loadAppConfig: false, saveAppConfig: false,
    getSystemConfig: null, setSystemConfig: false,
    getUnusableDevices: { Devices: [], AccessCommand: '' },
  };
  for (const [fn, want] of Object.entries(standby)) {
    const calls = [];
    q[fn]('a', 'b', 'c', (v) => calls.push(v));
    assert.deepEqual(calls, [want], fn);
  }
  // The two whose stand-by is silence.
  for (const fn of ['getSoftwareVersion', 'getDeviceList']) {
    let called = false;
    q[fn](() => { called = true; });
    assert.equal(called, false, fn);
  }
  // A caller that changes a stand-by list does not change the next answer.
  q.getMacros('x', (l) => l.push('junk'));
  q.getMacros('x', (l) => assert.deepEqual(l, []));
  // Window commands and dialogs do nothing rather than fail.
  q.closeApp();
  q.showOpenDialog([], () => assert.fail('no dialog without a shell'));
  let ready = false;
  q.ready(() => { ready = true; });
  assert.ok(ready);
});

test('events reach the handler registered last, with their fields unpacked', () => {
  const b = fakeBridge();
  const q = createQuorin(b, { log() {} });
  const seen = [];
  q.listen();
  q.listen(); // subscribing twice must not double the events
  q.on('DeviceChanged', () => seen.push('replaced'));
  q.on('DeviceChanged', (k, i) => seen.push(['changed', k, i]));
  q.on('UpgradeProgress', (k, p) => seen.push(['progress', k, p]));
  q.on('MusicLEUpdate', (k, l) => seen.push(['music', k, l.length]));
  q.on('DPIWindow', (v) => seen.push(['dpi', v]));
  q.on('AppReady', (v) => seen.push(['ready', v]));
  q.on('AppConfig', (v) => seen.push(['config', v]));
  q.on('UnusableDevicesChanged', (v) => seen.push(['unusable', v.Devices.length]));
  b.emit({ name: 'DeviceChanged', payload: { Device: 'k', Info: { Mode: 1 } } });
  b.emit({ name: 'UpgradeProgress', payload: { Device: 'k', Progress: 40 } });
  b.emit({ name: 'MusicLEUpdate', payload: { Device: 'k', LEData: [{}, {}] } });
  b.emit({ name: 'DPIWindow', payload: 3200 });
  b.emit({ name: 'AppReady', payload: '1.0.13+abc' });
  b.emit({ name: 'AppConfig', payload: { Language: 'en' } });
  b.emit({ name: 'UnusableDevicesChanged', payload: { Devices: [{ Reason: 'permission' }], AccessCommand: 'x' } });
  b.emit({ name: 'Unknown', payload: 1 });
  assert.deepEqual(seen, [
    ['changed', 'k', { Mode: 1 }], ['progress', 'k', 40], ['music', 'k', 2], ['dpi', 3200],
    ['ready', '1.0.13+abc'], ['config', { Language: 'en' }], ['unusable', 1],
  ]);
});

test('the device list is kept and a late handler for it runs at once', () => {
  const b = fakeBridge();
  const q = createQuorin(b, { log() {} });
  q.listen();
  const first = [];
  q.on('DeviceListChanged', (l) => first.push(Object.keys(l)));
  b.emit({ name: 'DeviceListChanged', payload: { a: {}, b: {} } });
  assert.deepEqual(q.devices, { a: {}, b: {} });
  const late = [];
  q.on('DeviceListChanged', (l) => late.push(Object.keys(l)));
  assert.deepEqual(first, [[], ['a', 'b']]);
  assert.deepEqual(late, [['a', 'b']]);
});

test('file dialogs are titled and a cancelled one calls nothing', async () => {
  const b = fakeBridge();
  const q = createQuorin(b, { log() {} });
  const filters = [{ name: 'Key Profile Files', extensions: ['kpf'] }];
  const path = await new Promise((resolve) => q.showOpenDialog(filters, resolve));
  assert.equal(path, '/tmp/a.kpf');
  assert.deepEqual(b.sent[0], { dialog: { title: 'Open', filters } });
  let called = false;
  q.showSaveDialog(filters, () => { called = true; });
  await new Promise((r) => setTimeout(r, 10));
  assert.equal(called, false);
});

test('description files are read relative to the page and unreadable ones give null', async () => {
  const files = {
    'device/modellist.json': '[{"ModelID":"0x00710004"}]',
    'device/0x00710004/config.json': '{"SensorInfo":{"Name":"S"}}',
    'device/0x00710012-A/data/keymap.json': 'not json',
  };
  const q = createQuorin(undefined, {
    log() {},
    fetchText: async (url) => { if (url in files) return files[url]; throw new Error('404'); },
  });
  const get = (fn, ...a) => new Promise((resolve) => q[fn](...a, resolve));
  assert.deepEqual(await get('getModelList'), [{ ModelID: '0x00710004' }]);
  assert.deepEqual(await get('getModelConfig', '0x00710004'), { SensorInfo: { Name: 'S' } });
  assert.equal(await get('getModelKeyMap', '0x00710012-A'), null);
  assert.equal(await get('getDefaultProfile', '0x00710004'), null);
});
