// What the header says besides the pictures: the device's name and the battery's percentage.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const H = require('../../../resources/app/res/js/header_info.js');
const M = require('../../../resources/app/res/js/mouse/rules.js');

test('the device is named by its model, the chosen variant for the shared identity', () => {
  const models = [
    { ModelID: '0x00710012', Name: 'Base' },
    { ModelID: '0x00710012-A', Name: 'Variant A' },
    { ModelID: '0x00710004', Name: 'Old name' },
    { ModelID: '0x00710004', Name: 'Last entry wins' },
  ];
  const rec = (id, name) => ({ Model: { ModelID: id, Name: name } });
  const cases = [
    [rec('0x00710012', 'From list'), { ModelSelect: '0x00710012-A' }, 'Variant A'],
    [rec('0x00710012', 'From list'), { ModelSelect: '' }, 'Base'],
    [rec('0x00710004', 'From list'), {}, 'Last entry wins'],
    [rec('0x00990001', 'Listed only'), {}, 'Listed only'],
    [{ Model: { ModelID: '0x00990001' } }, {}, ''],
    [null, {}, ''],
  ];
  for (const [d, cfg, want] of cases) assert.equal(H.deviceTitle(d, models, cfg), want, JSON.stringify(d));
});

test('the battery percentage is shown only for a peer in range', () => {
  const text = (k) => ({ ux_battery: 'Battery {0}%', ux_battery_charging: 'Charging, {0}%' })[k];
  const cases = [
    [{ Online: true, Battery: 74 }, '74%', 'Battery 74%'],
    [{ Online: true, Battery: 80, Charge: true }, '80%', 'Charging, 80%'],
    [{ Online: true, Battery: 0 }, '0%', 'Battery 0%'],
    [{ Online: true, Battery: 250 }, '100%', 'Battery 100%'],
    [{ Online: false, Battery: 74 }, '', ''],
    [{ Online: true, Battery: 'x' }, '', ''],
    [null, '', ''],
  ];
  for (const [peer, shown, tip] of cases) {
    assert.equal(H.batteryText(peer), shown, JSON.stringify(peer));
    assert.equal(H.batteryTooltip(peer, text), tip, JSON.stringify(peer));
  }
});

test('the system settings are headed for the platform', () => {
  assert.equal(M.systemHeading('Windows'), 'mouse_advance_system_setting_title');
  assert.equal(M.systemHeading('Linux'), 'ux_system_settings_desktop');
  assert.equal(M.systemHeading(undefined), 'ux_system_settings_desktop');
});
