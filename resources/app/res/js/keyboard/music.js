/*
 * Keyboard page, music lighting: the gain and smoothing sliders (at their defaults on every
 * load: the keyboard does not keep them), the colour swatches, and the live preview of the
 * frames the program streams ("MusicLEUpdate") on the LED overlays.
 */
(function (win) {
  'use strict';
  var panels = win.KeyboardPanels = win.KeyboardPanels || {};

  panels.music = function (ctx) {
    var $ = ctx.$, R = ctx.R, doc = ctx.doc;
    var gain = doc.getElementById('gain-slider'), smooth = doc.getElementById('smooth-slider');
    var $sw = $('#music-color');

    gain.min = R.GAIN.min; gain.max = R.GAIN.max;
    smooth.min = R.SMOOTH.min; smooth.max = R.SMOOTH.max;
    ctx.setSlider(gain, R.GAIN.initial);
    ctx.setSlider(smooth, R.SMOOTH.initial);
    function showValues() {
      $('#gain-value').text(R.gainText(gain.value));
      $('#smooth-value').text(String(smooth.value));
    }
    showValues();
    ctx.slider(gain, showValues, function () { showValues(); ctx.sendLE(); });
    ctx.slider(smooth, showValues, function () { showValues(); ctx.sendLE(); });

    function mark(colour) {
      $sw.children().removeClass('active').attr('aria-pressed', 'false');
      $sw.children('[data-value="' + colour + '"]').addClass('active').attr('aria-pressed', 'true');
    }
    ctx.colourSwatches($sw, R.LE_COLORS);
    $sw.on('click', '.le-swatch', function () {
      var le = ctx.leEffect(); if (!le) return;
      le.Color = Number($(this).attr('data-value'));
      mark(le.Color);
      ctx.sendLE();
    });

    function clearPreview() { $('#device .device-keylight').css('background-color', 'transparent'); }

    /* A frame for the selected keyboard while its effect is a music one: only the listed LEDs lit. */
    ctx.Quorin.on('MusicLEUpdate', function (device, leds) {
      var le = ctx.leEffect();
      if (device !== ctx.key || !Array.isArray(leds) || !le || !(Number(le.BLMode) > 100)) return;
      ctx.showOverlays('leds');
      clearPreview();
      leds.forEach(function (e) {
        var fill = e ? R.previewFill(e.Value) : null;
        if (fill) $('#device .device-keylight[data-locationcode="' + Number(e.Index) + '"]').css('background-color', fill);
      });
    });

    return {
      addSettings: function (le) { R.withMusicSettings(le, Number(gain.value), Number(smooth.value)); },
      show: function (le) {
        mark(le.Color);
        ctx.showOverlays('leds');
      },
      /* Entering (true) or leaving (false) the music effects: the preview's fills go with it. */
      setActive: function (music) {
        $('#device').toggleClass('music', !!music);
        if (!music) clearPreview();
      },
      values: function () { return { gain: Number(gain.value), smooth: Number(smooth.value) }; }
    };
  };
})(window);
