// The page's text for each answer to "UpgradeFireware", in both languages, from the shipped
// language files.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const Outcome = require('../../../resources/app/res/js/components/upgrade_outcome.js');
const langDir = new URL('../../../resources/app/res/lang/', import.meta.url);

function readLanguage(name) {
  const table = {};
  for (const raw of fs.readFileSync(new URL(name, langDir), 'utf8').split('\n')) {
    const line = raw.trim();
    const eq = line.indexOf('=');
    if (line && !line.startsWith('#') && eq > 0) table[line.slice(0, eq).trim()] = line.slice(eq + 1).trim();
  }
  return table;
}
const en = readLanguage('zqvui_en.zqvl');
const zh = readLanguage('zqvui_zh.zqvl');

test('every failure text the back end sends has its own text in both languages', () => {
  const keys = Object.values(Outcome.KEYS).concat(['upgrade_error_write_block']);
  assert.equal(new Set(keys).size, keys.length);
  for (const key of keys) {
    assert.ok(en[key], `English ${key}`);
    assert.ok(zh[key], `Chinese ${key}`);
    assert.notEqual(zh[key], en[key], key);
  }
  // The English texts are the back end's own, so a page without its language file says the same.
  for (const [text, key] of Object.entries(Outcome.KEYS)) assert.equal(en[key], text);
});

test('answers become the page language\'s text; a write failure keeps its block number', () => {
  const lookup = (table) => (key) => table[key] || '';
  const cases = [
    // reply, English, Chinese
    ['The device flash erase failed', en.upgrade_error_erase, zh.upgrade_error_erase],
    ['The device flash write failed at block 7', 'The device flash write failed at block 7', '设备闪存写入失败（第 7 块）'],
    ['The device flash write failed at block 176', 'The device flash write failed at block 176', '设备闪存写入失败（第 176 块）'],
    ['The device did not come back after the upgrade', en.upgrade_error_not_back, zh.upgrade_error_not_back],
    ['The device is already being upgraded', en.upgrade_error_busy, zh.upgrade_error_busy],
    // Not a block number: the text as it came.
    ['The device flash write failed at block x<b>', 'The device flash write failed at block x<b>', 'The device flash write failed at block x<b>'],
    ['Something new', 'Something new', 'Something new'],
    [false, en.upgrade_error_failed, zh.upgrade_error_failed],
    [true, '', ''],
  ];
  for (const [reply, english, chinese] of cases) {
    assert.equal(Outcome.upgradeOutcomeText(reply, lookup(en)), english, `${reply} en`);
    assert.equal(Outcome.upgradeOutcomeText(reply, zh), chinese, `${reply} zh (a table of texts)`);
  }
  // Before the language file is loaded the lookup gives nothing: the back end's text stands.
  assert.equal(Outcome.upgradeOutcomeText('The device flash verification failed', () => ''), 'The device flash verification failed');
  assert.equal(Outcome.upgradeOutcomeText('The device flash write failed at block 3', undefined), 'The device flash write failed at block 3');
});
