/*
 * The context a device page's panels install into: the selected device, the main page's App
 * and Quorin, translation and reply logging, templates, sliders, hover pop-ups and a small
 * event hub through which panels hear of mode and device changes without knowing each other.
 *
 * API: PageContext.create(win) -> ctx, or null when the page runs outside the main window
 *   ctx.App, ctx.Quorin, ctx.$, ctx.doc, ctx.win   the page's world (Quorin's replies are dropped
 *                                                   once the frame shows another page)
 *   ctx.alive()                                     false once the frame shows another page
 *   ctx.key, ctx.record, ctx.device(), ctx.info()   the selected device (record and its Info)
 *   ctx.lang(key), ctx.log(what)                    translation; a reply callback that logs
 *   ctx.template(id)                                a fresh copy of <template id=...> (first element)
 *   ctx.colourSwatches(container, colours)          one <template id="le-swatch-template"> per colour,
 *                                                   data-value = its index; the eighth is the rainbow
 *   ctx.slider(el, onInput, onChange), ctx.setSlider(el, value)   stepping sliders
 *   ctx.hoverPopup(opener, popup, open, close)      open() on hover or click of the opener; close()
 *                                                   200 ms after the pointer leaves both
 *   ctx.closeLater(close), ctx.cancelHover()        the shared 200 ms timer of the pop-ups
 *   ctx.on(name, fn), ctx.emit(name, ...args)       events between panels
 *   ctx.install(name, panel)                        runs panel(ctx) and keeps what it returns
 *   ctx.panels[name]                                the installed panels' APIs
 * Pure rule (also under node): PageContext.sliderStep(prev, next, step, free).
 */
(function (root, factory) {
  'use strict';
  var api = factory(root);
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.PageContext = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  /* One step at a time unless the thumb is being dragged. */
  function sliderStep(prev, next, step, free) {
    if (free || !isFinite(prev)) return next;
    step = step || 1;
    if (next > prev + step) return prev + step;
    if (next < prev - step) return prev - step;
    return next;
  }

  var HOVER_CLOSE_MS = 200;
  var THUMB_REACH_PX = 8;

  /*
   * The main page's Quorin as one page sees it: a reply that arrives after the page was left
   * (another tab shown in the frame) is dropped instead of reaching code whose document is gone.
   */
  function guardReplies(Quorin, alive) {
    var guarded = Object.create(Quorin);
    Object.keys(Quorin).forEach(function (name) {
      if (typeof Quorin[name] !== 'function') return;
      guarded[name] = function () {
        var args = Array.prototype.map.call(arguments, function (a) {
          return typeof a !== 'function' ? a : function () { if (alive()) return a.apply(this, arguments); };
        });
        return Quorin[name].apply(Quorin, args);
      };
    });
    return guarded;
  }

  function create(win) {
    var $ = win.jQuery, App = win.App, Quorin = win.Quorin;
    if (!App || !Quorin) return null;
    var key = App.deviceID;
    var handlers = {};
    var doc = win.document;
    var alive = function () { return win.document === doc; };
    var ctx = {
      win: win, doc: doc, $: $, App: App, Quorin: guardReplies(Quorin, alive), key: key, alive: alive,
      record: App.devices[key] || {}, panels: {}, hoverTimer: null
    };
    ctx.device = function () { return App.devices[key]; };
    ctx.info = function () { var d = ctx.device(); return d ? d.Info : null; };
    ctx.lang = function (k) { return App.getLanguage(k); };
    ctx.log = function (what) {
      return function (reply) {
        win.console.log(what + (reply === true ? ' succeeded' : ' failed: ' + JSON.stringify(reply)));
      };
    };

    ctx.template = function (id) {
      var t = doc.getElementById(id);
      return t.content.firstElementChild.cloneNode(true);
    };

    /* The layered device picture of a model: each layer is rendered at the width the page
       shows it and at twice that for HiDPI monitors, and the engine loads only the one its
       monitor needs (srcset is set before src, so a 2x monitor never fetches the 1x). */
    ctx.devicePicture = function (model) {
      ['outline', 'panel', 'keycap'].forEach(function (layer) {
        var base = 'device/' + model + '/img/device_' + layer;
        $('#device .device-' + layer).attr('srcset', base + '.png 1x, ' + base + '@2x.png 2x')
          .attr('src', base + '.png');
      });
    };

    ctx.colourSwatches = function (container, colours) {
      colours.forEach(function (c, i) {
        var sw = ctx.template('le-swatch-template');
        $(sw).attr('data-value', i).attr('aria-label', i === 7 ? 'rainbow' : c).css('background', c)
          .toggleClass('rainbow', i === 7).pressable().appendTo(container);
      });
    };

    ctx.on = function (name, fn) { (handlers[name] = handlers[name] || []).push(fn); };
    ctx.emit = function (name) {
      var args = Array.prototype.slice.call(arguments, 1);
      (handlers[name] || []).forEach(function (fn) { fn.apply(null, args); });
    };
    ctx.install = function (name, panel) {
      ctx.panels[name] = panel(ctx) || {};
      return ctx.panels[name];
    };

    /* Sliders: a press on the thumb drags freely; a click on the track or an arrow key moves one step. */
    ctx.slider = function (el, onInput, onChange) {
      var $el = $(el);
      $el.data('prev', Number(el.value));
      var free = false;
      $el.on('pointerdown mousedown', function (e) {
        var min = Number(el.min || 0), max = Number(el.max || 100), v = Number(el.value);
        var rect = el.getBoundingClientRect(), thumb = 16;
        var x = rect.left + thumb / 2 + (max > min ? (v - min) / (max - min) : 0) * (rect.width - thumb);
        free = Math.abs(e.clientX - x) <= THUMB_REACH_PX;
      }).on('pointerup mouseup', function () {
        win.setTimeout(function () { free = false; }, 0);
      }).on('input', function () {
        var v = sliderStep(Number($el.data('prev')), Number(el.value), Number(el.step || 1), free);
        el.value = v;
        $el.data('prev', v);
        if (onInput) onInput(v);
      }).on('change', function () {
        if (onChange) onChange(Number(el.value));
      });
    };
    ctx.setSlider = function (el, v) {
      el.value = v;
      $(el).data('prev', Number(el.value));
    };

    /* Pop-ups share one timer: leaving an opener or a pop-up closes it unless the pointer enters it again. */
    ctx.cancelHover = function () {
      if (ctx.hoverTimer) { win.clearTimeout(ctx.hoverTimer); ctx.hoverTimer = null; }
    };
    ctx.closeLater = function (close) {
      ctx.cancelHover();
      ctx.hoverTimer = win.setTimeout(function () { ctx.hoverTimer = null; close(); }, HOVER_CLOSE_MS);
    };
    ctx.hoverPopup = function (opener, popup, open, close) {
      var $op = $(opener), $pp = $(popup);
      var show = function () {
        ctx.cancelHover();
        open();
      };
      $op.on('mouseenter', show).on('click', show).on('mouseleave', function () { ctx.closeLater(close); });
      $pp.on('mouseenter', ctx.cancelHover).on('mouseleave', function () { ctx.closeLater(close); });
    };
    return ctx;
  }

  return { create: create, sliderStep: sliderStep, HOVER_CLOSE_MS: HOVER_CLOSE_MS };
});
