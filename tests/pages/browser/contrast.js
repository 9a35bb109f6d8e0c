/*
 * The contrast of the texts a user reads on the form controls, as the engine computed their
 * styles (the same walk in Chromium and in WebKitGTK): the entries of every drop-down list,
 * the labels beside the sliders and the buttons and choices, each against the ground it lies
 * on (its own background, else the nearest opaque one of its ancestors, else the page's).
 *
 * One expression: a function of a document returning a list of
 * { kind, what, fg, bg, ratio } records, ratio as in the WCAG (1 to 21).
 */
(function contrastOf(doc) {
  'use strict';
  var win = doc.defaultView;
  function rgba(text) {
    var m = /rgba?\(([\d.]+)[, ]+([\d.]+)[, ]+([\d.]+)(?:[, /]+([\d.]+))?\)/.exec(text || '');
    return m ? [Number(m[1]), Number(m[2]), Number(m[3]), m[4] === undefined ? 1 : Number(m[4])] : null;
  }
  function luminance(c) {
    var l = c.slice(0, 3).map(function (v) {
      v /= 255;
      return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
    });
    return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
  }
  function over(top, under) {
    var a = top[3];
    return [0, 1, 2].map(function (i) { return top[i] * a + under[i] * (1 - a); }).concat(1);
  }
  function ground(el) {
    var layers = [];
    for (var e = el; e && e.nodeType === 1; e = e.parentElement) {
      var c = rgba(win.getComputedStyle(e).backgroundColor);
      if (c && c[3] > 0) {
        layers.push(c);
        if (c[3] >= 1) break;
      }
    }
    var base = [10, 10, 10, 1];  // the pages' ground, #0A0A0A
    if (layers.length && layers[layers.length - 1][3] >= 1) base = layers.pop();
    while (layers.length) base = over(layers.pop(), base);
    return base;
  }
  function hex(c) {
    return '#' + c.slice(0, 3).map(function (v) { return ('0' + Math.round(v).toString(16)).slice(-2); }).join('');
  }
  var out = [];
  function check(kind, el, text) {
    text = (text || '').trim();
    if (!text) return;
    var bg = ground(el.tagName === 'OPTION' ? el : el);
    var fgc = rgba(win.getComputedStyle(el).color);
    if (!fgc) { out.push({ kind: kind, what: text, fg: win.getComputedStyle(el).color, bg: hex(bg), ratio: 0 }); return; }
    var fg = over(fgc, bg);
    var a = luminance(fg), b = luminance(bg);
    var ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
    out.push({ kind: kind, what: text.slice(0, 30), fg: hex(fg), bg: hex(bg), ratio: Math.round(ratio * 100) / 100 });
  }
  Array.prototype.forEach.call(doc.querySelectorAll('select option'), function (o) {
    if (!o.disabled) check('option', o, o.textContent);
  });
  Array.prototype.forEach.call(doc.querySelectorAll('.le-slider-row > span, .dpi-min, .dpi-max, .slider-value, .le-label'),
    function (el) { check('slider label', el, el.textContent); });
  Array.prototype.forEach.call(doc.querySelectorAll('button, .zqv-button, .choice'), function (el) {
    if (el.getClientRects().length) check('button', el, el.textContent);
  });
  return out;
})
