/*
 * Shared start of every page shown in the main window's content frame: it borrows App,
 * AppRules and Quorin from the main page, keeps the browser's back navigation from leaving the page,
 * closes what is open, else the window to the tray, on Escape (unless the page is capturing a key), and translates itself once loaded.
 */
(function (win) {
  'use strict';
  var host = null;
  try { host = win.parent !== win ? win.parent : null; } catch (e) { host = null; }
  win.App = host && host.App ? host.App : null;
  win.Quorin = host && host.Quorin ? host.Quorin : null;
  win.AppRules = host && host.AppRules ? host.AppRules : null;

  try {
    win.history.pushState(null, '', win.location.href);
    win.addEventListener('popstate', function () { win.history.pushState(null, '', win.location.href); });
  } catch (e) { /* history not available */ }

  // Escape closes this page's open pop-up first (or leaves a dialog of the main page to
  // itself); with nothing open, the window.
  if (win.AppRules && win.AppRules.bindEscape) {
    win.AppRules.bindEscape(win, function () { if (win.Quorin) win.Quorin.closeApp(); },
      function () { return [host && host.document, win.document]; });
  }

  /* Runs start() when the document is ready, then translates the page. */
  win.subpage = function (start) {
    var run = function () {
      if (typeof start === 'function') start(win.App, win.Quorin);
      if (win.App && win.App.multilang) win.App.setLanguage();
    };
    if (win.document.readyState === 'loading') win.document.addEventListener('DOMContentLoaded', run);
    else run();
  };
})(window);
