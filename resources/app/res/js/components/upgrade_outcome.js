/*
 * The text a failed firmware upgrade shows: the program's failure text of "UpgradeFireware"
 * (an error reply in English) in the user's language.
 *
 * API: upgradeOutcomeText(reply, lang) -> text
 *        reply  the reply's payload: true, or the failure text
 *        lang   the pages' translation, language key -> text
 *      A known failure text gives its translation, any other text itself; a reply that carries
 *      no text at all (false, null) gives the general "upgrade failed" text.
 */
(function (root, factory) {
  'use strict';
  var api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.upgradeOutcomeText = api.upgradeOutcomeText;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  var KEYS = {
    'The DeviceData does not exist': 'notice_upgrade_no_device',
    'The ModelID does not match': 'notice_upgrade_model_mismatch',
    'The firmware file does not exist': 'notice_upgrade_no_file',
    'Boot device exists': 'notice_upgrade_boot_exists',
    'The device switch boot mode failed': 'notice_upgrade_switch_failed',
    'The device enter boot mode failed': 'notice_upgrade_enter_failed',
    'The device upgrade failed': 'notice_upgrade_failed'
  };

  function translate(lang, key, fallback) {
    var t = typeof lang === 'function' ? lang(key) : '';
    return t && t !== '[' + key + ']' ? String(t) : fallback;
  }

  function upgradeOutcomeText(reply, lang) {
    if (typeof reply === 'string' && reply !== '') {
      return Object.prototype.hasOwnProperty.call(KEYS, reply) ? translate(lang, KEYS[reply], reply) : reply;
    }
    return translate(lang, KEYS['The device upgrade failed'], 'The device upgrade failed');
  }

  return { upgradeOutcomeText: upgradeOutcomeText, KEYS: KEYS };
});
