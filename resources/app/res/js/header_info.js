/*
 * What the header says about the selected device besides its picture: the device's name
 * (the selector's tooltip) and the wireless peer's battery as a percentage beside its icon.
 * Pure rules, loaded by the main page as HeaderInfo and exported under node for the tests.
 *
 * API: HeaderInfo.deviceTitle(record, models, appConfig) -> the model's name ('' when unknown)
 *      HeaderInfo.batteryText(peer, text) -> '74%' or '' (offline or no peer); text(key) translates
 *      HeaderInfo.batteryTooltip(peer, text) -> 'Battery 74%', 'Charging, 74%' or ''
 *      HeaderInfo.format(template, args...) -> the template with {0}, {1}... replaced
 */
(function (root, factory) {
  'use strict';
  var api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.HeaderInfo = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  var BASE_VARIANT_MODEL = '0x00710012';

  function format(template) {
    var args = Array.prototype.slice.call(arguments, 1);
    return String(template == null ? '' : template).replace(/\{(\d+)\}/g, function (m, i) {
      return i < args.length ? String(args[i]) : m;
    });
  }

  /* The name of the model the record stands for, the chosen variant for the shared FWID. */
  function deviceTitle(d, models, appConfig) {
    if (!d || !d.Model) return '';
    var id = d.Model.ModelID;
    if (id === BASE_VARIANT_MODEL && appConfig && appConfig.ModelSelect) id = appConfig.ModelSelect;
    var found = null;
    (models || []).forEach(function (m) { if (m && m.ModelID === id) found = m; });
    var name = found && found.Name ? found.Name : d.Model.Name;
    return typeof name === 'string' ? name : '';
  }

  /* The percentage of an online peer with a battery level; null otherwise. */
  function percent(peer) {
    if (!peer || !peer.Online) return null;
    var b = Number(peer.Battery);
    if (!isFinite(b)) return null;
    return Math.max(0, Math.min(100, Math.round(b)));
  }

  function batteryText(peer) {
    var p = percent(peer);
    return p === null ? '' : p + '%';
  }

  function batteryTooltip(peer, text) {
    var p = percent(peer);
    if (p === null) return '';
    return format(text(peer.Charge ? 'ux_battery_charging' : 'ux_battery'), p);
  }

  return { deviceTitle: deviceTitle, batteryText: batteryText, batteryTooltip: batteryTooltip, format: format };
});
