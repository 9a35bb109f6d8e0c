/*
 * The walk of a page's controls that the layout tests make in every engine (Chromium through
 * Playwright, WebKitGTK through the web view probe): run in the main page, it brings each
 * button, tab, field, list and list entry of the main page and of its content frame into view
 * the way a user would (scrolling the panel that holds it) and reports those that stay
 * outside the window or under another element, the documents that must be scrolled
 * sideways, the lists too short to use and the panels that hide entries without a scroll bar.
 *
 * One expression: a function returning a plain record; given a selector, it walks only the
 * controls inside what it selects (an open pop-up covers the page under it by design).
 */
(function walkControls(scope) {
  'use strict';
  var CONTROLS = 'button, select, input:not([type=hidden]), textarea, li, [tabindex="0"], .choice, .pbtn, ' +
    '.zqv-header-control, .ximagebutton, .deviceselect-prev, .deviceselect-next, .icon-reset, .le-swatch, .dpi-value';
  // Lists whose height the user works in, and the least they must show (pixels of the page).
  var LISTS = { 'key-list': 90, 'le-list': 90, 'macro-list': 50, 'mm-categories': 60, 'mm-macros': 60, 'mm-steps': 60 };
  var view = { width: window.innerWidth, height: window.innerHeight };
  var out = { view: view, controls: 0, outside: [], covered: [], sideways: [], short: [], hidden: [] };
  var frame = document.getElementById('content-frame');

  function name(el) {
    var s = el.tagName.toLowerCase();
    if (el.id) s += '#' + el.id;
    else if (el.className && typeof el.className === 'string') s += '.' + el.className.trim().split(/\s+/).join('.');
    var t = (el.textContent || el.value || '').trim().replace(/\s+/g, ' ').slice(0, 24);
    return t ? s + ' "' + t + '"' : s;
  }
  function shown(el, win) {
    if (!el.getClientRects().length) return false;
    for (var e = el; e && e.nodeType === 1; e = e.parentElement) {
      var cs = win.getComputedStyle(e);
      if (cs.visibility === 'hidden' || cs.display === 'none' || Number(cs.opacity) === 0) return false;
    }
    return true;
  }
  // An offset that turns a box in the frame's document into one in the main page.
  function origin(doc) {
    if (doc === document) return { x: 0, y: 0 };
    var r = frame.getBoundingClientRect();
    return { x: r.left + frame.clientLeft, y: r.top + frame.clientTop };
  }
  function walk(doc, win) {
    var o = origin(doc);
    var root = doc.scrollingElement || doc.documentElement;
    if (root.scrollWidth > root.clientWidth + 1) out.sideways.push(doc === document ? 'main page' : 'content page');
    // A page or panel that scrolls sideways hides what lies to its right.
    Array.prototype.forEach.call(doc.querySelectorAll('body *'), function (el) {
      if (el.scrollWidth <= el.clientWidth + 1 || !shown(el, win)) return;
      if (/(auto|scroll)/.test(win.getComputedStyle(el).overflowX)) out.sideways.push(name(el).slice(0, 40));
    });
    Object.keys(LISTS).forEach(function (id) {
      var el = doc.getElementById(id) || doc.querySelector('.' + id);
      if (!el || !shown(el, win)) return;
      var h = el.getBoundingClientRect().height;
      if (h < LISTS[id]) out.short.push(id + ' ' + Math.round(h) + 'px');
      var cs = win.getComputedStyle(el);
      if (el.scrollHeight > el.clientHeight + 1 && !/(auto|scroll)/.test(cs.overflowY)) out.hidden.push(id);
    });
    var list = Array.prototype.filter.call(doc.querySelectorAll(CONTROLS), function (el) {
      return shown(el, win) && (!scope || el.closest(scope));
    });
    list.forEach(function (el) {
      out.controls++;
      el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      var r = el.getBoundingClientRect();
      var box = { left: r.left + o.x, top: r.top + o.y, right: r.right + o.x, bottom: r.bottom + o.y };
      var limit = doc === document ? view : (function () {
        var f = frame.getBoundingClientRect();
        return { width: Math.min(view.width, f.right), height: Math.min(view.height, f.bottom) };
      })();
      if (box.left < -1 || box.top < -1 || box.right > limit.width + 1 || box.bottom > limit.height + 1) {
        out.outside.push(name(el) + ' at ' + [box.left, box.top, box.right, box.bottom].map(Math.round).join(','));
        return;
      }
      // The middle of the control must be the control (or what it holds), not a panel over it.
      var x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
      var hit = doc.elementFromPoint(x, y);
      if (hit && hit !== el && !el.contains(hit) && !(el.tagName === 'SELECT' && hit.tagName === 'OPTION'))
        out.covered.push(name(el) + ' under ' + name(hit));
    });
  }
  walk(document, window);
  var inner = null;
  try { inner = frame && frame.contentDocument; } catch (e) { inner = null; }
  if (inner) walk(inner, frame.contentWindow);
  return out;
})
