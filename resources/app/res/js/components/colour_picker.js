/*
 * The colour picker's library, loaded the first time a page opens the picker rather than with
 * the page: most visits never open it, and its script and styles then cost the page nothing.
 * withColourPicker(win, use) calls use(Pickr) once the library runs (at once when it already
 * does); a load that fails leaves the button as it was, and the next press tries again.
 */
(function (win) {
  'use strict';
  var SCRIPT = 'res/lib/pickr/pickr.min.js';
  var STYLE = 'res/lib/pickr/themes/nano.min.css';
  var waiting = null;

  win.withColourPicker = function (w, use) {
    if (w.Pickr) { use(w.Pickr); return; }
    if (waiting) { waiting.push(use); return; }
    waiting = [use];
    var doc = w.document;
    if (!doc.querySelector('link[href="' + STYLE + '"]')) {
      // Where it stood in the page: the page's own styles come after it and win.
      var style = doc.createElement('link');
      style.rel = 'stylesheet';
      style.href = STYLE;
      var first = doc.querySelector('link[rel="stylesheet"]');
      if (first) first.parentNode.insertBefore(style, first); else doc.head.appendChild(style);
    }
    var script = doc.createElement('script');
    script.src = SCRIPT;
    script.onload = function () {
      var calls = waiting;
      waiting = null;
      if (!w.Pickr) return;
      calls.forEach(function (f) { f(w.Pickr); });
    };
    script.onerror = function () {
      waiting = null;
      script.parentNode.removeChild(script);
    };
    doc.head.appendChild(script);
  };
})(window);
