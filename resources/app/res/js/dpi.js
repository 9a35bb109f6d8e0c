/*
 * The DPI indicator: shows each resolution the back end pushes, asks to be shown, and hides
 * itself ten seconds after the last value.
 */
(function (win) {
  'use strict';
  var HIDE_AFTER_MS = 10000;
  var Dpi = win.DpiWindow = { debug: 0, timer: null };

  Dpi.show = function (value) {
    if (Dpi.debug) win.console.log('DPIWindow', value);
    win.document.getElementById('dpi-value').textContent = String(value);
    win.document.getElementById('dpi-unit').style.display = '';
    win.Quorin.showWindow();
    if (Dpi.timer !== null) win.clearTimeout(Dpi.timer);
    Dpi.timer = win.setTimeout(function () {
      Dpi.timer = null;
      win.Quorin.hideWindow();
    }, HIDE_AFTER_MS);
  };

  win.jQuery(function ($) {
    // Not draggable; the close button only hides (the pending timer hides again, harmlessly).
    // The window loads no language files, so its button has no tooltip to leave in English.
    $('#header').header({ controls: true, closeIcon: 'res/img/header/close_1.png', tooltips: false,
      onCloseClick: function () { win.Quorin.hideWindow(); } });
    win.Quorin.ready(function () {
      if (Dpi.debug) win.Quorin.openDevTools();
      win.Quorin.listen();
      win.Quorin.on('DPIWindow', Dpi.show);
    });
  });
})(window);
