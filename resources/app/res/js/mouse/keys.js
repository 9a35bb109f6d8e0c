/*
 * Mouse page, button functions: the picture with its button markers, the button list, and the
 * key function pop-up with the combination and macro editors. Assignments go to the working
 * key set of the current mode (ctx.config.keyCurrent) and set the dirty flag.
 */
(function (win) {
  'use strict';
  var panels = win.MousePanels = win.MousePanels || {};

  panels.keys = function (ctx) {
    var $ = ctx.$, R = ctx.R, MC = ctx.config;
    var selectedRow = -1;

    function modeKeys(set, m) { return set && set[m] ? set[m] : []; }
    function keyDefine(set, m, index) {
      var list = modeKeys(set, m);
      for (var i = 0; i < list.length; i++) if (Number(list[i].Index) === Number(index)) return list[i];
      return null;
    }
    function functionLabel(kd) {
      if (!kd) return '';
      if (kd.Lang) return ctx.lang(kd.Lang);
      return kd.Show || kd.Name || '';
    }
    function dirty() { ctx.panels.profiles.setDirty(true); }
    /* Each row shows its button's function; one the mouse refused to take is marked as not applied. */
    function render() {
      var $rows = $('#key-list').children('li');
      var unapplied = ctx.panels.profiles ? ctx.panels.profiles.unapplied(ctx.mode) : {};
      var note = ctx.lang('notice_key_not_applied');
      MC.keymap.forEach(function (e, i) {
        var label = functionLabel(keyDefine(MC.keyCurrent, ctx.mode, e.LogicCode));
        var off = !!unapplied[e.LogicCode];
        $rows.eq(i).toggleClass('not-applied', off).attr('title', off ? note : null)
          .find('.key-function').text(label).attr('title', off ? label + '\n' + note : label);
      });
    }
    function buildDefaultMap() {
      MC.keyDefaultMap = {};
      modeKeys(MC.keyDefault, ctx.mode).forEach(function (kd) { MC.keyDefaultMap[kd.Index] = kd; });
    }

    var popup = win.KeyFunctionPopup.attach(ctx, '#kf-popup', {
      lists: R.FUNCTION_LISTS,
      disable: R.DISABLE_KEY,
      combination: '#combo-editor',
      macro: '#macro-editor',
      onPick: function (value, langKey, label) { assign(value, langKey, label); },
      onCombination: function (value, label) { assign(value, '', label); },
      onMacro: function (macro) {
        var k = win.MacroEditor.macroKey(macro);
        assign(k.Value, k.Lang, k.Show, k.Macro);
      },
      onMacros: function (names) { MC.macros = names; },
      onReset: resetSelected,
      onClose: function () { selectRow(selectedRow); }
    });

    function selectRow(i) {
      selectedRow = selectedRow === i ? -1 : i;
      $('#key-list li').removeClass('selected').attr('aria-pressed', 'false');
      $('#device .device-keylight').removeClass('shown');
      if (selectedRow < 0) { popup.close(); return; }
      $('#key-list li').eq(selectedRow).addClass('selected').attr('aria-pressed', 'true');
      $('#device .device-keylight').eq(selectedRow).addClass('shown');
      popup.open(MC.keymap[selectedRow].KeyName);
    }

    /* Assigns a function to the selected button in the current mode; false when refused. */
    function assign(value, langKey, label, macro) {
      if (selectedRow < 0) return false;
      var e = MC.keymap[selectedRow], mode = ctx.mode;
      var verdict = R.assignCheck(modeKeys(MC.keyCurrent, mode), e.LogicCode, value);
      if (verdict === 'same' && !macro) return false;
      if (verdict === 'refused') {
        ctx.App.alert(ctx.lang('mouse_setkey_left_title'), ctx.lang('mouse_setkey_left_info'), null,
          ctx.lang('mouse_setkey_left_confirm'));
        return false;
      }
      var kd = keyDefine(MC.keyCurrent, mode, e.LogicCode);
      if (!kd) {
        kd = { Index: e.LogicCode, Name: e.Show || '', Value: '', Lang: '', Show: '' };
        if (!MC.keyCurrent[mode]) MC.keyCurrent[mode] = [];
        MC.keyCurrent[mode].push(kd);
      }
      kd.Value = value;
      kd.Lang = langKey || '';
      kd.Show = langKey ? ctx.lang(langKey) : label;
      if (macro) kd.Macro = macro; else delete kd.Macro;
      render();
      dirty();
      return true;
    }

    function resetSelected() {
      if (selectedRow < 0) return;
      var e = MC.keymap[selectedRow], mode = ctx.mode;
      var def = MC.keyDefaultMap[e.LogicCode];
      var cur = keyDefine(MC.keyCurrent, mode, e.LogicCode);
      if (!def || (cur && JSON.stringify(cur) === JSON.stringify(def))) return;
      var list = MC.keyCurrent[mode];
      var copy = R.copy(def);
      var at = list.indexOf(cur);
      if (at >= 0) list[at] = copy; else list.push(copy);
      render();
      dirty();
    }
    $('#keys-reset').imagebutton({ onClick: function () {
      MC.keyCurrent[ctx.mode] = R.copy(modeKeys(MC.keyDefault, ctx.mode));
      render();
      dirty();
    } });

    function build(keymap) {
      MC.keymap = (keymap || []).filter(function (e) { return e.LocationCode !== -1; });
      var $dev = $('#device');
      $dev.device({ width: Number($dev.attr('data-width')) || 540,
        aspectratio: ctx.modelConfig.AspectRatio || '83.33%', keymap: MC.keymap,
        onSingleSelect: function () { selectRow(Number($(this).attr('data-index'))); } });
      $dev.find('.device-keylight').each(function (i) {
        var marker = ctx.template('marker-template');
        marker.setAttribute('src', 'res/img/mouse/' + (i + 1) + '.png');
        this.appendChild(marker);
      });
      var $list = $('#key-list').empty();
      MC.keymap.forEach(function (e, i) {
        var li = ctx.template('key-row-template');
        $(li).attr('data-index', i).find('.key-name').attr('zqv-lang', e.KeyName).text(e.Show || e.KeyName);
        $(li).pressable().on('click', function () { selectRow(i); });
        $list.append(li);
      });
      render();
      if (ctx.App.multilang) ctx.App.setLanguage();
    }

    var model = ctx.modelID;
    ctx.devicePicture(model);
    ctx.Quorin.getModelKeyMap(model, build);

    ctx.on('mode', function () { buildDefaultMap(); render(); });
    return {
      render: render, buildDefaultMap: buildDefaultMap,
      selectedRow: function () { return selectedRow; }
    };
  };
})(window);
