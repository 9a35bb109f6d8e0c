/*
 * Keyboard page, lighting: the effect list, the ordinary panel (brightness, reversed speed,
 * direction, colour swatches) and the choice of panel and overlays for the effect: ordinary,
 * custom (the custom editor) or music (the music panel). Edits the record's LEDEffect in place.
 */
(function (win) {
  'use strict';
  var panels = win.KeyboardPanels = win.KeyboardPanels || {};

  panels.lighting = function (ctx) {
    var $ = ctx.$, R = ctx.R, doc = ctx.doc;
    var leTable = Array.isArray(ctx.modelConfig.LETable) ? ctx.modelConfig.LETable.map(R.leEntry) : [];
    var brightness = doc.getElementById('le-brightness-slider'), speed = doc.getElementById('le-speed-slider');
    var $list = $('#le-list'), $sw = $('#le-color');

    function entryOf(value) {
      for (var i = 0; i < leTable.length; i++) if (leTable[i].Value === Number(value)) return leTable[i];
      return null;
    }
    function mark($set, $on) {
      $set.removeClass('active').attr('aria-pressed', 'false');
      $on.addClass('active').attr('aria-pressed', 'true');
    }

    /* scroll: 'top' puts the marked item at the top; 'near' only when it lies outside the top 160 pixels. */
    function markEffect(mode, scroll) {
      var $items = $list.children('li');
      var $cur = $items.filter(function () { return Number($(this).attr('data-value')) === Number(mode); });
      mark($items, $cur);
      if (!$cur.length || !scroll) return;
      var list = $list[0], at = $cur[0].offsetTop - list.offsetTop;
      if (scroll === 'top') { list.scrollTop = at; return; }
      var top = at - list.scrollTop;
      if (top < 0 || top > 160) list.scrollTop = at;
    }

    /* The panel, swatches and overlays that go with the record's effect. */
    function showFor(le) {
      var music = R.isMusic(le.BLMode), entry = entryOf(le.BLMode), custom = R.isCustomEffect(entry);
      $('#le-panel').toggle(!music);
      $('#music-panel').toggle(music);
      ctx.panels.music.setActive(music);
      if (music) { ctx.panels.music.show(le); return; }
      // Only the controls the effect uses (its Config bits): brightness, speed, direction, colour.
      var bits = entry ? entry.Config : 0;
      $('#le-brightness').toggle(!!(bits & 0x01));
      $('#le-speed').toggle(!!(bits & 0x02));
      $('#le-direction').toggle(!!(bits & 0x04));
      ctx.setSlider(brightness, R.clamp(le.Brightness, 0, 4));
      ctx.setSlider(speed, R.speedToSlider(le.Speed));
      mark($('#le-direction .le-dir'), $('#le-direction .le-dir[data-value="' + (le.BLDirection ? 1 : 0) + '"]'));
      var full = !!entry && entry.FullColor === 1;
      // A full-colour effect still shows its one (rainbow) swatch: it says which colours it uses.
      $('#le-color-block').toggle(!custom && (full || !!(bits & 0x08)));
      $('#custom-editor').toggle(custom);
      if (custom) { ctx.panels.custom.show(); return; }
      $sw.children().each(function () { $(this).toggle(!full || Number($(this).attr('data-value')) === 7); });
      $sw.toggleClass('full-color', full);
      mark($sw.children(), $sw.children('[data-value="' + (full ? 7 : le.Color) + '"]'));
      ctx.showOverlays('keys');
    }

    function pick(value) {
      var le = ctx.leEffect();
      if (!le || le.BLMode === value) return;
      var entry = entryOf(value);
      le.BLMode = value;
      if (entry && entry.FullColor === 1) le.Color = 7;
      markEffect(value, false);
      showFor(le);
      ctx.sendLE();
    }

    $list.empty();
    leTable.forEach(function (e) {
      var li = ctx.template('le-item-template');
      var $li = $(li).attr('data-value', e.Value).attr('data-name', e.Name).attr('data-fullcolor', e.FullColor);
      var $t = $li.find('.le-name').text(e.Name);
      if (e.Lang) $t.attr('zqv-lang', e.Lang);
      $li.pressable().on('click', function () { pick(e.Value); });
      $list.append($li);
    });
    $list.on('wheel', function (ev) {
      ev.preventDefault();
      var h = $list.children('li').first().outerHeight(true) || 0;
      this.scrollTop += (ev.originalEvent.deltaY > 0 ? 1 : -1) * h;
    });

    ctx.colourSwatches($sw, R.LE_COLORS);
    $sw.on('click', '.le-swatch', function () {
      var le = ctx.leEffect(); if (!le) return;
      var entry = entryOf(le.BLMode);
      if (entry && entry.FullColor === 1) return;
      le.Color = Number($(this).attr('data-value'));
      mark($sw.children(), $(this));
      ctx.sendLE();
    });
    ctx.slider(brightness, null, function (v) {
      var le = ctx.leEffect(); if (!le) return;
      le.Brightness = v; ctx.sendLE();
    });
    ctx.slider(speed, null, function (v) {
      var le = ctx.leEffect(); if (!le) return;
      le.Speed = R.sliderToSpeed(v); ctx.sendLE();
    });
    $('#le-direction .le-dir').pressable().on('click', function () {
      var le = ctx.leEffect(); if (!le) return;
      le.BLDirection = Number($(this).attr('data-value'));
      mark($('#le-direction .le-dir'), $(this));
      ctx.sendLE();
    });

    function follow(le, scroll) {
      if (!le) return;
      markEffect(le.BLMode, scroll);
      showFor(le);
    }
    // The picture must exist before the overlays of the effect are chosen.
    ctx.on('picture', function () { follow(ctx.leEffect(), false); });
    follow(ctx.leEffect(), 'top');
    if (!ctx.leEffect()) $('#le-panel, #music-panel').hide();

    ctx.on('deviceChanged', function (info) {
      // The main page stores the new record after handing the change over: the page edits that copy.
      if (info.LEDEffect) follow(info.LEDEffect, 'near');
    });
    return { entryOf: entryOf };
  };
})(window);
