/*
 * Mouse page, DPI tab: the eight stage rows with their sliders and colours, the level count,
 * the stage of the current mode, the snipe resolutions, the DPI window switch and "Reselect
 * Model". Stage colours and snipe values go out only after the mouse's configuration was read.
 */
(function (win) {
  'use strict';
  var panels = win.MousePanels = win.MousePanels || {};

  panels.dpi = function (ctx) {
    var $ = ctx.$, R = ctx.R, MC = ctx.config, Quorin = ctx.Quorin, App = ctx.App;
    var sensor = ctx.sensor;
    var dpiRows = [];          // slider position (sensor index) of each of the eight rows
    var dpiColors = [];        // colour of each row
    var levelCount = 6;        // rows shown before the mouse answers
    // What the mouse is known to hold (read from it, or a write it accepted): a refused write
    // puts the rows back to it before they are read again.
    var held = null, heldConfig = null;
    // A read that brought nothing back: the rows (or the colours and snipe resolutions) are
    // shown as not read and take no input until a read succeeds.
    var dpiUnread = false, configUnread = false;
    var paletteRow = -1, pickr = null;

    function markStage(stage) {
      $('#dpi-rows .dpi-row').removeClass('current').eq(Number(stage)).addClass('current');
      $('#dpi-rows .dpi-value').attr('aria-pressed', 'false').eq(Number(stage)).attr('aria-pressed', 'true');
    }
    function showRows() {
      $('#dpi-rows .dpi-row').each(function (i) { $(this).toggle(i < levelCount); });
      $('#dpi-levels').val(String(levelCount));
    }
    function renderRow(i) {
      var $row = $('#dpi-rows .dpi-row').eq(i);
      if (sensor && dpiRows[i] != null) {
        ctx.setSlider($row.find('input[type=range]')[0], dpiRows[i]);
        $row.find('.dpi-value').text(sensor[dpiRows[i]].DPI);
      }
      if (dpiColors[i]) $row.find('.dpi-color').css('background', dpiColors[i]);
    }
    function holdRows() { held = { rows: dpiRows.slice(), count: levelCount }; }
    function showHeld() {
      if (held) { dpiRows = held.rows.slice(); levelCount = held.count; }
      for (var j = 0; j < 8; j++) renderRow(j);
      showRows();
    }
    function sendDPI() {
      var i = ctx.info();
      if (!sensor || !i || !i.DPILevels || dpiUnread) return;
      var sent = { rows: dpiRows.slice(), count: levelCount };
      var refused = ctx.sent('notice_failed_dpi', function () {
        showHeld();
        readDPI();
        ctx.readBackDevice();
      });
      Quorin.setDPI(ctx.key, ctx.mode, { DPIs: R.dpiPayload(sensor, dpiRows, levelCount), DPILevels: i.DPILevels },
        function (reply) {
          if (reply === true) held = sent;
          refused(reply);
        });
    }
    function sendConfig() {
      if (!MC.configData || !sensor || configUnread) return;
      var before = heldConfig;
      // A snipe resolution none of the sensor's stages match is shown blank and sent as the mouse holds it.
      var chosen = function (id) { var v = $(id).val(); return v == null || v === '' ? -1 : Number(v); };
      var cfg = R.configPayload(MC.configData, sensor, chosen('#snipe-plus'), chosen('#snipe-sub'), dpiColors);
      MC.configData = cfg;
      Quorin.setConfigData(ctx.key, cfg, function (reply) {
        if (reply === true) heldConfig = cfg;
        ctx.sent('notice_failed_dpi_config', function () {
          if (before) showConfig(before);
          readConfig();
        })(reply);
      });
    }
    function showDPIUnread(on) {
      dpiUnread = on;
      ctx.unread('#dpi-rows', on, 'notice_unread_dpi');
      ctx.unread('#dpi-levels', on, 'notice_unread_dpi');
      $('#dpi-reset').toggleClass('unread', on);
      if (!on) return;
      $('#dpi-rows .dpi-value').text('\u2014');
      $('#dpi-rows .dpi-row').removeClass('current');
      $('#dpi-levels').prop('selectedIndex', -1);
    }
    function readDPI() {
      if (!sensor) return;
      Quorin.getDPI(ctx.key, function (list, name) {
        if (!ctx.got('notice_unread_dpi', list, name, Array.isArray, readDPI)) { showDPIUnread(true); return; }
        if (dpiUnread) showDPIUnread(false);
        var parsed = R.parseDPIReply(list, sensor);
        parsed.rows.forEach(function (r, i) { if (r != null) dpiRows[i] = r; });
        levelCount = parsed.count;
        holdRows();
        for (var j = 0; j < 8; j++) renderRow(j);
        showRows();
        var i = ctx.info();
        if (i && i.DPILevels) markStage(i.DPILevels[ctx.mode]);
      });
    }
    function showConfig(cfg) {
      MC.configData = cfg;
      (cfg.DPILEDs || []).forEach(function (l) {
        var idx = Number(l.Index);
        if (idx >= 0 && idx < 8) { dpiColors[idx] = l.Value; renderRow(idx); }
      });
      if (sensor) {
        var p = R.sensorIndexOf(sensor, cfg.SnipeDPIPlus && cfg.SnipeDPIPlus.Value);
        var s = R.sensorIndexOf(sensor, cfg.SnipeDPISub && cfg.SnipeDPISub.Value);
        // One the sensor has no stage for is left blank rather than shown as another.
        $('#snipe-plus').prop('selectedIndex', p);
        $('#snipe-sub').prop('selectedIndex', s);
      }
    }
    function showConfigUnread(on) {
      configUnread = on;
      $('#dpi-rows').toggleClass('colours-unread', on);
      $('#dpi-rows .dpi-color').each(function () {
        if (on) $(this).attr('title', ctx.lang('notice_unread_dpi_config')); else $(this).removeAttr('title');
      });
      ctx.unread('.snipe-row', on, 'notice_unread_dpi_config');
      if (on) { closePalette(); $('#snipe-plus, #snipe-sub').prop('selectedIndex', -1); }
    }
    function readConfig() {
      Quorin.getConfigData(ctx.key, function (cfg, name) {
        var valid = function (c) { return !!c && typeof c === 'object'; };
        if (!ctx.got('notice_unread_dpi_config', cfg, name, valid, readConfig)) { showConfigUnread(true); return; }
        if (configUnread) showConfigUnread(false);
        heldConfig = cfg;
        showConfig(cfg);
      });
    }

    /* ----- stage colours ----- */

    var $pal = $('#dpi-palette');
    function openPalette(row, swatch) {
      if (configUnread) return;
      paletteRow = row;
      var pos = $(swatch).position();
      $pal.css({ top: pos.top + $(swatch).outerHeight() + 4 + 'px', left: pos.left + 'px' }).addClass('open');
    }
    function closePalette() { $pal.removeClass('open'); }
    function setRowColour(row, colour) {
      var c = $.colors.toJS(colour);
      if (!c || row < 0 || c === $.colors.toJS(dpiColors[row])) return;
      dpiColors[row] = c;
      renderRow(row);
      sendConfig();
    }
    R.DPI_PALETTE.forEach(function (c) {
      var sw = ctx.template('pal-swatch-template');
      $(sw).attr('data-color', c).attr('aria-label', c).css('background', c).pressable()
        .appendTo($pal.find('.pal-swatches'));
    });
    $pal.on('mouseenter', ctx.cancelHover).on('mouseleave', function () {
      if (pickr && pickr.isOpen()) return;
      closePalette();
    });
    $pal.on('focusout', function (e) {
      // Tabbing on past the palette closes it.
      var to = e.relatedTarget;
      if (to && !$pal[0].contains(to) && !(pickr && pickr.isOpen())) closePalette();
    });
    $pal.on('click', '.pal-swatch', function () {
      var row = paletteRow;
      setRowColour(row, $(this).attr('data-color'));
      closePalette();
      // A keyboard user goes back to the swatch that opened the palette.
      if (this === ctx.doc.activeElement) $('#dpi-rows .dpi-color').eq(row).trigger('focus');
    });
    $('#dpi-more-color').pressable().on('click', function () {
      win.withColourPicker(win, openPicker);
    });
    function openPicker(Pickr) {
      if (!pickr) {
        pickr = Pickr.create({ el: '#pickr-anchor', theme: 'nano', useAsButton: true,
          default: dpiColors[paletteRow] || '#ff4b00',
          components: { preview: true, hue: true, interaction: { hex: true, input: true, save: true } },
          i18n: { 'btn:save': ctx.lang('ux_picker_save'), 'aria:btn:save': ctx.lang('ux_picker_save') } });
        pickr.on('save', function (c) {
          if (c) setRowColour(paletteRow, c.toHEXA().toString(0).substr(0, 7));
          pickr.hide();
          closePalette();
        });
      }
      pickr.setColor(dpiColors[paletteRow] || '#ff4b00', true);
      pickr.show();
    }

    /* ----- rows ----- */

    var $rows = $('#dpi-rows').empty();
    var n = sensor ? sensor.length : 1;
    var dpis = sensor ? sensor.map(function (d) { return Number(d.DPI); }) : [];
    var lowest = sensor ? Math.min.apply(null, dpis) : '', highest = sensor ? Math.max.apply(null, dpis) : '';
    for (var i = 0; i < 8; i++) {
      dpiRows[i] = sensor ? Math.min(i, n - 1) : 0;
      var row = ctx.template('dpi-row-template');
      var $row = $(row).attr('data-row', i);
      $row.find('.dpi-value').text(sensor ? sensor[dpiRows[i]].DPI : '');
      $row.find('.dpi-min').text(lowest);
      $row.find('.dpi-max').text(highest);
      $row.find('input').attr('max', n - 1).val(dpiRows[i]).prop('disabled', !sensor);
      $rows.append(row);
    }
    $rows.find('.dpi-row').each(function (r) {
      var $row = $(this);
      ctx.slider($row.find('input')[0], function (v) {
        dpiRows[r] = v;
        if (sensor) $row.find('.dpi-value').text(sensor[v].DPI);
      }, function (v) { dpiRows[r] = v; sendDPI(); });
      $row.find('.dpi-value').pressable().on('click', function () {
        var inf = ctx.info();
        if (!inf || !inf.DPILevels || !sensor || dpiUnread) return;
        inf.DPILevels[ctx.mode] = r;
        markStage(r);
        sendDPI();
      });
      $row.find('.dpi-color').pressable().on('mouseenter click', function () {
        ctx.cancelHover();
        openPalette(r, this);
      }).on('mouseleave', function () { ctx.closeLater(closePalette); })
        .on('keydown', function (e) {
          // From the keyboard the palette is the next stop after its swatch.
          if (e.key === 'Enter' || e.key === ' ') win.setTimeout(function () { $pal.find('.pal-swatch').first().trigger('focus'); }, 0);
        });
    });
    var $lv = $('#dpi-levels').empty();
    for (var k = 1; k <= Math.min(n, 8); k++) $lv.append(new win.Option(String(k), String(k)));
    $lv.prop('disabled', !sensor).on('change', function () {
      levelCount = Number($lv.val());
      showRows();
      sendDPI();
    });
    $('#dpi-reset').imagebutton({ onClick: function () {
      var inf = ctx.info();
      if (!sensor || !inf || !inf.DPILevels || dpiUnread) return;
      var st = R.dpiReset(sensor.length);
      levelCount = st.count;
      dpiRows = st.rows;
      inf.DPILevels[ctx.mode] = st.stage;
      for (var j = 0; j < 8; j++) renderRow(j);
      showRows();
      markStage(st.stage);
      sendDPI();
    } });
    showRows();

    ['#snipe-plus', '#snipe-sub'].forEach(function (id) {
      var $s = $(id).empty();
      (sensor || []).forEach(function (d) { $s.append(new win.Option(String(d.DPI), String(d.Level - 1))); });
      $s.prop('disabled', !sensor).on('change', sendConfig);
    });

    $('#dpi-window-switch').prop('checked', !!App.appConfig.DPIWindow).on('change', function () {
      var box = this, on = this.checked;
      App.saveSetting('notice_failed_dpi_window', function (c) { c.DPIWindow = on; }, function (ok) {
        if (!ok && ctx.alive()) box.checked = !!App.appConfig.DPIWindow;
      });
    });
    $('#reselect-model').toggle(ctx.ownModel === R.BASE_VARIANT_MODEL).on('click', function () {
      App.selectModel(R.BASE_VARIANT_MODEL);
    });
    if (sensor) readDPI();

    ctx.on('mode', function () {
      var inf = ctx.info();
      if (inf && inf.DPILevels && !dpiUnread) markStage(inf.DPILevels[ctx.mode]);
    });
    ctx.on('deviceChanged', function (info) {
      if (info.DPILevels && !dpiUnread) markStage(info.DPILevels[ctx.mode]);
    });
    ctx.on('online', function () { readDPI(); readConfig(); });
    return {
      readConfig: readConfig,
      state: function () {
        return { levelCount: levelCount, dpiRows: dpiRows.slice(), dpiColors: dpiColors.slice() };
      }
    };
  };
})(window);
