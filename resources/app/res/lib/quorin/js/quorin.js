/*
 * ZQVUI: the interface kit shared by every TELVIK page.
 *
 * In a browser it installs its components as jQuery plug-ins ($.fn.device, $.fn.imagebutton,
 * $.fn.ximagebutton, $.fn.header, $.fn.navbar, $.fn.deviceselect, $.multilang, $.colors) and
 * publishes window.ZQVUI. Under node it exports the same object without touching the DOM, so
 * the pure parts (colours, language files, key map layout) can be tested on their own.
 */
(function (root, factory) {
  'use strict';
  var kit = factory();
  if (typeof module === 'object' && module.exports) {
    module.exports = kit;
  } else {
    root.ZQVUI = kit;
    if (root.jQuery) kit.install(root.jQuery);
  }
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  /* ------------------------------------------------------------------ colours */

  function clamp255(v) {
    v = Math.round(Number(v));
    if (!isFinite(v)) return 0;
    return v < 0 ? 0 : v > 255 ? 255 : v;
  }

  function hex2(v) {
    var s = clamp255(v).toString(16);
    return s.length < 2 ? '0' + s : s;
  }

  var colors = {
    /* "#rgb", "#rrggbb" or "0xrrggbb" (any case) → {r, g, b}; anything else → null. */
    toRGB: function (colour) {
      if (typeof colour !== 'string') return null;
      var s = colour.trim();
      var m = /^#([0-9a-f]{3})$/i.exec(s);
      if (m) {
        return {
          r: parseInt(m[1][0] + m[1][0], 16),
          g: parseInt(m[1][1] + m[1][1], 16),
          b: parseInt(m[1][2] + m[1][2], 16)
        };
      }
      m = /^(?:#|0x)([0-9a-f]{6})$/i.exec(s);
      if (m) {
        return {
          r: parseInt(m[1].substr(0, 2), 16),
          g: parseInt(m[1].substr(2, 2), 16),
          b: parseInt(m[1].substr(4, 2), 16)
        };
      }
      return null;
    },
    /* {r, g, b} → "#rrggbb" (lower case). */
    fromRGB: function (rgb) {
      if (!rgb || typeof rgb !== 'object') return null;
      return '#' + hex2(rgb.r) + hex2(rgb.g) + hex2(rgb.b);
    },
    /* Any accepted form, or "rgb(r, g, b)" → "#rrggbb"; null when unreadable. */
    toJS: function (colour) {
      var rgb = colors.toRGB(colour);
      if (!rgb && typeof colour === 'string') {
        var m = /^\s*rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*(?:,\s*[\d.]+\s*)?\)\s*$/i.exec(colour);
        if (m) rgb = { r: +m[1], g: +m[2], b: +m[3] };
      }
      return rgb ? colors.fromRGB(rgb) : null;
    },
    /* Any accepted form → "0xrrggbb"; null when unreadable. */
    to16: function (colour) {
      var js = colors.toJS(colour);
      return js ? '0x' + js.substr(1) : null;
    },
    /* {r, g, b} → {h: 0..360, s: 0..100, b: 0..100}. */
    toHSB: function (rgb) {
      if (!rgb) return null;
      var r = clamp255(rgb.r) / 255, g = clamp255(rgb.g) / 255, b = clamp255(rgb.b) / 255;
      var max = Math.max(r, g, b), min = Math.min(r, g, b), d = max - min, h = 0;
      if (d !== 0) {
        if (max === r) h = ((g - b) / d) % 6;
        else if (max === g) h = (b - r) / d + 2;
        else h = (r - g) / d + 4;
        h *= 60;
        if (h < 0) h += 360;
      }
      return { h: Math.round(h), s: Math.round(max === 0 ? 0 : (d / max) * 100), b: Math.round(max * 100) };
    },
    /* {h, s, b} → {r, g, b}. */
    fromHSB: function (hsb) {
      if (!hsb) return null;
      var h = ((Number(hsb.h) % 360) + 360) % 360, s = Math.max(0, Math.min(100, hsb.s)) / 100,
        v = Math.max(0, Math.min(100, hsb.b)) / 100;
      var c = v * s, x = c * (1 - Math.abs(((h / 60) % 2) - 1)), m = v - c, rgb;
      if (h < 60) rgb = [c, x, 0];
      else if (h < 120) rgb = [x, c, 0];
      else if (h < 180) rgb = [0, c, x];
      else if (h < 240) rgb = [0, x, c];
      else if (h < 300) rgb = [x, 0, c];
      else rgb = [c, 0, x];
      return { r: clamp255((rgb[0] + m) * 255), g: clamp255((rgb[1] + m) * 255), b: clamp255((rgb[2] + m) * 255) };
    }
  };

  /* ------------------------------------------------------------ language files */

  var lang = {
    /*
     * Normalises a language code: lower case, the first "-" becomes "_", everything after
     * the third character upper case ("zh-cn" → "zh_CN"). A code shorter than two characters
     * is replaced by the fallback (the browser's language).
     */
    normalizeCode: function (code, fallback) {
      code = code == null ? '' : String(code);
      if (code.length < 2) code = fallback == null ? '' : String(fallback);
      code = code.toLowerCase().replace('-', '_');
      if (code.length > 3) code = code.substr(0, 3) + code.substr(3).toUpperCase();
      return code;
    },
    /* The files to read, in order: neutral, two-letter, then five-letter when the code has one. */
    files: function (path, name, code) {
      var base = path || '';
      if (base && base.charAt(base.length - 1) !== '/') base += '/';
      var list = [base + name + '.zqvl'];
      if (code.length >= 2) list.push(base + name + '_' + code.substr(0, 2) + '.zqvl');
      if (code.length >= 5) list.push(base + name + '_' + code.substr(0, 5) + '.zqvl');
      return list;
    },
    unescape: function (value) {
      return value.replace(/\\u([0-9a-fA-F]{4})/g, function (_, h) {
        return String.fromCharCode(parseInt(h, 16));
      });
    },
    /*
     * Reads one language file into table (a plain object, later definitions replacing earlier
     * ones). Lines are split at LF and trimmed; empty lines and lines starting with "#" are
     * skipped; the key is the text before the first "=", the value everything after it; a
     * value ending in a backslash continues on the next line.
     */
    parse: function (text, table) {
      table = table || {};
      if (typeof text !== 'string') return table;
      if (text.charCodeAt(0) === 0xfeff) text = text.substr(1);
      var lines = text.split('\n');
      for (var i = 0; i < lines.length; i++) {
        var line = lines[i].trim();
        if (line === '' || line.charAt(0) === '#') continue;
        var eq = line.indexOf('=');
        if (eq < 0) continue;
        var key = line.substr(0, eq).trim();
        var value = line.substr(eq + 1).trim();
        while (value.charAt(value.length - 1) === '\\' && i + 1 < lines.length) {
          value = value.substr(0, value.length - 1) + lines[++i].trim();
        }
        if (value.charAt(value.length - 1) === '\\') value = value.substr(0, value.length - 1);
        if (key === '') continue;
        table[key] = lang.unescape(value);
      }
      return table;
    },
    /* The text of key with {0}, {1}, ... replaced by args; "[key]" when the key is unknown. */
    lookup: function (table, key, args) {
      if (!table || !Object.prototype.hasOwnProperty.call(table, key)) return '[' + key + ']';
      var text = table[key];
      if (args && args.length) {
        text = text.replace(/\{(\d+)\}/g, function (whole, n) {
          n = +n;
          return n < args.length && args[n] != null ? String(args[n]) : whole;
        });
      }
      return text;
    }
  };

  /* ---------------------------------------------------------------- pictures */

  /* Family pictures differ only in the digit before ".png": 1 normal … 5 active. */
  function stateImage(src, state) {
    if (typeof src !== 'string') return src;
    return src.replace(/\d(\.png)(\?.*)?$/i, state + '$1$2');
  }

  /* Key map entries sit on a 1200-unit-wide picture; this places them on one of width px. */
  var KEYMAP_UNITS = 1200;
  function layoutKeymap(keymap, width) {
    var scale = Number(width) / KEYMAP_UNITS;
    return (keymap || []).map(function (entry, index) {
      var p = entry.Position || {};
      return {
        index: index,
        entry: entry,
        left: (Number(p.Left) || 0) * scale,
        top: (Number(p.Top) || 0) * scale,
        width: (Number(p.Width) || 0) * scale,
        height: (Number(p.Height) || 0) * scale
      };
    });
  }

  /* True when boxes a and b ({left, top, width, height}) share any area. */
  function overlaps(a, b) {
    return a.left < b.left + b.width && b.left < a.left + a.width &&
      a.top < b.top + b.height && b.top < a.top + a.height;
  }

  /* The rectangle spanned by two points. */
  function band(x0, y0, x1, y1) {
    return { left: Math.min(x0, x1), top: Math.min(y0, y1), width: Math.abs(x1 - x0), height: Math.abs(y1 - y0) };
  }

  /* LocationCodes of the laid-out keys that the band touches, in key map order. */
  function bandSelect(rect, laidOut) {
    var out = [];
    (laidOut || []).forEach(function (k) {
      if (overlaps(rect, k)) out.push(k.entry.LocationCode);
    });
    return out;
  }

  /* Puts the translations into every element under root carrying zqv-lang / zqv-tooltip-lang. */
  function translate(rootEl, text) {
    if (!rootEl || !rootEl.querySelectorAll) return;
    var els = rootEl.querySelectorAll('[zqv-lang]');
    for (var i = 0; i < els.length; i++) {
      var el = els[i], t = text(el.getAttribute('zqv-lang'));
      var tag = el.tagName.toLowerCase(), type = (el.getAttribute('type') || 'text').toLowerCase();
      if ((tag === 'input' && (type === 'text' || type === 'search' || type === 'number')) || tag === 'textarea') {
        el.setAttribute('placeholder', t);
      } else {
        el.textContent = t;
      }
    }
    els = rootEl.querySelectorAll('[zqv-tooltip-lang]');
    for (i = 0; i < els.length; i++) {
      els[i].setAttribute('title', text(els[i].getAttribute('zqv-tooltip-lang')));
    }
  }

  var kit = {
    colors: colors,
    lang: lang,
    stateImage: stateImage,
    layoutKeymap: layoutKeymap,
    overlaps: overlaps,
    band: band,
    bandSelect: bandSelect,
    translate: translate,
    KEYMAP_UNITS: KEYMAP_UNITS,
    install: function ($) { installPlugins($, kit); }
  };
  return kit;

  /* ================================================================ plug-ins */

  function installPlugins($, kit) {
    $.colors = kit.colors;

    function state(el, name) { return $.data(el, 'zqvui-' + name); }
    function setState(el, name, s) { $.data(el, 'zqvui-' + name, s); }

    /* ----- keyboard activation ----- */

    // Controls drawn from pictures, spans and list items take a tab stop and answer Enter and
    // Space like a button does; natively focusable elements keep their own behaviour.
    function pressable(el, on) {
      var $el = $(el);
      $el.off('keydown.zqvpress');
      if (on === false) {
        $el.attr('tabindex', '-1').attr('aria-disabled', 'true');
        return;
      }
      $el.attr('tabindex', '0').removeAttr('aria-disabled');
      if (!$el.attr('role')) $el.attr('role', 'button');
      $el.on('keydown.zqvpress', function (e) {
        if (e.target !== this || e.repeat) return;
        if (e.key !== 'Enter' && e.key !== ' ' && e.key !== 'Spacebar') return;
        e.preventDefault();
        this.click();
      });
    }
    $.fn.pressable = function (on) {
      return this.each(function () { pressable(this, on); });
    };

    /* ----- image buttons ----- */

    function bindImageButton(img, holder, st) {
      var $img = $(img), $holder = $(holder);
      $holder.off('.zqvib');
      var base = st.src;
      if (st.active) { $img.attr('src', stateImage(base, 5)); return; }
      if (typeof st.options.onClick !== 'function') {
        $img.attr('src', stateImage(base, 4));
        $holder.addClass('zqv-disabled');
        pressable(holder, false);
        return;
      }
      $holder.removeClass('zqv-disabled');
      pressable(holder, true);
      $img.attr('src', stateImage(base, 1));
      $holder.on('mouseenter.zqvib', function () { if (!st.active) $img.attr('src', stateImage(base, 2)); })
        .on('mouseleave.zqvib', function () { if (!st.active) $img.attr('src', stateImage(base, 1)); })
        .on('mousedown.zqvib', function () { if (!st.active) $img.attr('src', stateImage(base, 3)); })
        .on('mouseup.zqvib', function () { if (!st.active) $img.attr('src', stateImage(base, 2)); })
        .on('click.zqvib', function (e) { st.options.onClick.call(holder, e); });
      if (typeof st.options.onDblClick === 'function') {
        $holder.on('dblclick.zqvib', function (e) { st.options.onDblClick.call(holder, e); });
      }
    }

    function imageButton(holder, img, arg, name) {
      var st = state(holder, name);
      if (!st) {
        st = { options: {}, active: false, src: (arg && arg.src) || $(img).attr('src') || '' };
        setState(holder, name, st);
      }
      if (arg === 'active') {
        st.active = true;
        if (name === 'ximagebutton') $(holder).addClass('active');
      } else if (arg === 'inactive') {
        st.active = false;
        if (name === 'ximagebutton') $(holder).removeClass('active');
      } else if (arg && typeof arg === 'object') {
        st.options = $.extend({}, st.options, arg);
        if (arg.src) st.src = arg.src;
      }
      bindImageButton(img, holder, st);
    }

    $.fn.imagebutton = function (arg) {
      return this.each(function () { imageButton(this, this, arg, 'imagebutton'); });
    };

    $.fn.ximagebutton = function (arg) {
      return this.each(function () {
        var img = $(this).find('.ximagebutton-image').get(0);
        if (img) imageButton(this, img, arg, 'ximagebutton');
      });
    };

    /* ----- header ----- */

    $.fn.header = function (options) {
      options = options || {};
      return this.each(function () {
        var $h = $(this).addClass('zqv-header');
        setState(this, 'header', $.extend({}, state(this, 'header'), options));
        var $c = $h.children('.zqv-header-controls');
        if (options.controls) {
          if (!$c.length) $c = $('<div class="zqv-header-controls"></div>').appendTo($h);
          $c.empty();
          // A picture family (minimizeIcon / closeIcon) when the page names one, else a drawn glyph.
          // A language key (minimizeLang / closeLang) makes the tooltip follow the page's language.
          var control = function (cls, title, icon, handler, key) {
            var $b = icon ? $('<img alt="">').addClass('zqv-header-control zqv-header-image ' + cls).attr('src', icon)
              : $('<span></span>').addClass('zqv-header-control ' + cls);
            $b.attr('aria-label', title);
            if (options.tooltips !== false) $b.attr('title', title);
            if (key) $b.attr('zqv-tooltip-lang', key);
            $b.appendTo($c);
            if (icon) $b.imagebutton({ onClick: handler }); else $b.on('click', handler).pressable();
          };
          if (typeof options.onMinimizeClick === 'function') {
            control('zqv-minimize', 'Minimize', options.minimizeIcon, options.onMinimizeClick, options.minimizeLang);
          }
          if (typeof options.onCloseClick === 'function') {
            control('zqv-close', 'Close', options.closeIcon, options.onCloseClick, options.closeLang);
          }
        } else if ($c.length && options.controls === false) {
          $c.remove();
        }
      });
    };

    /* ----- navigation bar ----- */

    function navSelect(ul, st, index) {
      var $items = $(ul).children('li');
      if (index < 0 || index >= $items.length || index === st.active) return false;
      var item = st.items[index];
      if (item.disable) return false;
      var ok = typeof st.onSelect === 'function' ? st.onSelect(index) === true : true;
      if (!ok) return false;
      if (st.active >= 0 && st.active < $items.length) {
        var prev = $items.eq(st.active).removeClass('active');
        var pi = st.items[st.active];
        if (pi && pi.icon) prev.find('img').attr('src', stateImage(pi.icon, 1));
      }
      st.active = index;
      var cur = $items.eq(index).addClass('active');
      if (item.icon) cur.find('img').attr('src', stateImage(item.icon, 5));
      return true;
    }

    $.fn.navbar = function (arg) {
      return this.each(function () {
        var ul = this, st = state(ul, 'navbar');
        if (!st) { st = { items: [], active: -1, onSelect: null }; setState(ul, 'navbar', st); }
        if (typeof arg === 'number') { navSelect(ul, st, arg); return; }
        if (!arg || typeof arg !== 'object') return;
        if (typeof arg.onSelect === 'function') st.onSelect = arg.onSelect;
        if (!arg.items) return;
        st.items = arg.items.slice();
        st.active = -1;
        var $ul = $(ul).addClass('zqv-navbar').empty();
        st.items.forEach(function (item, i) {
          var $li = $('<li class="zqv-navbar-item"></li>').attr('data-index', i);
          if (item.disable) $li.addClass('disabled');
          if (item.compact) $li.addClass('compact');
          if (item.icon) {
            $('<img alt="">').attr('src', stateImage(item.icon, item.disable ? 4 : 1)).appendTo($li);
          }
          var $t = $('<span class="zqv-navbar-title"></span>').text(item.title || '');
          if (item.lang) $t.attr('zqv-lang', item.lang);
          $li.append($t);
          $li.on('mouseenter', function () {
            if (item.icon && !item.disable && st.active !== i) $(this).find('img').attr('src', stateImage(item.icon, 2));
          }).on('mouseleave', function () {
            if (item.icon && !item.disable && st.active !== i) $(this).find('img').attr('src', stateImage(item.icon, 1));
          }).on('click', function () { navSelect(ul, st, i); });
          $li.attr('role', 'tab').pressable(!item.disable);
          $ul.append($li);
        });
      });
    };

    /* ----- device selector ----- */

    function dsRender(el, st) {
      var $el = $(el), n = st.items.length, i = st.index;
      var $img = $el.find('.deviceselect-image');
      if (i < 0 || i >= n) {
        $img.removeAttr('src').removeAttr('title').addClass('empty');
      } else {
        // The item's title (the device's name) is the picture's tooltip.
        $img.attr('src', st.items[i].src).removeClass('empty');
        if (st.items[i].title) $img.attr('title', st.items[i].title).attr('alt', st.items[i].title);
        else $img.removeAttr('title');
      }
      $el.find('.deviceselect-prev').toggleClass('hidden', !(i > 0));
      $el.find('.deviceselect-next').toggleClass('hidden', !(i >= 0 && i < n - 1));
    }

    function dsMove(el, st, delta) {
      var next = st.index + delta;
      if (next < 0 || next >= st.items.length) return;
      st.index = next;
      dsRender(el, st);
      if (typeof st.onSelect === 'function') st.onSelect(st.items[next].deviceID);
    }

    $.fn.deviceselect = function (arg, a1, a2, a3) {
      return this.each(function () {
        var el = this, $el = $(el), st = state(el, 'deviceselect');
        if (!st) {
          st = { items: [], index: -1, onSelect: null };
          setState(el, 'deviceselect', st);
          $el.addClass('zqv-deviceselect');
          if (!$el.find('.deviceselect-image').length) {
            $el.empty().append('<span class="deviceselect-prev hidden"></span>' +
              '<img class="deviceselect-image empty" alt="">' +
              '<span class="deviceselect-next hidden"></span>');
          }
          $el.find('.deviceselect-prev').on('click', function () { dsMove(el, st, -1); }).pressable();
          $el.find('.deviceselect-next').on('click', function () { dsMove(el, st, 1); }).pressable();
          // Arrow picture families, when given, replace the drawn arrows.
          var noop = function () {};
          [['prevIcon', '.deviceselect-prev'], ['nextIcon', '.deviceselect-next']].forEach(function (a) {
            if (arg && typeof arg === 'object' && arg[a[0]]) {
              $el.find(a[1]).addClass('pictured').append($('<img alt="">').attr('src', arg[a[0]]).imagebutton({ onClick: noop }));
            }
          });
        }
        if (arg === 'picture') {
          // ('picture', deviceID, src[, title]): a new picture (and name) for one item, selection unchanged
          st.items.forEach(function (it) {
            if (it.deviceID !== a1) return;
            it.src = a2;
            if (typeof a3 === 'string') it.title = a3;
          });
          dsRender(el, st);
          return;
        }
        if (arg === 'select') {
          // ('select', deviceID): show that item and report it
          for (var j = 0; j < st.items.length; j++) {
            if (st.items[j].deviceID === a1) {
              st.index = j;
              dsRender(el, st);
              if (typeof st.onSelect === 'function') st.onSelect(a1);
            }
          }
          return;
        }
        if (!arg || typeof arg !== 'object') return;
        if (typeof arg.onSelect === 'function') st.onSelect = arg.onSelect;
        if (!arg.items) return;
        var current = st.index >= 0 && st.index < st.items.length ? st.items[st.index].deviceID : null;
        st.items = arg.items.map(function (it) { return { deviceID: it.deviceID, src: it.src, title: it.title || '' }; });
        var keep = -1;
        for (var i = 0; i < st.items.length; i++) if (current !== null && st.items[i].deviceID === current) keep = i;
        if (keep >= 0) {
          st.index = keep;
          dsRender(el, st);
        } else if (st.items.length) {
          st.index = 0;
          dsRender(el, st);
          if (typeof st.onSelect === 'function') st.onSelect(st.items[0].deviceID);
        } else {
          st.index = -1;
          dsRender(el, st);
          if (typeof st.onSelect === 'function') st.onSelect(0);
        }
      });
    };
    /* The device key the selector shows, or 0. */
    $.fn.deviceselectValue = function () {
      var st = this.length ? state(this[0], 'deviceselect') : null;
      return st && st.index >= 0 && st.index < st.items.length ? st.items[st.index].deviceID : 0;
    };

    /* ----- device picture ----- */

    function deviceBuild(el, st) {
      var $el = $(el);
      $el.find('.device-keylight, .device-keystate').remove();
      st.layout = layoutKeymap(st.keymap || [], st.width);
      var $layer = $el.find('.device-overlays');
      if (!$layer.length) $layer = $('<div class="device-overlays"></div>').appendTo($el);
      st.layout.forEach(function (k) {
        var css = { left: k.left + 'px', top: k.top + 'px', width: k.width + 'px', height: k.height + 'px' };
        $('<div class="device-keylight"></div>').attr('data-locationcode', k.entry.LocationCode)
          .attr('data-index', k.index).css(css).appendTo($layer);
        var $ks = $('<div class="device-keystate"></div>').attr('data-logiccode', k.entry.LogicCode)
          .attr('data-index', k.index).css(css).appendTo($layer);
        // Kept on the overlay so a page can unbind one key's click and bind it again.
        $ks.data('zqvui-click', st.clickHandler);
        $ks.on('click.zqvdevice', st.clickHandler)
          .on('mouseenter.zqvdevice', st.enterHandler)
          .on('mouseleave.zqvdevice', st.leaveHandler);
      });
    }

    function deviceBand(el, st) {
      var $el = $(el);
      $el.off('mousedown.zqvband');
      if (typeof st.options.onMultiSelect !== 'function') return;
      $el.on('mousedown.zqvband', function (e) {
        if (e.button !== 0) return;
        var off = $el.offset(), x0 = e.pageX - off.left, y0 = e.pageY - off.top, moved = false;
        var $band = null;
        $(document).on('mousemove.zqvband', function (m) {
          var x1 = m.pageX - off.left, y1 = m.pageY - off.top;
          if (!moved && Math.abs(x1 - x0) < 2 && Math.abs(y1 - y0) < 2) return;
          moved = true;
          var r = band(x0, y0, x1, y1);
          if (!$band) $band = $('<div class="device-band"></div>').appendTo($el);
          $band.css({ left: r.left + 'px', top: r.top + 'px', width: r.width + 'px', height: r.height + 'px' });
        }).on('mouseup.zqvband', function (u) {
          $(document).off('.zqvband');
          if ($band) $band.remove();
          if (!moved) return;
          var codes = bandSelect(band(x0, y0, u.pageX - off.left, u.pageY - off.top), st.layout);
          if (codes.length) st.options.onMultiSelect(codes);
        });
        e.preventDefault();
      });
    }

    $.fn.device = function (options) {
      options = options || {};
      return this.each(function () {
        var el = this, $el = $(el), st = state(el, 'device');
        if (!st) {
          st = { options: {}, keymap: null, layout: [], width: 0 };
          st.clickHandler = function (e) {
            if (typeof st.options.onSingleSelect === 'function') st.options.onSingleSelect.call(this, e);
          };
          st.enterHandler = function (e) {
            if (typeof st.options.onMouseEnter === 'function') st.options.onMouseEnter.call(this, e);
          };
          st.leaveHandler = function (e) {
            if (typeof st.options.onMouseLeave === 'function') st.options.onMouseLeave.call(this, e);
          };
          setState(el, 'device', st);
          $el.addClass('zqv-device');
        }
        st.options = $.extend({}, st.options, options);
        var width = Number(options.width || st.width || $el.attr('data-width') || $el.width() || 0);
        st.width = width;
        $el.css('width', width + 'px');
        if (options.aspectratio) {
          $el.find('.device-panel, .device-keycap').css('margin-top', '-' + options.aspectratio);
          // the overlays need the picture's height even before (or without) the pictures
          var pct = parseFloat(options.aspectratio);
          if (isFinite(pct) && pct > 0) $el.css('height', (width * pct / 100) + 'px');
        }
        if (options.keymap) {
          st.keymap = options.keymap;
          deviceBuild(el, st);
        }
        deviceBand(el, st);
      });
    };

    /* ----- language loader ----- */

    var ml = { table: {}, loaded: false };
    $.multilang = function (arg) {
      if (arg && typeof arg === 'object') {
        var opts = $.extend({ path: 'res/lang/', name: 'zqvui', language: '' }, arg);
        var code = lang.normalizeCode(opts.language, (typeof navigator !== 'undefined' && navigator.language) || 'en');
        var files = lang.files(opts.path, opts.name, code);
        var table = {};
        var next = function (i) {
          if (i >= files.length) {
            ml.table = table;
            ml.loaded = true;
            ml.code = code;
            if (typeof opts.callback === 'function') opts.callback(code);
            return;
          }
          fetch(files[i], { cache: 'no-cache' }).then(function (r) {
            if (!r.ok) throw new Error('HTTP ' + r.status);
            return r.text();
          }).then(function (text) {
            lang.parse(text, table);
          }, function (err) {
            if (typeof console !== 'undefined') console.log('language file ' + files[i] + ' not loaded: ' + err.message);
          }).then(function () { next(i + 1); });
        };
        next(0);
        return code;
      }
      return lang.lookup(ml.table, String(arg), Array.prototype.slice.call(arguments, 1));
    };
    $.multilang.loaded = function () { return ml.loaded; };
    $.multilang.translate = function (rootEl) {
      translate(rootEl, function (k) { return lang.lookup(ml.table, k); });
    };
  }
});
