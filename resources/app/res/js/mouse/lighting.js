/*
 * Mouse page, lighting column: the effect list and the brightness, speed, direction and colour
 * controls shown by the effect's Config bits. Edits the record's LEDEffect in place and sends it.
 */
(function (win) {
  'use strict';
  var panels = win.MousePanels = win.MousePanels || {};

  panels.lighting = function (ctx) {
    var $ = ctx.$, R = ctx.R, doc = ctx.doc;
    var leTable = Array.isArray(ctx.modelConfig.LETable) ? ctx.modelConfig.LETable.map(R.leEntry) : [];
    var brightness = doc.getElementById('le-brightness-slider'), speed = doc.getElementById('le-speed-slider');

    function leEffect() { var i = ctx.info(); return i && i.LEDEffect ? i.LEDEffect : null; }
    function sendLE() {
      var le = leEffect();
      if (le) ctx.Quorin.setLE(ctx.key, le, ctx.sent('notice_failed_lighting', function () { ctx.readBackDevice(); }));
    }
    function entryOf(value) {
      for (var i = 0; i < leTable.length; i++) if (leTable[i].Value === value) return leTable[i];
      return null;
    }
    function showControls(entry) {
      var bits = entry ? entry.Config : 0;
      $('#le-brightness').toggle(!!(bits & 0x01));
      $('#le-speed').toggle(!!(bits & 0x02));
      $('#le-direction').toggle(!!(bits & 0x04));
      $('#le-color-block').toggle(!!(bits & 0x08));
      var full = entry && entry.FullColor === 1;
      $('#le-color .le-swatch').each(function () {
        $(this).toggle(!full || Number($(this).attr('data-value')) === 7);
      });
      $('#le-color').toggleClass('full-color', !!full);
    }
    function mark($set, $on) {
      $set.removeClass('active').attr('aria-pressed', 'false');
      $on.addClass('active').attr('aria-pressed', 'true');
    }
    /* scroll: 'top' puts the marked item at the top; 'near' only when it lies outside the top 160 pixels. */
    function setControls(le, scroll) {
      if (!le) return;
      var $items = $('#le-list li');
      var $cur = $items.filter(function () { return Number($(this).attr('data-value')) === le.BLMode; });
      mark($items, $cur);
      if ($cur.length && scroll) {
        var list = doc.getElementById('le-list');
        if (scroll === 'top') {
          list.scrollTop = $cur[0].offsetTop - list.offsetTop;
        } else {
          var top = $cur[0].offsetTop - list.offsetTop - list.scrollTop;
          if (top < 0 || top > 160) list.scrollTop = $cur[0].offsetTop - list.offsetTop;
        }
      }
      ctx.setSlider(brightness, R.clamp(le.Brightness, 0, 4));
      ctx.setSlider(speed, R.speedToSlider(le.Speed));
      mark($('#le-direction .le-dir'), $('#le-direction .le-dir[data-value="' + (le.BLDirection ? 1 : 0) + '"]'));
      var entry = entryOf(le.BLMode);
      var colour = entry && entry.FullColor === 1 ? 7 : le.Color;
      mark($('#le-color .le-swatch'), $('#le-color .le-swatch[data-value="' + colour + '"]'));
      showControls(entry);
    }
    function pickEffect(value) {
      var le = leEffect();
      if (!le) return;
      var entry = entryOf(value);
      le.BLMode = value;
      if (entry && entry.FullColor === 1) le.Color = 7;
      setControls(le, false);
      sendLE();
    }
    /* After a device reset some models are put on effect 1, as if it had been clicked. */
    function applyResetRule() {
      var le = leEffect();
      if (ctx.App.reset && le && le.BLMode !== 1 && R.resetsLighting(ctx.modelID, ctx.App.models)) pickEffect(1);
    }

    var $list = $('#le-list').empty();
    leTable.forEach(function (e) {
      var li = ctx.template('le-item-template');
      var $li = $(li).attr('data-value', e.Value).attr('data-config', e.Config).attr('data-fullcolor', e.FullColor);
      var $t = $li.find('.le-name').text(e.Name);
      if (e.Lang) $t.attr('zqv-lang', e.Lang);
      $li.pressable().on('click', function () {
        var le = leEffect();
        if (le && le.BLMode !== e.Value) pickEffect(e.Value);
      });
      $list.append($li);
    });
    $list.on('wheel', function (ev) {
      ev.preventDefault();
      var h = $list.children('li').first().outerHeight(true) || 0;
      this.scrollTop += (ev.originalEvent.deltaY > 0 ? 1 : -1) * h;
    });
    ctx.slider(brightness, null, function (v) {
      var le = leEffect(); if (!le) return;
      le.Brightness = v; sendLE();
    });
    ctx.slider(speed, null, function (v) {
      var le = leEffect(); if (!le) return;
      le.Speed = R.sliderToSpeed(v); sendLE();
    });
    $('#le-direction .le-dir').pressable().on('click', function () {
      var le = leEffect(); if (!le) return;
      le.BLDirection = Number($(this).attr('data-value'));
      mark($('#le-direction .le-dir'), $(this));
      sendLE();
    });
    var $sw = $('#le-color').empty();
    ctx.colourSwatches($sw, R.LE_COLORS);
    $sw.on('click', '.le-swatch', function () {
      var le = leEffect(); if (!le) return;
      var entry = entryOf(le.BLMode);
      if (entry && entry.FullColor === 1) return;
      le.Color = Number($(this).attr('data-value'));
      mark($sw.children(), $(this));
      sendLE();
    });
    setControls(leEffect(), 'top');
    if (!leEffect()) showControls(null);

    ctx.on('deviceChanged', function (info) {
      if (info.LEDEffect) setControls(info.LEDEffect, 'near');
      // The main page stores the new state after the change is handed over; the rule acts on it then.
      ctx.win.setTimeout(applyResetRule, 0);
    });
    return { applyResetRule: applyResetRule };
  };
})(window);
