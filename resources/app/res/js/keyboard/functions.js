/*
 * Keyboard page, the key assignment area: the four tabs of drawn function keys ("Primary"
 * drawn as a keyboard, "Number Pad", "Media", "Mouse") and the combination row. A function
 * key goes to the selected key; a keyboard key below NumLock also becomes the combination's
 * base key.
 */
(function (win) {
  'use strict';
  var panels = win.KeyboardPanels = win.KeyboardPanels || {};

  panels.functions = function (ctx) {
    var $ = ctx.$, R = ctx.R;
    var $keys = $('#func-keys'), base = null;

    function drawTab(tab) {
      var $panel = $('<div class="func-tab"></div>').attr('data-tab', tab.id).attr('role', 'tabpanel');
      tab.rows.forEach(function (row) {
        var $row = $(ctx.template('func-row-template'));
        row.forEach(function (k) {
          if (!k) { $row.append(ctx.template('func-gap-template')); return; }
          var $k = $(ctx.template('func-key-template')).attr('data-value', k.value)
            .css('flex-grow', k.width).css('flex-basis', (k.width * 40) + 'px');
          var $label = $k.find('.func-label').text(k.label);
          if (k.lang) $label.attr('zqv-lang', k.lang);
          if (k.image) {
            $k.addClass('pictured').find('.func-img').attr('src', k.image);
            $k.attr('title', k.label);
            if (k.lang) $k.attr('zqv-tooltip-lang', k.lang);
          } else {
            $k.find('.func-img').remove();
          }
          $k.attr('aria-label', k.label).pressable().on('click', function () { pick(k); });
          $row.append($k);
        });
        $panel.append($row);
      });
      $keys.append($panel);
    }

    /* "Set" of the combination row needs a base key and a selected key. */
    function refreshSet() {
      var ok = !!base && ctx.panels.keys.selected() !== null;
      $('#combo-set').prop('disabled', !ok).toggleClass('zqv-disabled', !ok);
    }

    function pick(k) {
      if (R.isComboBase(k.value)) {
        base = k;
        $('#combo-base').text(k.label);
        refreshSet();
      }
      if (ctx.panels.keys.selected() === null) {
        // A key of the main block may be picked only as the combination's base; others say what is missing.
        if (!R.isComboBase(k.value)) ctx.App.warning(ctx.lang('ux_select_key_first'));
        return;
      }
      ctx.panels.keys.assign({ value: k.value, lang: k.lang, label: k.label, image: k.image });
    }
    ctx.on('keySelected', refreshSet);

    $keys.empty();
    R.TABS.forEach(drawTab);
    $('#func-tabs').navbar({ items: R.TABS.map(function (t) { return { title: t.title, lang: t.lang }; }),
      onSelect: function (i) {
        $keys.children('.func-tab').hide().eq(i).show();
        return true;
      } });
    $('#func-tabs').navbar(0);

    refreshSet();
    $('#combo-set').on('click', function () {
      if (!base || ctx.panels.keys.selected() === null) return;
      var mods = {};
      $('#combo-row input[type=checkbox]:checked').each(function () { mods[$(this).attr('data-mod')] = true; });
      ctx.panels.keys.assign({ value: R.comboValue(base.value, mods), lang: '', label: R.comboLabel(base.label, mods), image: '' },
        true);
    });
    return {};
  };
})(window);
