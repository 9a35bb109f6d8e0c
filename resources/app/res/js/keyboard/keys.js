/*
 * Keyboard page, the keyboard picture and its keys: one key overlay and one LED overlay per key
 * of the key map, key selection (keys without a function in the layer are disabled), the hover
 * tip with its reset, the overlay texts and markings of changed keys, and assignment into the
 * working key set of the current layer (ctx.config.keyCurrent).
 */
(function (win) {
  'use strict';
  var panels = win.KeyboardPanels = win.KeyboardPanels || {};

  panels.keys = function (ctx) {
    var $ = ctx.$, R = ctx.R, KB = ctx.config;
    var selected = null;   // LogicCode of the selected key
    var tipKey = null;     // LogicCode the tip belongs to
    var $tip = $('#key-tip');

    function layerKeys(set, l) { return set && Array.isArray(set[l]) ? set[l] : []; }
    function entryOf(set, l, index) {
      var list = layerKeys(set, l);
      for (var i = 0; i < list.length; i++) if (Number(list[i].Index) === Number(index)) return list[i];
      return null;
    }
    function keyOverlay(logic) { return $('#device .device-keystate[data-logiccode="' + logic + '"]'); }
    function keymapEntry(logic) {
      for (var i = 0; i < KB.keymap.length; i++) if (KB.keymap[i].LogicCode === logic) return KB.keymap[i];
      return null;
    }
    function isDisabled(logic) {
      var def = KB.keyDefaultMap[logic];
      return !!def && R.isDisabledDefault(def.Value);
    }
    function dirty() { ctx.panels.profiles.setDirty(true); }

    /*
     * The overlay of a changed key covers the printed legend with its picture or its text
     * (cut with an ellipsis when it does not fit) and is marked; the whole text is its tooltip.
     */
    function markKey(logic, kd, unapplied) {
      var $k = keyOverlay(logic).empty().removeClass('changed').removeAttr('title').removeData('label');
      if (kd) {
        var text = kd.Show || kd.Value || '';
        $k.addClass('changed').attr('title', text).data('label', text);
        if (kd.Image) {
          $('<img class="key-image" alt="">').attr('src', kd.Image).attr('alt', text).appendTo($k);
        } else {
          var label = ctx.template('key-label-template');
          label.textContent = text;
          $k.append(label);
        }
      }
      markUnapplied(logic, unapplied);
    }
    /* A key whose function the keyboard refused to take is marked as not applied, and says so in its tooltip. */
    function unappliedKeys() { return ctx.panels.profiles ? ctx.panels.profiles.unapplied(ctx.layer) : {}; }
    function markUnapplied(logic, unapplied) {
      var $k = keyOverlay(logic);
      var off = !!(unapplied || unappliedKeys())[logic];
      var text = $k.data('label') || '';
      $k.toggleClass('not-applied', off);
      if (off) $k.attr('title', (text ? text + '\n' : '') + ctx.lang('notice_key_not_applied'));
      else if (text) $k.attr('title', text);
      else $k.removeAttr('title');
    }
    function buildDefaultMap() {
      KB.keyDefaultMap = {};
      layerKeys(KB.keyDefault, ctx.layer).forEach(function (kd) { KB.keyDefaultMap[kd.Index] = kd; });
    }

    /* A layer shown afresh: texts and markings cleared, disabled keys from the defaults, changed keys marked. */
    function relayer() {
      buildDefaultMap();
      hideTip();
      var $keys = $('#device .device-keystate'), unapplied = unappliedKeys();
      $keys.empty().removeClass('changed disabled not-applied').attr('aria-disabled', null).removeAttr('title').removeData('label');
      KB.keymap.forEach(function (e) {
        var $k = keyOverlay(e.LogicCode);
        if (isDisabled(e.LogicCode)) {
          $k.addClass('disabled').pressable(false);
          if (selected === e.LogicCode) select(null);
          return;
        }
        $k.pressable(!$('#device').hasClass('show-leds'));
        var cur = entryOf(KB.keyCurrent, ctx.layer, e.LogicCode);
        markKey(e.LogicCode, R.keyChanged(cur, KB.keyDefaultMap[e.LogicCode]) ? cur : null, unapplied);
      });
    }

    function select(logic) {
      selected = logic === selected ? null : logic;
      $('#device .device-keystate').removeClass('selected').attr('aria-pressed', 'false');
      if (selected !== null) keyOverlay(selected).addClass('selected').attr('aria-pressed', 'true');
      ctx.emit('keySelected', selected);
    }

    /*
     * Gives the selected key a function in the current layer. A function equal to the key's
     * default puts the default entry back (unless keep is set, as for combinations).
     */
    function assign(fn, keep) {
      if (selected === null) return false;
      var logic = selected, layer = ctx.layer;
      if (!KB.keyCurrent) return false;
      if (!Array.isArray(KB.keyCurrent[layer])) KB.keyCurrent[layer] = [];
      var list = KB.keyCurrent[layer];
      var def = KB.keyDefaultMap[logic];
      var cur = entryOf(KB.keyCurrent, layer, logic);
      if (!keep && !fn.macro && def && R.sameValue(fn.value, def.Value)) {
        var copy = R.copy(def), at = list.indexOf(cur);
        if (at >= 0) list[at] = copy; else list.push(copy);
        markKey(logic, null);
      } else {
        if (!cur) {
          var e = keymapEntry(logic);
          cur = { Index: logic, Name: def ? def.Name : (e ? e.Show || e.KeyName : ''), Value: '', Lang: '', Show: '', Image: '' };
          list.push(cur);
        }
        cur.Value = fn.value;
        cur.Lang = fn.lang || '';
        cur.Show = fn.lang ? (ctx.lang(fn.lang) || fn.label) : fn.label;
        cur.Image = fn.image || '';
        if (fn.macro) cur.Macro = fn.macro; else delete cur.Macro;
        markKey(logic, cur);
      }
      dirty();
      return true;
    }

    /* ----- the hover tip ----- */

    function hideTip() {
      ctx.cancelHover();
      tipKey = null;
      $tip.removeClass('open');
    }
    function showTip(el) {
      var logic = Number($(el).attr('data-logiccode'));
      var def = KB.keyDefaultMap[logic];
      if (def && !R.showsTip(def.Value)) return;
      ctx.cancelHover();
      var cur = entryOf(KB.keyCurrent, ctx.layer, logic) || def;
      var e = keymapEntry(logic);
      tipKey = logic;
      $tip.find('.key-tip-text').text(cur ? (cur.Show || cur.Value) : (e ? e.Show : ''));
      // Placed right after its key, so a keyboard user reaches the reset from the key with Tab.
      $tip.insertAfter(el).addClass('open');
      var top = el.offsetTop - $tip.outerHeight() - 4;
      $tip.css({ left: el.offsetLeft + 'px', top: Math.max(top, 0) + 'px' });
    }
    function resetTipKey() {
      if (tipKey === null) return;
      var logic = tipKey, def = KB.keyDefaultMap[logic];
      if (!def || !KB.keyCurrent) return;
      if (!Array.isArray(KB.keyCurrent[ctx.layer])) KB.keyCurrent[ctx.layer] = [];
      var list = KB.keyCurrent[ctx.layer], cur = entryOf(KB.keyCurrent, ctx.layer, logic);
      if (!R.keyChanged(cur, def)) return;
      var at = list.indexOf(cur), copy = R.copy(def);
      if (at >= 0) list[at] = copy; else list.push(copy);
      markKey(logic, null);
      $tip.find('.key-tip-text').text(def.Show || def.Value);
      dirty();
    }
    $tip.find('.key-tip-reset').imagebutton({ onClick: resetTipKey });
    $tip.on('mouseenter', ctx.cancelHover).on('mouseleave', function () { ctx.closeLater(hideTip); });
    $tip.on('focusin', ctx.cancelHover);

    /* ----- the picture ----- */

    function build(keymap) {
      KB.keymap = (Array.isArray(keymap) ? keymap : []).filter(function (e) { return e && e.LocationCode !== -1; });
      var $dev = $('#device');
      $dev.device({ width: Number($dev.attr('data-width')) || 810,
        aspectratio: ctx.modelConfig.AspectRatio || '48.148%', keymap: KB.keymap,
        onSingleSelect: function () {
          var logic = Number($(this).attr('data-logiccode'));
          if (!isDisabled(logic)) select(logic);
        },
        onMouseEnter: function () { showTip(this); },
        onMouseLeave: function () { ctx.closeLater(hideTip); } });
      $dev.find('.device-keystate').each(function () {
        var e = keymapEntry(Number($(this).attr('data-logiccode')));
        $(this).attr('aria-label', e ? e.Show || e.KeyName : '');
      }).pressable().on('focus', function () { showTip(this); })
        .on('blur', function (ev) {
          if (!($tip[0].contains(ev.relatedTarget))) ctx.closeLater(hideTip);
        });
      $dev.find('.device-keylight').each(function () {
        var e = KB.keymap[Number($(this).attr('data-index'))];
        $(this).attr('aria-label', e ? 'LED ' + (e.Show || e.KeyName) : '');
      });
      $tip.on('focusout', function (ev) {
        var to = ev.relatedTarget;
        if (!to || (!$tip[0].contains(to) && !$(to).hasClass('device-keystate'))) ctx.closeLater(hideTip);
      });
      ctx.showOverlays('keys');
      relayer();
      ctx.emit('picture');
    }

    var model = ctx.modelID;
    ctx.devicePicture(model);
    ctx.Quorin.getModelKeyMap(model, build);

    return {
      assign: assign, relayer: relayer, buildDefaultMap: buildDefaultMap,
      selected: function () { return selected; },
      /* Key overlays hidden (the LED overlays are shown) take no focus. */
      overlaysShown: function (on) {
        $('#device .device-keystate').each(function () {
          var logic = Number($(this).attr('data-logiccode'));
          $(this).pressable(on && !isDisabled(logic));
        });
        if (!on) hideTip();
      }
    };
  };
})(window);
