/*
 * The text a page shows for the answer to "UpgradeFireware": the back end answers true or
 * one of its fixed English failure texts; each has a language key, and the block number of
 * a failed flash write is kept.
 *
 * API: upgradeOutcomeText(reply, lang)   the text to show for `reply` (true gives '')
 *        reply: the reply's payload (true, or the failure text)
 *        lang:  the page's lookup, a function key -> text or an object of texts; a key it
 *               does not have (or an empty text) leaves the back end's English text
 *      UpgradeOutcome.KEYS                the failure texts and their language keys
 */
(function (root, factory) {
  'use strict';
  var api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else {
    root.UpgradeOutcome = api;
    root.upgradeOutcomeText = api.upgradeOutcomeText;
  }
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  var KEYS = {
    'The DeviceData does not exist': 'upgrade_error_no_device',
    'The ModelID does not match': 'upgrade_error_model_mismatch',
    'The firmware file does not exist': 'upgrade_error_no_firmware',
    'Boot device exists': 'upgrade_error_boot_device_exists',
    'The device switch boot mode failed': 'upgrade_error_switch_boot',
    'The device enter boot mode failed': 'upgrade_error_enter_boot',
    'The device upgrade failed': 'upgrade_error_failed',
    'The device is already being upgraded': 'upgrade_error_busy',
    'The firmware is not for this device': 'upgrade_error_foreign',
    'The device flash erase failed': 'upgrade_error_erase',
    'The device flash verification failed': 'upgrade_error_verify',
    'The device did not start the new firmware': 'upgrade_error_start',
    'The device did not come back after the upgrade': 'upgrade_error_not_back'
  };
  var WRITE_PREFIX = 'The device flash write failed at block ';
  var WRITE_KEY = 'upgrade_error_write_block';

  function lookup(lang, key) {
    var text = typeof lang === 'function' ? lang(key) : lang && Object.prototype.hasOwnProperty.call(lang, key) ? lang[key] : '';
    return typeof text === 'string' && text !== '' && text !== key ? text : null;
  }

  function upgradeOutcomeText(reply, lang) {
    if (reply === true) return '';
    if (typeof reply !== 'string') return lookup(lang, 'upgrade_error_failed') || 'The device upgrade failed';
    if (Object.prototype.hasOwnProperty.call(KEYS, reply)) return lookup(lang, KEYS[reply]) || reply;
    if (reply.indexOf(WRITE_PREFIX) === 0) {
      var block = reply.substr(WRITE_PREFIX.length);
      if (/^[0-9]{1,10}$/.test(block)) {
        var text = lookup(lang, WRITE_KEY);
        return text ? text.replace('{block}', block) : reply;
      }
    }
    return reply;
  }

  return { KEYS: KEYS, upgradeOutcomeText: upgradeOutcomeText };
});
