/*
 * The mouse page: lighting, button functions with combinations and macros, modes, profiles,
 * DPI stages with their colours and snipe values, report rates, power and sensor options and
 * the system mouse settings.
 *
 * The page has no connection of its own: it uses the main page's App and Quorin. Its rules
 * that do not need the page (values, limits, payloads) are collected in MouseRules, exported
 * under node for the tests.
 */
(function (root, factory) {
  'use strict';
  var rules = factory();
  if (typeof module === 'object' && module.exports) {
    module.exports = rules;
  } else {
    root.MouseRules = rules;
    root.MouseConfig = createPage(root, rules);
  }

  /* ================================================================ the page */

  function createPage(win, R) {
    var $ = win.jQuery, document = win.document;
    var App = win.App, Quorin = win.Quorin;
    var MouseConfig = {
      keymap: [], configData: null, systemConfig: null, keyDefault: null, keySaved: null, keyCurrent: null,
      keyDefaultMap: {}, keyApply: false, macros: [], hoverTimer: null
    };
    if (!App || !Quorin) return MouseConfig;

    var key = App.deviceID;
    var device = function () { return App.devices[key]; };
    var info = function () { var d = device(); return d ? d.Info : null; };
    var record = device() || {};
    var ownModel = record.Model ? record.Model.ModelID : '';
    var modelID = R.resolveModelID(ownModel, App.appConfig);
    var wireless = !!record.RFDevice;
    var modelConfig = App.modelConfig || {};
    var sensor = modelConfig.SensorInfo && Array.isArray(modelConfig.SensorInfo.DPIs) && modelConfig.SensorInfo.DPIs.length
      ? modelConfig.SensorInfo.DPIs : null;
    var mode = 0;
    var selectedRow = -1;
    var dpiRows = [];          // slider position (sensor index) of each of the eight rows
    var dpiColors = [];        // colour of each row
    var levelCount = 6;
    var lang = function (k) { return App.getLanguage(k); };
    var log = function (what) {
      return function (reply) {
        win.console.log(what + (reply === true ? ' succeeded' : ' failed: ' + JSON.stringify(reply)));
      };
    };
    MouseConfig.state = function () {
      return { mode: mode, levelCount: levelCount, dpiRows: dpiRows.slice(), dpiColors: dpiColors.slice(),
        selectedRow: selectedRow, modelID: modelID };
    };

    /* ----- sliders: a click on the track moves one step, a grab of the thumb drags freely ----- */

    function slider(el, onInput, onChange) {
      var $el = $(el);
      $el.data('prev', Number(el.value));
      var free = false;
      $el.on('pointerdown mousedown', function (e) {
        var min = Number(el.min || 0), max = Number(el.max || 100), v = Number(el.value);
        var rect = el.getBoundingClientRect(), thumb = 16;
        var x = rect.left + thumb / 2 + (max > min ? (v - min) / (max - min) : 0) * (rect.width - thumb);
        free = Math.abs(e.clientX - x) <= 8;
      }).on('pointerup mouseup', function () {
        win.setTimeout(function () { free = false; }, 0);
      }).on('input', function () {
        var v = R.sliderStep(Number($el.data('prev')), Number(el.value), Number(el.step || 1), free);
        el.value = v;
        $el.data('prev', v);
        if (onInput) onInput(v);
      }).on('change', function () {
        if (onChange) onChange(Number(el.value));
      });
    }
    function setSlider(el, v) {
      el.value = v;
      $(el).data('prev', Number(el.value));
    }

    /* ----- lighting column ----- */

    var leTable = Array.isArray(modelConfig.LETable) ? modelConfig.LETable.map(R.leEntry) : [];

    function leEffect() { var i = info(); return i && i.LEDEffect ? i.LEDEffect : null; }
    function sendLE() {
      var le = leEffect();
      if (le) Quorin.setLE(key, le, log('SetLEDEffect'));
    }
    function leEntryOf(value) {
      for (var i = 0; i < leTable.length; i++) if (leTable[i].Value === value) return leTable[i];
      return null;
    }
    function showLEControls(entry) {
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
    function setLEControls(le, scroll) {
      if (!le) return;
      var $items = $('#le-list li').removeClass('active');
      var $cur = $items.filter(function () { return Number($(this).attr('data-value')) === le.BLMode; }).addClass('active');
      if ($cur.length && scroll) {
        var list = document.getElementById('le-list');
        if (scroll === 'top') {
          list.scrollTop = $cur[0].offsetTop - list.offsetTop;
        } else {
          var top = $cur[0].offsetTop - list.offsetTop - list.scrollTop;
          if (top < 0 || top > 160) list.scrollTop = $cur[0].offsetTop - list.offsetTop;
        }
      }
      setSlider(document.getElementById('le-brightness-slider'), R.clamp(le.Brightness, 0, 4));
      setSlider(document.getElementById('le-speed-slider'), R.speedToSlider(le.Speed));
      $('#le-direction .le-dir').removeClass('active')
        .filter('[data-value="' + (le.BLDirection ? 1 : 0) + '"]').addClass('active');
      var entry = leEntryOf(le.BLMode);
      var colour = entry && entry.FullColor === 1 ? 7 : le.Color;
      $('#le-color .le-swatch').removeClass('active').filter('[data-value="' + colour + '"]').addClass('active');
      showLEControls(entry);
    }
    function pickEffect(value) {
      var le = leEffect();
      if (!le) return;
      var entry = leEntryOf(value);
      le.BLMode = value;
      if (entry && entry.FullColor === 1) le.Color = 7;
      setLEControls(le, false);
      sendLE();
    }
    /* After a device reset some models are put on effect 1, as if it had been clicked. */
    function applyResetRule() {
      var le = leEffect();
      if (App.reset && le && le.BLMode !== 1 && R.resetsLighting(modelID, App.models)) pickEffect(1);
    }
    function buildLighting() {
      var $list = $('#le-list').empty();
      leTable.forEach(function (e) {
        var $li = $('<li class="le-item"></li>').attr('data-value', e.Value).attr('data-config', e.Config)
          .attr('data-fullcolor', e.FullColor);
        var $t = $('<span></span>').text(e.Name);
        if (e.Lang) $t.attr('zqv-lang', e.Lang);
        $li.append($t).on('click', function () {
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
      slider(document.getElementById('le-brightness-slider'), null, function (v) {
        var le = leEffect(); if (!le) return;
        le.Brightness = v; sendLE();
      });
      slider(document.getElementById('le-speed-slider'), null, function (v) {
        var le = leEffect(); if (!le) return;
        le.Speed = R.sliderToSpeed(v); sendLE();
      });
      $('#le-direction .le-dir').on('click', function () {
        var le = leEffect(); if (!le) return;
        le.BLDirection = Number($(this).attr('data-value'));
        $('#le-direction .le-dir').removeClass('active');
        $(this).addClass('active');
        sendLE();
      });
      var $sw = $('#le-color').empty();
      R.LE_COLORS.forEach(function (c, i) {
        $('<span class="le-swatch"></span>').attr('data-value', i).css('background', c)
          .toggleClass('rainbow', i === 7).appendTo($sw);
      });
      $sw.on('click', '.le-swatch', function () {
        var le = leEffect(); if (!le) return;
        var entry = leEntryOf(le.BLMode);
        if (entry && entry.FullColor === 1) return;
        le.Color = Number($(this).attr('data-value'));
        $sw.children().removeClass('active');
        $(this).addClass('active');
        sendLE();
      });
      setLEControls(leEffect(), 'top');
      if (!leEffect()) showLEControls(null);
    }

    /* ----- buttons and their functions ----- */

    function modeKeys(set, m) { return set && set[m] ? set[m] : []; }
    function keyDefine(set, m, index) {
      var list = modeKeys(set, m);
      for (var i = 0; i < list.length; i++) if (Number(list[i].Index) === Number(index)) return list[i];
      return null;
    }
    function functionLabel(kd) {
      if (!kd) return '';
      if (kd.Lang) return lang(kd.Lang);
      return kd.Show || kd.Name || '';
    }
    function setDirty(on) {
      MouseConfig.keyApply = !!on;
      $('#profile-apply').toggleClass('dirty', !!on);
    }
    function renderKeyList() {
      var $rows = $('#key-list').children('li');
      MouseConfig.keymap.forEach(function (e, i) {
        $rows.eq(i).find('.key-function').text(functionLabel(keyDefine(MouseConfig.keyCurrent, mode, e.LogicCode)));
      });
    }
    function buildKeyDefaultMap() {
      MouseConfig.keyDefaultMap = {};
      modeKeys(MouseConfig.keyDefault, mode).forEach(function (kd) { MouseConfig.keyDefaultMap[kd.Index] = kd; });
    }
    function selectRow(i) {
      selectedRow = selectedRow === i ? -1 : i;
      $('#key-list li').removeClass('selected');
      $('#device .device-keylight').removeClass('shown');
      if (selectedRow < 0) { closePopups(); return; }
      var e = MouseConfig.keymap[selectedRow];
      $('#key-list li').eq(selectedRow).addClass('selected');
      $('#device .device-keylight').eq(selectedRow).addClass('shown');
      $('#kf-title').attr('zqv-lang', e.KeyName).text(lang(e.KeyName));
      $('#kf-popup').addClass('open');
    }
    function closePopups() {
      $('#kf-popup, #combo-editor, #macro-editor').removeClass('open');
      win.keyCaptureOpen = false;
    }

    /* Assigns a function to the selected button in the current mode; false when refused. */
    function assign(value, langKey, label, macro) {
      if (selectedRow < 0) return false;
      var e = MouseConfig.keymap[selectedRow];
      var verdict = R.assignCheck(modeKeys(MouseConfig.keyCurrent, mode), e.LogicCode, value);
      if (verdict === 'same' && !macro) return false;
      if (verdict === 'refused') {
        App.alert(lang('mouse_setkey_left_title'), lang('mouse_setkey_left_info'), null, lang('mouse_setkey_left_confirm'));
        return false;
      }
      var kd = keyDefine(MouseConfig.keyCurrent, mode, e.LogicCode);
      if (!kd) {
        kd = { Index: e.LogicCode, Name: e.Show || '', Value: '', Lang: '', Show: '' };
        if (!MouseConfig.keyCurrent[mode]) MouseConfig.keyCurrent[mode] = [];
        MouseConfig.keyCurrent[mode].push(kd);
      }
      kd.Value = value;
      kd.Lang = langKey || '';
      kd.Show = langKey ? lang(langKey) : label;
      if (macro) kd.Macro = macro; else delete kd.Macro;
      renderKeyList();
      setDirty(true);
      return true;
    }

    function buildFunctionLists() {
      var $lists = $('#kf-lists').empty();
      R.FUNCTION_LISTS.forEach(function (group) {
        var $sel = $('<select class="kf-select"></select>').attr('data-group', group.id);
        $('<option value="" disabled selected></option>').attr('zqv-lang', group.lang).text(group.title).appendTo($sel);
        group.items.forEach(function (it) {
          $('<option></option>').attr('value', it.value).attr('zqv-lang', it.lang).text(it.label).appendTo($sel);
        });
        $sel.on('change', function () {
          var v = $sel.val();
          var it = group.items.filter(function (x) { return x.value === v; })[0];
          if (it) assign(it.value, it.lang, it.label);
          $sel.val('');
        });
        $lists.append($('<div class="kf-row"></div>').append($sel));
      });
      $('#kf-disable').on('click', function () { assign('0xFFFF', 'mouse_kfs_disable', 'Disable Key'); });
      $('#kf-reset').imagebutton({ onClick: function () {
        if (selectedRow < 0) return;
        var e = MouseConfig.keymap[selectedRow];
        var def = MouseConfig.keyDefaultMap[e.LogicCode];
        var cur = keyDefine(MouseConfig.keyCurrent, mode, e.LogicCode);
        if (!def || (cur && JSON.stringify(cur) === JSON.stringify(def))) return;
        var list = MouseConfig.keyCurrent[mode];
        var copy = R.copy(def);
        var at = list.indexOf(cur);
        if (at >= 0) list[at] = copy; else list.push(copy);
        renderKeyList();
        setDirty(true);
      } });
      $('#keys-reset').imagebutton({ onClick: function () {
        MouseConfig.keyCurrent[mode] = R.copy(modeKeys(MouseConfig.keyDefault, mode));
        renderKeyList();
        setDirty(true);
      } });
    }

    /* Pop-up editors: they close 200 ms after the pointer leaves the opener unless it enters them. */
    function hoverEditor(opener, editor, onOpen) {
      var $op = $(opener), $ed = $(editor);
      var cancel = function () { if (MouseConfig.hoverTimer) { win.clearTimeout(MouseConfig.hoverTimer); MouseConfig.hoverTimer = null; } };
      var later = function () {
        cancel();
        MouseConfig.hoverTimer = win.setTimeout(function () {
          $ed.removeClass('open');
          if (editor === '#combo-editor') win.keyCaptureOpen = false;
        }, 200);
      };
      $op.on('mouseenter', function () {
        cancel();
        $('#combo-editor, #macro-editor').not($ed).removeClass('open');
        if (!$ed.hasClass('open')) { $ed.addClass('open'); if (onOpen) onOpen(); }
      }).on('mouseleave', later).on('click', function () {
        cancel();
        if (!$ed.hasClass('open')) { $ed.addClass('open'); if (onOpen) onOpen(); }
      });
      $ed.on('mouseenter', cancel).on('mouseleave', later);
    }

    var combo = { usage: 0, name: '' };
    function buildCombination() {
      hoverEditor('#kf-combination', '#combo-editor', function () {
        combo = { usage: 0, name: '' };
        $('#combo-key').val('');
        $('#combo-editor .combo-mod').removeClass('active');
        win.keyCaptureOpen = true;
      });
      $('#combo-editor .combo-mod').on('click', function () { $(this).toggleClass('active'); });
      $(document).on('keydown.combo', function (e) {
        if (!$('#combo-editor').hasClass('open') || e.originalEvent.repeat) return;
        var usage = R.usageOf(e.originalEvent.code);
        if (!usage) return;
        e.preventDefault();
        combo = { usage: usage, name: e.originalEvent.key };
        $('#combo-key').val(combo.name);
      });
      $('#combo-save').on('click', function () {
        var mods = {};
        $('#combo-editor .combo-mod.active').each(function () { mods[$(this).attr('data-mod')] = true; });
        assign(R.comboValue(combo.usage, mods), '', R.comboLabel(combo.name, mods));
        $('#combo-editor').removeClass('open');
        win.keyCaptureOpen = false;
      });
    }

    function showMacros() {
      var filter = $('#macro-filter').val() || '';
      var $l = $('#macro-list').empty();
      R.filterMacros(MouseConfig.macros, filter).forEach(function (n) {
        $('<li></li>').text(n).attr('data-name', n).appendTo($l);
      });
    }
    function loadMacros(category) {
      Quorin.getMacros(category, function (names) {
        MouseConfig.macros = Array.isArray(names) ? names : [];
        showMacros();
      });
    }
    function buildMacroEditor() {
      hoverEditor('#kf-macro', '#macro-editor');
      Quorin.getMacroCategorys(function (cats) {
        var $c = $('#macro-category').empty();
        (Array.isArray(cats) ? cats : []).forEach(function (c) { $('<option></option>').val(c).text(c).appendTo($c); });
        if (cats && cats.length) loadMacros(cats[0]);
      });
      $('#macro-category').on('change', function () { loadMacros($(this).val()); });
      $('#macro-filter').on('input', showMacros);
      $('#macro-list').on('click', 'li', function () {
        $('#macro-list li').removeClass('selected');
        $(this).addClass('selected');
      });
      $('#macro-cycles').on('input', function () { this.value = this.value.replace(/\D+/g, ''); });
      $('input[name="macro-type"]').on('change', function () {
        $('#macro-cycles').prop('disabled', $('input[name="macro-type"]:checked').val() !== '0');
      });
      $('#macro-save').on('click', function () {
        var category = $('#macro-category').val(), name = $('#macro-list li.selected').attr('data-name');
        if (!category || !name) return;
        var type = $('input[name="macro-type"]:checked').val() || '0';
        var cycles = $('#macro-cycles').val() || '1';
        assign('0x8000', '', name, { Category: category, Name: name, Type: type, Cycles: cycles });
        $('#macro-editor').removeClass('open');
      });
    }

    function buildKeys(keymap) {
      MouseConfig.keymap = (keymap || []).filter(function (e) { return e.LocationCode !== -1; });
      var $dev = $('#device');
      $dev.device({ width: Number($dev.attr('data-width')) || 540,
        aspectratio: modelConfig.AspectRatio || '83.33%', keymap: MouseConfig.keymap,
        onSingleSelect: function () { selectRow(Number($(this).attr('data-index'))); } });
      $dev.find('.device-keylight').each(function (i) {
        $('<img alt="">').attr('src', 'res/img/mouse/' + (i + 1) + '.png').appendTo(this);
      });
      var $list = $('#key-list').empty();
      MouseConfig.keymap.forEach(function (e, i) {
        var $li = $('<li></li>').attr('data-index', i);
        $('<span class="key-name"></span>').attr('zqv-lang', e.KeyName).text(e.Show || e.KeyName).appendTo($li);
        $('<span class="key-function"></span>').appendTo($li);
        $li.on('click', function () { selectRow(i); });
        $list.append($li);
      });
      renderKeyList();
      if (App.multilang) App.setLanguage();
    }

    /* ----- modes ----- */

    function markModeControls() {
      var i = info();
      $('#modes .mode').removeClass('active').eq(mode).addClass('active');
      if (i && i.DPILevels) markStage(i.DPILevels[mode]);
      if (i && i.USBReports) markChoice('#usb-rate', i.USBReports[mode]);
      if (i && i.WLReports) markChoice('#wl-rate', i.WLReports[mode]);
    }
    function pickMode(m) {
      if (m === mode) return;
      mode = m;
      var i = info();
      if (i) i.Mode = m;
      buildKeyDefaultMap();
      renderKeyList();
      Quorin.setMode(key, m, log('SetMode'));
      markModeControls();
    }

    /* ----- profiles ----- */

    function profileButtons() {
      $('#profile-refresh').imagebutton({ onClick: function () {
        MouseConfig.keyCurrent = R.copy(MouseConfig.keyDefault);
        renderKeyList(); setDirty(true);
      } });
      $('#profile-delete').imagebutton({ onClick: function () {
        MouseConfig.keyCurrent = R.copy(MouseConfig.keySaved);
        renderKeyList(); setDirty(false);
      } });
      var filters = [{ name: 'Key Profile Files', extensions: ['kpf'] }];
      $('#profile-import').imagebutton({ onClick: function () {
        Quorin.showOpenDialog(filters, function (path) {
          Quorin.importProfile(modelID, path, function (p) {
            if (p && p.KeySet) {
              MouseConfig.keyCurrent = p.KeySet;
              renderKeyList(); setDirty(true);
            }
          });
        });
      } });
      $('#profile-export').imagebutton({ onClick: function () {
        Quorin.showSaveDialog(filters, function (path) {
          Quorin.exportProfile(modelID, { KeySet: MouseConfig.keyCurrent }, path, log('ExportProfile'));
        });
      } });
      $('#profile-apply').on('click', function () {
        var $m = App.getModelWindow();
        $m.html('<div class="apply-dialog ' + (wireless ? 'wireless' : 'wired') + '">' +
          '<img class="apply-logo" src="res/img/header/logo_1.png" alt="">' +
          '<div class="apply-text"></div><div class="zqv-progress indefinite"></div></div>');
        $m.find('.apply-text').text(lang('model_apply_progress'));
        $m.show();
        var close = function () { $m.hide().empty(); };
        Quorin.setCurrentProfile(modelID, { KeySet: MouseConfig.keyCurrent }, function (ok) {
          if (ok !== true) { win.console.log('SetProfile failed: ' + JSON.stringify(ok)); close(); return; }
          MouseConfig.keySaved = R.copy(MouseConfig.keyCurrent);
          Quorin.apply(key, { KeySet: MouseConfig.keySaved }, function (r) {
            if (r === true) setDirty(false); else win.console.log('SetKeyDefine failed: ' + JSON.stringify(r));
            close();
          });
        });
      });
      $('#device-reset').on('click', function () {
        MouseConfig.keyCurrent = R.copy(MouseConfig.keyDefault);
        renderKeyList();
        Quorin.setCurrentProfile(modelID, { KeySet: MouseConfig.keyCurrent }, function (ok) {
          if (ok !== true) { win.console.log('SetProfile failed: ' + JSON.stringify(ok)); return; }
          MouseConfig.keySaved = R.copy(MouseConfig.keyCurrent);
          setDirty(false);
          App.setReset();
          var i = info();
          if (wireless && i && i.Mouse) i.Mouse.Online = false;
          Quorin.reset(key, log('Reset'));
        });
      });
    }

    function loadKeySets() {
      Quorin.getDefaultProfile(modelID, function (p) {
        MouseConfig.keyDefault = p && Array.isArray(p.KeySet) ? p.KeySet : [[], [], [], []];
        buildKeyDefaultMap();
        // The defaults stand until the saved key map arrives.
        if (!MouseConfig.keySaved) {
          MouseConfig.keyCurrent = R.copy(MouseConfig.keyDefault);
          renderKeyList();
        }
        Quorin.getCurrentProfile(modelID, function (saved) {
          MouseConfig.keySaved = saved && Array.isArray(saved.KeySet) ? saved.KeySet : R.copy(MouseConfig.keyDefault);
          MouseConfig.keyCurrent = R.copy(MouseConfig.keySaved);
          setDirty(false);
          renderKeyList();
        });
      });
    }

    /* ----- DPI tab ----- */

    function markStage(stage) {
      $('#dpi-rows .dpi-row').removeClass('current').eq(Number(stage)).addClass('current');
    }
    function showRows() {
      $('#dpi-rows .dpi-row').each(function (i) { $(this).toggle(i < levelCount); });
      $('#dpi-levels').val(String(levelCount));
    }
    function renderRow(i) {
      var $row = $('#dpi-rows .dpi-row').eq(i);
      if (sensor && dpiRows[i] != null) {
        setSlider($row.find('input[type=range]')[0], dpiRows[i]);
        $row.find('.dpi-value').text(sensor[dpiRows[i]].DPI);
      }
      if (dpiColors[i]) $row.find('.dpi-color').css('background', dpiColors[i]);
    }
    function sendDPI() {
      var i = info();
      if (!sensor || !i || !i.DPILevels) return;
      Quorin.setDPI(key, mode, { DPIs: R.dpiPayload(sensor, dpiRows, levelCount), DPILevels: i.DPILevels }, log('SetDPI'));
    }
    function sendConfig() {
      if (!MouseConfig.configData || !sensor) return;
      var cfg = R.configPayload(MouseConfig.configData, sensor, Number($('#snipe-plus').val()),
        Number($('#snipe-sub').val()), dpiColors);
      MouseConfig.configData = cfg;
      Quorin.setConfigData(key, cfg, log('SetConfigData'));
    }
    function readDPI() {
      Quorin.getDPI(key, function (list) {
        if (!sensor || !Array.isArray(list)) return;
        var parsed = R.parseDPIReply(list, sensor);
        parsed.rows.forEach(function (r, i) { if (r != null) dpiRows[i] = r; });
        levelCount = parsed.count;
        for (var j = 0; j < 8; j++) renderRow(j);
        showRows();
        var i = info();
        if (i && i.DPILevels) markStage(i.DPILevels[mode]);
      });
    }
    function readConfig() {
      Quorin.getConfigData(key, function (cfg) {
        if (!cfg) return;
        MouseConfig.configData = cfg;
        (cfg.DPILEDs || []).forEach(function (l) {
          var idx = Number(l.Index);
          if (idx >= 0 && idx < 8) { dpiColors[idx] = l.Value; renderRow(idx); }
        });
        if (sensor) {
          var p = R.sensorIndexOf(sensor, cfg.SnipeDPIPlus && cfg.SnipeDPIPlus.Value);
          var s = R.sensorIndexOf(sensor, cfg.SnipeDPISub && cfg.SnipeDPISub.Value);
          if (p >= 0) $('#snipe-plus').val(String(p));
          if (s >= 0) $('#snipe-sub').val(String(s));
        }
      });
    }

    var palette = { row: -1, pickr: null };
    function openPalette(row, swatch) {
      palette.row = row;
      var $p = $('#dpi-palette');
      var pos = $(swatch).position();
      $p.css({ top: pos.top + $(swatch).outerHeight() + 4 + 'px', left: pos.left + 'px' }).addClass('open');
    }
    function setRowColour(row, colour) {
      var c = $.colors.toJS(colour);
      if (!c || row < 0 || c === $.colors.toJS(dpiColors[row])) return;
      dpiColors[row] = c;
      renderRow(row);
      sendConfig();
    }
    function buildDPI() {
      var $rows = $('#dpi-rows').empty();
      var n = sensor ? sensor.length : 1;
      var dpis = sensor ? sensor.map(function (d) { return Number(d.DPI); }) : [];
      var lowest = sensor ? Math.min.apply(null, dpis) : '', highest = sensor ? Math.max.apply(null, dpis) : '';
      for (var i = 0; i < 8; i++) {
        dpiRows[i] = sensor ? Math.min(i, n - 1) : 0;
        var $row = $('<div class="dpi-row"></div>').attr('data-row', i);
        $('<span class="dpi-color"></span>').appendTo($row);
        $('<span class="dpi-value"></span>').text(sensor ? sensor[dpiRows[i]].DPI : '').appendTo($row);
        $('<span class="dpi-min"></span>').text(lowest).appendTo($row);
        $('<input type="range" min="0" step="1">').attr('max', n - 1).val(dpiRows[i]).prop('disabled', !sensor).appendTo($row);
        $('<span class="dpi-max"></span>').text(highest).appendTo($row);
        $rows.append($row);
      }
      $rows.find('.dpi-row').each(function (r) {
        var $row = $(this);
        slider($row.find('input')[0], function (v) {
          dpiRows[r] = v;
          if (sensor) $row.find('.dpi-value').text(sensor[v].DPI);
        }, function (v) { dpiRows[r] = v; sendDPI(); });
        $row.find('.dpi-value').on('click', function () {
          var inf = info();
          if (!inf || !inf.DPILevels || !sensor) return;
          inf.DPILevels[mode] = r;
          markStage(r);
          sendDPI();
        });
        $row.find('.dpi-color').on('mouseenter click', function () {
          if (MouseConfig.hoverTimer) { win.clearTimeout(MouseConfig.hoverTimer); MouseConfig.hoverTimer = null; }
          openPalette(r, this);
        }).on('mouseleave', function () {
          MouseConfig.hoverTimer = win.setTimeout(function () { $('#dpi-palette').removeClass('open'); }, 200);
        });
      });
      var $lv = $('#dpi-levels').empty();
      for (var k = 1; k <= Math.min(n, 8); k++) $('<option></option>').val(String(k)).text(k).appendTo($lv);
      $lv.prop('disabled', !sensor).on('change', function () {
        levelCount = Number($lv.val());
        showRows();
        sendDPI();
      });
      $('#dpi-reset').imagebutton({ onClick: function () {
        var inf = info();
        if (!sensor || !inf || !inf.DPILevels) return;
        var st = R.dpiReset(sensor.length);
        levelCount = st.count;
        dpiRows = st.rows;
        inf.DPILevels[mode] = st.stage;
        for (var j = 0; j < 8; j++) renderRow(j);
        showRows();
        markStage(st.stage);
        sendDPI();
      } });
      showRows();

      var $pal = $('#dpi-palette');
      R.DPI_PALETTE.forEach(function (c) {
        $('<span class="pal-swatch"></span>').attr('data-color', c).css('background', c).appendTo($pal.find('.pal-swatches'));
      });
      $pal.on('mouseenter', function () {
        if (MouseConfig.hoverTimer) { win.clearTimeout(MouseConfig.hoverTimer); MouseConfig.hoverTimer = null; }
      }).on('mouseleave', function () {
        if (palette.pickr && palette.pickr.isOpen()) return;
        $pal.removeClass('open');
      });
      $pal.on('click', '.pal-swatch', function () {
        setRowColour(palette.row, $(this).attr('data-color'));
        $pal.removeClass('open');
      });
      $('#dpi-more-color').on('click', function () {
        if (!win.Pickr) return;
        if (!palette.pickr) {
          palette.pickr = win.Pickr.create({ el: '#pickr-anchor', theme: 'nano', useAsButton: true,
            default: dpiColors[palette.row] || '#ff4b00',
            components: { preview: true, hue: true, interaction: { hex: true, input: true, save: true } } });
          palette.pickr.on('save', function (c) {
            if (c) setRowColour(palette.row, c.toHEXA().toString(0).substr(0, 7));
            palette.pickr.hide();
            $pal.removeClass('open');
          });
        }
        palette.pickr.setColor(dpiColors[palette.row] || '#ff4b00', true);
        palette.pickr.show();
      });

      ['#snipe-plus', '#snipe-sub'].forEach(function (id) {
        var $s = $(id).empty();
        (sensor || []).forEach(function (d) { $('<option></option>').val(String(d.Level - 1)).text(d.DPI).appendTo($s); });
        $s.prop('disabled', !sensor).on('change', sendConfig);
      });

      $('#dpi-window-switch').prop('checked', !!App.appConfig.DPIWindow).on('change', function () {
        App.appConfig.DPIWindow = this.checked;
        Quorin.saveAppConfig(App.appConfig);
      });
      $('#reselect-model').toggle(ownModel === R.BASE_VARIANT_MODEL).on('click', function () {
        App.selectModel(R.BASE_VARIANT_MODEL);
      });
      if (sensor) readDPI();
    }

    /* ----- Advance tab ----- */

    function markChoice(sel, v) {
      $(sel).find('.choice').removeClass('active').filter('[data-value="' + v + '"]').addClass('active');
    }
    function sendAdvance() {
      var i = info();
      if (!i || !i.AdvanceSetting) return;
      var a = i.AdvanceSetting;
      a.WLPrimarySleep = Number($('#wl-primary-sleep').val());
      a.WLDeepSleep = Number($('#wl-deep-sleep').val());
      a.BLEPrimarySleep = Number($('#ble-primary-sleep').val());
      a.BLEDeepSleep = Number($('#ble-deep-sleep').val());
      a.UltraLowDelay = $('#ultralow-delay').prop('checked');
      a.UltraLowPower = $('#ultralow-power').prop('checked');
      a.RippleControl = $('#ripple-control').prop('checked');
      a.MoveWakeUp = $('#move-wakeup').prop('checked');
      Quorin.setAdvanceSetting(key, a, log('SetAdvanceSetting'));
    }
    function setAdvanceControls(a) {
      if (!a) return;
      $('#wl-primary-sleep').val(String(a.WLPrimarySleep));
      $('#wl-deep-sleep').val(String(a.WLDeepSleep));
      $('#ble-primary-sleep').val(String(a.BLEPrimarySleep));
      $('#ble-deep-sleep').val(String(a.BLEDeepSleep));
      markChoice('#altitude', a.SilentAltitude);
      $('#ultralow-delay').prop('checked', !!a.UltraLowDelay);
      $('#ultralow-power').prop('checked', !!a.UltraLowPower);
      $('#ripple-control').prop('checked', !!a.RippleControl);
      $('#move-wakeup').prop('checked', !!a.MoveWakeUp);
    }
    function sendSystem() {
      if (MouseConfig.systemConfig) Quorin.setSystemConfig(MouseConfig.systemConfig, log('SetSystemConfig'));
    }
    function buildAdvance() {
      ['#usb-rate', '#wl-rate'].forEach(function (sel) {
        var $g = $(sel).empty();
        R.REPORT_RATES.forEach(function (label, v) {
          $('<span class="choice"></span>').attr('data-value', v).text(label).appendTo($g);
        });
        $g.on('click', '.choice', function () {
          var i = info();
          if (!i || !i.USBReports || !i.WLReports) return;
          var v = Number($(this).attr('data-value'));
          (sel === '#usb-rate' ? i.USBReports : i.WLReports)[mode] = v;
          markChoice(sel, v);
          Quorin.setReportRate(key, { USBReports: i.USBReports, WLReports: i.WLReports }, log('SetReportRate'));
        });
      });
      var fill = function (sel, labels) {
        var $s = $(sel).empty();
        labels.forEach(function (l, v) { $('<option></option>').val(String(v)).text(l).appendTo($s); });
        $s.on('change', sendAdvance);
      };
      fill('#wl-primary-sleep', R.PRIMARY_SLEEP);
      fill('#wl-deep-sleep', R.DEEP_SLEEP);
      fill('#ble-primary-sleep', R.PRIMARY_SLEEP);
      fill('#ble-deep-sleep', R.DEEP_SLEEP);
      var $alt = $('#altitude').empty();
      ['1mm', '2mm', '3mm', '4mm'].forEach(function (l, v) {
        $('<span class="choice"></span>').attr('data-value', v).text(l).appendTo($alt);
      });
      $alt.on('click', '.choice', function () {
        var i = info();
        if (!i || !i.AdvanceSetting) return;
        i.AdvanceSetting.SilentAltitude = Number($(this).attr('data-value'));
        markChoice('#altitude', i.AdvanceSetting.SilentAltitude);
        sendAdvance();
      });
      $('#ultralow-delay, #ultralow-power, #ripple-control, #move-wakeup').on('change', sendAdvance);
      var adv = modelConfig.Advance || {};
      $('#row-altitude').toggle(adv.SilentAltitude !== false);
      $('#row-ultralow-delay').toggle(adv.UltralowDelay !== false);
      var i = info();
      if (i) setAdvanceControls(i.AdvanceSetting);

      slider(document.getElementById('mouse-speed'), null, function (v) {
        if (!MouseConfig.systemConfig) return;
        MouseConfig.systemConfig.MouseSpeed = v; sendSystem();
      });
      $('#pointer-accuracy').on('change', function () {
        if (!MouseConfig.systemConfig) return;
        MouseConfig.systemConfig.PointerAccuracy = this.checked; sendSystem();
      });
      $('input[name="wheel-mode"]').on('change', function () {
        if (!MouseConfig.systemConfig) return;
        var page = $('input[name="wheel-mode"]:checked').val() === 'page';
        $('#wheel-lines').prop('disabled', page);
        if (page) { $('#wheel-lines').val('3'); MouseConfig.systemConfig.WheelScrollLines = -1; }
        else MouseConfig.systemConfig.WheelScrollLines = R.wheelLines($('#wheel-lines').val());
        sendSystem();
      });
      $('#wheel-lines').on('input', function () {
        this.value = this.value.replace(/\D+/g, '');
      }).on('change', function () {
        var n = R.wheelLines(this.value);
        this.value = String(n);
        if (!MouseConfig.systemConfig || $('input[name="wheel-mode"]:checked').val() === 'page') return;
        MouseConfig.systemConfig.WheelScrollLines = n;
        sendSystem();
      });
      slider(document.getElementById('double-click'), null, function (v) {
        if (!MouseConfig.systemConfig) return;
        MouseConfig.systemConfig.DoubleClickTime = R.doubleClickTime(v); sendSystem();
      });
      Quorin.getSystemConfig(function (sc) {
        if (!sc) return;
        MouseConfig.systemConfig = sc;
        setSlider(document.getElementById('mouse-speed'), R.clamp(sc.MouseSpeed, 1, 20));
        $('#pointer-accuracy').prop('checked', !!sc.PointerAccuracy);
        var page = Number(sc.WheelScrollLines) === -1;
        $('input[name="wheel-mode"][value="' + (page ? 'page' : 'lines') + '"]').prop('checked', true);
        $('#wheel-lines').val(page ? '3' : String(R.wheelLines(sc.WheelScrollLines))).prop('disabled', page);
        setSlider(document.getElementById('double-click'), R.doubleClickSlider(sc.DoubleClickTime));
      });
    }

    /* ----- device changes from the main page ----- */

    function setOffline(off) { $('#offline-mask').toggle(!!off); }

    win.onDeviceChanged = function (k, newInfo) {
      if (k !== App.deviceID || k !== key || !newInfo) return;
      var prev = info();
      if (wireless && newInfo.Mouse) {
        if (newInfo.Mouse.Online) {
          setOffline(false);
          var was = prev && prev.Mouse ? prev.Mouse.Online : false;
          if (!was) { readDPI(); readConfig(); }
        } else {
          setOffline(true);
        }
      }
      if (newInfo.LEDEffect) setLEControls(newInfo.LEDEffect, 'near');
      if (typeof newInfo.Mode === 'number' && newInfo.Mode !== mode && newInfo.Mode >= 0 && newInfo.Mode < 4) {
        mode = newInfo.Mode;
        buildKeyDefaultMap();
        renderKeyList();
      }
      $('#modes .mode').removeClass('active').eq(mode).addClass('active');
      if (newInfo.DPILevels) markStage(newInfo.DPILevels[mode]);
      if (newInfo.USBReports) markChoice('#usb-rate', newInfo.USBReports[mode]);
      if (newInfo.WLReports) markChoice('#wl-rate', newInfo.WLReports[mode]);
      setAdvanceControls(newInfo.AdvanceSetting);
      // The main page stores the new state after this returns; the reset rule acts on it then.
      win.setTimeout(applyResetRule, 0);
    };

    /* ----- start ----- */

    function start() {
      var i = info();
      mode = i && typeof i.Mode === 'number' && i.Mode >= 0 && i.Mode < 4 ? i.Mode : 0;
      $('#device .device-outline').attr('src', 'device/' + modelID + '/img/device_outline.png');
      $('#device .device-panel').attr('src', 'device/' + modelID + '/img/device_panel.png');
      $('#device .device-keycap').attr('src', 'device/' + modelID + '/img/device_keycap.png');
      Quorin.getModelKeyMap(modelID, buildKeys);
      buildLighting();
      $('#set-tabs').navbar({ items: [
        { title: 'DPI', lang: 'mouse_set_type_dpi', icon: 'res/img/mouse/dpi_1.png' },
        { title: 'Advance', lang: 'mouse_set_type_advance', icon: 'res/img/mouse/advance_1.png' }
      ], onSelect: function (t) {
        $('#tab-dpi').toggle(t === 0);
        $('#tab-advance').toggle(t === 1);
        return true;
      } });
      $('#set-tabs').navbar(0);
      buildDPI();
      buildAdvance();
      buildFunctionLists();
      buildCombination();
      buildMacroEditor();
      profileButtons();
      loadKeySets();
      $('#modes .mode').each(function (m) { $(this).on('click', function () { pickMode(m); }); });
      markModeControls();
      readConfig();
      $('#kf-popup').on('click', '.kf-close', function () { selectRow(selectedRow); });
      if (wireless) setOffline(!(i && i.Mouse && i.Mouse.Online));
      applyResetRule();
    }

    if (key && record.Model) win.subpage(start);
    return MouseConfig;
  }
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  var BASE_VARIANT_MODEL = '0x00710012';

  function clamp(v, lo, hi) {
    v = Number(v);
    if (!isFinite(v)) v = lo;
    return v < lo ? lo : v > hi ? hi : v;
  }
  function copy(v) { return v == null ? v : JSON.parse(JSON.stringify(v)); }
  function resolveModelID(id, cfg) { return id === BASE_VARIANT_MODEL && cfg && cfg.ModelSelect ? cfg.ModelSelect : id; }

  /* Function lists of the button pop-up: value, language key, English label. */
  function item(value, lang, label) { return { value: value, lang: lang, label: label }; }
  var FUNCTION_LISTS = [
    { id: 'mouse', lang: 'mouse_kfs_mouse_title', title: 'Mouse', items: [
      item('0x4181', 'mouse_kf_mouse_left', 'Left Click'), item('0x4182', 'mouse_kf_mouse_right', 'Right Click'),
      item('0x4184', 'mouse_kf_mouse_middle', 'Middle Click'), item('0x4190', 'mouse_kf_mouse_advance', 'Advance'),
      item('0x4188', 'mouse_kf_mouse_back', 'Back'), item('0x4201', 'mouse_kf_mouse_wheel_up', 'Wheel Up'),
      item('0x42FF', 'mouse_kf_mouse_wheel_down', 'Wheel Down')] },
    { id: 'dpi', lang: 'mouse_kfs_dpi_title', title: 'DPI', items: [
      item('0x4802', 'mouse_kf_dpi_loop', 'DPI Loop'), item('0x4801', 'mouse_kf_dpi_plus', 'DPI+'),
      item('0x4800', 'mouse_kf_dpi_sub', 'DPI-')] },
    { id: 'media', lang: 'mouse_kfs_media_title', title: 'Media', items: [
      item('0x50E9', 'mouse_kf_media_volume_plus', 'Volume+'), item('0x50EA', 'mouse_kf_media_volume_sub', 'Volume-'),
      item('0x50E2', 'mouse_kf_media_mute', 'Mute'), item('0x5183', 'mouse_kf_media_media', 'Media'),
      item('0x50CD', 'mouse_kf_media_play_pause', 'Play/Pause'), item('0x50B6', 'mouse_kf_media_previous', 'Previous'),
      item('0x50B5', 'mouse_kf_media_next', 'Next'), item('0x50B7', 'mouse_kf_media_stop', 'Stop')] },
    { id: 'advance', lang: 'mouse_kfs_advance_title', title: 'Advance', items: [
      item('0x480B', 'mouse_kf_advance_snipe_dpi_sub', 'Snipe DPI-'),
      item('0x480A', 'mouse_kf_advance_snipe_dpi_plus', 'Snipe DPI+')] },
    { id: 'shortcut', lang: 'mouse_kfs_shortcut_title', title: 'Shortcut', items: [
      item('0x506F', 'mouse_kf_shortcut_brightness_plus', 'Bright+'),
      item('0x5070', 'mouse_kf_shortcut_brightness_sub', 'Bright-'),
      item('0x5192', 'mouse_kf_shortcut_calculator', 'Calculator'),
      item('0x5194', 'mouse_kf_shortcut_computer', 'Computer'),
      item('0x5223', 'mouse_kf_shortcut_homepage', 'HomePage'),
      item('0x518A', 'mouse_kf_shortcut_mail', 'Mail')] }
  ];

  var LEFT_CLICK = '0x4181';

  /* 'same' (nothing to do), 'refused' (the mode's only Left Click) or 'ok'. */
  function assignCheck(keys, index, value) {
    var cur = null;
    (keys || []).forEach(function (k) { if (Number(k.Index) === Number(index)) cur = k; });
    var curValue = cur ? String(cur.Value).toUpperCase().replace(/^0X/, '0x') : '';
    var newValue = String(value).toUpperCase().replace(/^0X/, '0x');
    if (curValue === newValue) return 'same';
    if (curValue === LEFT_CLICK) {
      var others = (keys || []).some(function (k) {
        return Number(k.Index) !== Number(index) && String(k.Value).toUpperCase().replace(/^0X/, '0x') === LEFT_CLICK;
      });
      if (!others) return 'refused';
    }
    return 'ok';
  }

  /* USB HID keyboard usage IDs (page 0x07) by the browser's key code. */
  var USAGE = (function () {
    var u = {};
    var i;
    for (i = 0; i < 26; i++) u['Key' + String.fromCharCode(65 + i)] = 0x04 + i;
    for (i = 1; i <= 9; i++) u['Digit' + i] = 0x1D + i;
    u.Digit0 = 0x27;
    var named = {
      Enter: 0x28, Escape: 0x29, Backspace: 0x2A, Tab: 0x2B, Space: 0x2C, Minus: 0x2D, Equal: 0x2E,
      BracketLeft: 0x2F, BracketRight: 0x30, Backslash: 0x31, Semicolon: 0x33, Quote: 0x34, Backquote: 0x35,
      Comma: 0x36, Period: 0x37, Slash: 0x38, CapsLock: 0x39, PrintScreen: 0x46, ScrollLock: 0x47, Pause: 0x48,
      Insert: 0x49, Home: 0x4A, PageUp: 0x4B, Delete: 0x4C, End: 0x4D, PageDown: 0x4E, ArrowRight: 0x4F,
      ArrowLeft: 0x50, ArrowDown: 0x51, ArrowUp: 0x52, NumLock: 0x53, NumpadDivide: 0x54, NumpadMultiply: 0x55,
      NumpadSubtract: 0x56, NumpadAdd: 0x57, NumpadEnter: 0x58, NumpadDecimal: 0x63, IntlBackslash: 0x64,
      ContextMenu: 0x65
    };
    Object.keys(named).forEach(function (k) { u[k] = named[k]; });
    for (i = 1; i <= 12; i++) u['F' + i] = 0x39 + i;
    for (i = 1; i <= 9; i++) u['Numpad' + i] = 0x58 + i;
    u.Numpad0 = 0x62;
    return u;
  })();
  function usageOf(code) { return Object.prototype.hasOwnProperty.call(USAGE, code) ? USAGE[code] : 0; }

  function hex4(n) {
    var s = (n & 0xffff).toString(16).toUpperCase();
    while (s.length < 4) s = '0' + s;
    return '0x' + s;
  }
  function comboValue(usage, mods) {
    mods = mods || {};
    var v = (Number(usage) || 0) | 0x2000;
    if (mods.ctrl) v |= 0x1100;
    if (mods.shift) v |= 0x1200;
    if (mods.alt) v |= 0x1400;
    if (mods.win) v |= 0x1800;
    return hex4(v);
  }
  function comboLabel(name, mods) {
    mods = mods || {};
    var s = '';
    if (mods.ctrl) s += 'Ctrl+';
    if (mods.shift) s += 'Shift+';
    if (mods.alt) s += 'Alt+';
    if (mods.win) s += 'Win+';
    return s + (name || '');
  }

  function filterMacros(names, text) {
    text = text || '';
    return (names || []).filter(function (n) { return String(n).indexOf(text) >= 0; });
  }

  /* One step at a time unless the thumb is being dragged. */
  function sliderStep(prev, next, step, free) {
    if (free || !isFinite(prev)) return next;
    step = step || 1;
    if (next > prev + step) return prev + step;
    if (next < prev - step) return prev - step;
    return next;
  }
  function speedToSlider(speed) { return clamp(4 - clamp(speed, 0, 4), 0, 4); }
  function sliderToSpeed(v) { return 4 - clamp(v, 0, 4); }

  function leEntry(e) {
    return { Name: e.Name || '', Lang: e.Lang || '', Value: Number(e.Value),
      Config: e.Config == null ? 255 : Number(e.Config), FullColor: e.FullColor == null ? 0 : Number(e.FullColor) };
  }
  var LE_COLORS = ['#aa0000', '#00ff00', '#0055ff', '#ff55ff', '#ffff00', '#00ffff', '#ffffff',
    'linear-gradient(90deg, #ff0000, #ffff00, #00ff00, #00ffff, #0055ff, #ff55ff)'];
  var DPI_PALETTE = ['#aa0000', '#00ff00', '#0055ff', '#ff55ff', '#ffff00', '#00ffff', '#ffffff', '#ffa500'];

  /* The models whose lighting goes to effect 1 after a device reset: one model and the first variant. */
  function resetsLighting(modelID, models) {
    if (modelID === '0x00710106') return true;
    var first = (models || []).filter(function (m) {
      return m && typeof m.ModelID === 'string' && m.ModelID.indexOf(BASE_VARIANT_MODEL + '-') === 0;
    })[0];
    return !!first && first.ModelID === modelID;
  }

  function sensorIndexOf(sensor, value) {
    for (var i = 0; i < (sensor || []).length; i++) if (Number(sensor[i].Value) === Number(value)) return i;
    return -1;
  }
  /* Rows and level count from a "GetDPI" reply; 0xFF ends the stages. */
  function parseDPIReply(list, sensor) {
    var rows = [], count = 0;
    for (var i = 0; i < 8 && i < list.length; i++) {
      var v = Number(list[i] && list[i].Value);
      if (v === 0xFF) return { rows: rows, count: count };
      var at = sensorIndexOf(sensor, v);
      rows[i] = at >= 0 ? Number(sensor[at].Level) - 1 : null;
      if (rows[i] != null && (rows[i] < 0 || rows[i] >= sensor.length)) rows[i] = at;
      count = i + 1;
    }
    return { rows: rows, count: 8 };
  }
  function dpiPayload(sensor, rows, count) {
    var out = [];
    for (var i = 0; i < count && i < rows.length; i++) out.push(copy(sensor[rows[i]]));
    return out;
  }
  function dpiReset(n) {
    var count = Math.min(n, 8), rows = [];
    for (var i = 0; i < 8; i++) rows.push(Math.min(i, n - 1));
    return { count: count, rows: rows, stage: Math.floor(count / 2) };
  }
  function configPayload(read, sensor, plusIndex, subIndex, colours) {
    var cfg = copy(read);
    if (sensor[plusIndex]) cfg.SnipeDPIPlus = copy(sensor[plusIndex]);
    if (sensor[subIndex]) cfg.SnipeDPISub = copy(sensor[subIndex]);
    cfg.DPILEDs = [];
    for (var i = 0; i < 8; i++) cfg.DPILEDs.push({ Index: i, Value: colours[i] || '#000000' });
    return cfg;
  }

  var REPORT_RATES = ['125Hz', '250Hz', '500Hz', '1000Hz'];
  var PRIMARY_SLEEP = ['10s', '30s', '60s', '120s', '180s', '300s', '600s'];
  var DEEP_SLEEP = ['5min', '10min', '15min', '20min', '30min', '40min', '60min'];

  function doubleClickSlider(time) {
    var t = clamp(time, 200, 900);
    return clamp(Math.trunc((900 - t) / 70), 0, 10);
  }
  function doubleClickTime(slider) { return 900 - 70 * clamp(slider, 0, 10); }
  function wheelLines(text) {
    var n = parseInt(String(text == null ? '' : text).replace(/\D+/g, ''), 10);
    if (!isFinite(n)) n = 1;
    return clamp(n, 1, 100);
  }

  return {
    BASE_VARIANT_MODEL: BASE_VARIANT_MODEL, FUNCTION_LISTS: FUNCTION_LISTS, LE_COLORS: LE_COLORS,
    DPI_PALETTE: DPI_PALETTE, REPORT_RATES: REPORT_RATES, PRIMARY_SLEEP: PRIMARY_SLEEP, DEEP_SLEEP: DEEP_SLEEP,
    clamp: clamp, copy: copy, resolveModelID: resolveModelID, assignCheck: assignCheck, usageOf: usageOf,
    comboValue: comboValue, comboLabel: comboLabel, filterMacros: filterMacros, sliderStep: sliderStep,
    speedToSlider: speedToSlider, sliderToSpeed: sliderToSpeed, leEntry: leEntry, resetsLighting: resetsLighting,
    sensorIndexOf: sensorIndexOf, parseDPIReply: parseDPIReply, dpiPayload: dpiPayload, dpiReset: dpiReset,
    configPayload: configPayload, doubleClickSlider: doubleClickSlider, doubleClickTime: doubleClickTime,
    wheelLines: wheelLines
  };
});
