/*
 * Notices: short messages in the main window's corner that say how an operation ended (a
 * setting that did not reach the device, a key map applied). They are plain elements of the
 * main page, not dialogs of the dialog library, so a notice never closes a dialog that is open
 * (the library shows one pop-up at a time).
 *
 * API: Notices.attach(container, win) -> notices
 *        notices.show(kind, text, action) -> the notice element
 *                                   kind "success", "warning" or "error"; the same text shown
 *                                   again replaces the earlier one; at most MAX at once.
 *                                   action (optional) { label, run }: a button in the notice
 *                                   that closes it and calls run() ("Try again")
 *        notices.remove(element)
 *        notices.clear()
 *      Each notice is <div class="notice notice-<kind>" role="alert|status"> with its text in
 *      .notice-text and a close button; it goes by itself after STAY_MS (a success after
 *      SUCCESS_MS) unless the pointer rests on it.
 */
(function (root, factory) {
  'use strict';
  var api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.Notices = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  var MAX = 4;
  var STAY_MS = 8000;       // what went wrong stays long enough to be read
  var SUCCESS_MS = 3000;    // what went well only needs a glance
  var KINDS = { success: 1, warning: 1, error: 1 };

  function attach(container, win) {
    var doc = container.ownerDocument;

    function remove(n) {
      if (n.timer) win.clearTimeout(n.timer);
      if (n.parentNode) n.parentNode.removeChild(n);
    }
    function arm(n) {
      if (n.timer) win.clearTimeout(n.timer);
      n.timer = win.setTimeout(function () { remove(n); }, n.classList.contains('notice-success') ? SUCCESS_MS : STAY_MS);
    }

    function show(kind, text, action) {
      if (!KINDS[kind]) kind = 'warning';
      text = String(text == null ? '' : text);
      if (!text) return null;
      Array.prototype.slice.call(container.children).forEach(function (old) {
        if (old.getAttribute('data-text') === text) remove(old);
      });
      while (container.children.length >= MAX) remove(container.firstElementChild);
      var n = doc.createElement('div');
      n.className = 'notice notice-' + kind;
      n.setAttribute('role', kind === 'success' ? 'status' : 'alert');
      n.setAttribute('data-text', text);
      var t = doc.createElement('span');
      t.className = 'notice-text';
      t.textContent = text;
      var close = doc.createElement('button');
      close.className = 'notice-close';
      close.type = 'button';
      close.textContent = '\u00d7';
      close.setAttribute('aria-label', '\u00d7');
      close.addEventListener('click', function () { remove(n); });
      n.appendChild(t);
      if (action && typeof action.run === 'function') {
        var act = doc.createElement('button');
        act.className = 'notice-action';
        act.type = 'button';
        act.textContent = String(action.label || '');
        act.addEventListener('click', function () { remove(n); action.run(); });
        n.appendChild(act);
      }
      n.appendChild(close);
      n.addEventListener('mouseenter', function () { if (n.timer) win.clearTimeout(n.timer); n.timer = null; });
      n.addEventListener('mouseleave', function () { arm(n); });
      container.appendChild(n);
      arm(n);
      return n;
    }

    return {
      show: show,
      remove: remove,
      clear: function () { Array.prototype.slice.call(container.children).forEach(remove); }
    };
  }

  return { attach: attach, MAX: MAX, STAY_MS: STAY_MS, SUCCESS_MS: SUCCESS_MS };
});
