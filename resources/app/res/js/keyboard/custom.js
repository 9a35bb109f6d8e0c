/*
 * Keyboard page, the custom colour editor: "Led Settings" (LED overlays instead of key
 * overlays), LED selection, "Configuring All" / "Configuring Keys", the paint swatches with
 * the eraser and the "More Color" swatch. The colour list (ctx.config.customLE) is read from
 * the keyboard once per load and sent whole after each painting.
 */
(function (win) {
  'use strict';
  var panels = win.KeyboardPanels = win.KeyboardPanels || {};

  panels.custom = function (ctx) {
    var $ = ctx.$, R = ctx.R, KB = ctx.config;
    var $check = $('#led-settings'), $paint = $('#paint-colors');
    var selected = null;   // LocationCode of the selected LED
    var reading = false, pickr = null;
    var unread = false;    // the colours could not be read: nothing is painted until they are
    var held = null;       // the colours the keyboard is known to hold (read, or a write it accepted)

    function led(index) { return $('#device .device-keylight[data-locationcode="' + index + '"]'); }
    function outline($el, colour) { $el.css('outline', '2px solid ' + colour).css('outline-offset', '-2px'); }
    function outlineList(list) {
      (list || []).forEach(function (e) { outline(led(Number(e.Index)), e.Value); });
    }

    /* The colours are read the first time the custom effect is shown. */
    function readOnce() {
      if (KB.customLE || reading) return;
      reading = true;
      ctx.Quorin.getCustomLE(ctx.key, function (list, name) {
        reading = false;
        // No list is also a keyboard whose colours were never written: only an error is "not read".
        unread = !ctx.got('notice_unread_custom', list, name, function () { return true; }, readOnce);
        ctx.unread($paint, unread, 'notice_unread_custom');
        if (unread) return;
        if (Array.isArray(list)) held = JSON.parse(JSON.stringify(list));
        KB.customLE = held ? JSON.parse(JSON.stringify(held)) : [];
        outlineList(KB.customLE);
      });
    }

    function selectLED(index) {
      selected = selected === index ? null : index;
      $('#device .device-keylight').removeClass('selected').attr('aria-pressed', 'false');
      if (selected !== null) led(selected).addClass('selected').attr('aria-pressed', 'true');
    }

    function paint(colour) {
      // Painting needs the LED overlays: the user is told instead of nothing happening.
      if (!$check.prop('checked')) { ctx.App.warning(ctx.lang('ux_custom_needs_led')); return; }
      if (unread) { ctx.App.warning(ctx.lang('notice_unread_custom')); return; }
      var list = KB.customLE || (KB.customLE = []);
      if ($('input[name=custom-mode]:checked').val() === 'all') {
        R.paintAll(list, colour);
        outline($('#device .device-keylight'), colour);
      } else if (selected !== null) {
        R.setLED(list, selected, colour);
        outline(led(selected), colour);
      } else {
        ctx.App.warning(ctx.lang('ux_custom_needs_key'));
      }
      var sent = JSON.parse(JSON.stringify(list));
      var refused = ctx.sent('notice_failed_custom', function () {
        // Back to the colours the keyboard holds, then read them again.
        KB.customLE = held ? JSON.parse(JSON.stringify(held)) : [];
        $('#device .device-keylight').css('outline', '').css('outline-offset', '');
        outlineList(KB.customLE);
        KB.customLE = null;
        readOnce();
      });
      ctx.Quorin.setCustomLE(ctx.key, list, function (reply) {
        if (reply === true) held = sent;
        refused(reply);
      });
    }

    function mark($on) {
      $paint.children().removeClass('active').attr('aria-pressed', 'false');
      $on.addClass('active').attr('aria-pressed', 'true');
    }
    function swatch(colour, extra) {
      var sw = ctx.template('le-swatch-template');
      $(sw).attr('data-colour', colour).attr('aria-label', colour).css('background', colour).pressable().appendTo($paint);
      if (extra) $(sw).addClass(extra);
      return $(sw);
    }
    R.PAINT_COLORS.forEach(function (c, i) {
      var $s = swatch(c, i === R.PAINT_COLORS.length - 1 ? 'eraser' : '');
      if (i === R.PAINT_COLORS.length - 1) {
        $s.attr('aria-label', 'eraser').css('background', '').append($('<img alt="">').attr('src', 'res/img/keyboard/eraser.png'));
      }
    });
    var $more = swatch(R.MORE_COLOR_INITIAL, 'more');
    $paint.on('click', '.le-swatch', function () {
      mark($(this));
      paint($(this).attr('data-colour'));
    });

    $('#more-color').pressable().on('click', function () {
      win.withColourPicker(win, openPicker);
    });
    function openPicker(Pickr) {
      if (!pickr) {
        pickr = Pickr.create({ el: '#pickr-anchor', theme: 'nano', useAsButton: true, default: $more.attr('data-colour'),
          components: { preview: true, hue: true, interaction: { hex: true, input: true, save: true } },
          i18n: { 'btn:save': ctx.lang('ux_picker_save'), 'aria:btn:save': ctx.lang('ux_picker_save') } });
        pickr.on('save', function (c) {
          if (c) {
            var hex = c.toHEXA().toString(0).substr(0, 7).toLowerCase();
            $more.attr('data-colour', hex).attr('aria-label', hex).css('background', hex);
          }
          pickr.hide();
        });
      }
      pickr.setColor($more.attr('data-colour'), true);
      pickr.show();
    }

    $check.on('change', function () { ctx.showOverlays(this.checked ? 'leds' : 'keys'); });

    ctx.on('picture', function () {
      $('#device .device-keylight').on('click', function () { selectLED(Number($(this).attr('data-locationcode'))); });
      outlineList(KB.customLE);
    });

    return {
      /* The custom effect is shown: overlays after the check box, the colours read once. */
      show: function () {
        ctx.showOverlays($check.prop('checked') ? 'leds' : 'keys');
        readOnce();
      },
      selected: function () { return selected; }
    };
  };
})(window);
