/*
 * Lighting rules both device pages share: the effect table's entries, the eight colour
 * swatches (7 = rainbow), the reversed speed slider, and two small helpers.
 *
 * API: LightingRules.LE_COLORS            the swatch backgrounds, index = the Color value
 *      LightingRules.leEntry(e)           an LETable entry with its defaults filled in
 *      LightingRules.speedToSlider(speed), sliderToSpeed(slider)   Speed = 4 - slider
 *      LightingRules.clamp(v, lo, hi), LightingRules.copy(v)
 */
(function (root, factory) {
  'use strict';
  var api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.LightingRules = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  function clamp(v, lo, hi) {
    v = Number(v);
    if (!isFinite(v)) v = lo;
    return v < lo ? lo : v > hi ? hi : v;
  }
  function copy(v) { return v == null ? v : JSON.parse(JSON.stringify(v)); }

  function speedToSlider(speed) { return clamp(4 - clamp(speed, 0, 4), 0, 4); }
  function sliderToSpeed(v) { return 4 - clamp(v, 0, 4); }

  function leEntry(e) {
    return { Name: e.Name || '', Lang: e.Lang || '', Value: Number(e.Value),
      Config: e.Config == null ? 255 : Number(e.Config), FullColor: e.FullColor == null ? 0 : Number(e.FullColor) };
  }
  var LE_COLORS = ['#aa0000', '#00ff00', '#0055ff', '#ff55ff', '#ffff00', '#00ffff', '#ffffff',
    'linear-gradient(90deg, #ff0000, #ffff00, #00ff00, #00ffff, #0055ff, #ff55ff)'];

  return { LE_COLORS: LE_COLORS, leEntry: leEntry, speedToSlider: speedToSlider, sliderToSpeed: sliderToSpeed,
    clamp: clamp, copy: copy };
});
