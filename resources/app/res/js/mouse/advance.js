/*
 * Mouse page, Advance tab: report rates of the current mode, sleep times, altitude and sensor
 * switches (the record's AdvanceSetting), and the system mouse settings.
 */
(function (win) {
  'use strict';
  var panels = win.MousePanels = win.MousePanels || {};

  panels.advance = function (ctx) {
    var $ = ctx.$, R = ctx.R, MC = ctx.config, Quorin = ctx.Quorin, doc = ctx.doc;

    function markChoice(sel, v) {
      var $c = $(sel).find('.choice');
      $c.removeClass('active').attr('aria-pressed', 'false');
      $c.filter('[data-value="' + v + '"]').addClass('active').attr('aria-pressed', 'true');
    }
    function choices(sel, labels, onPick) {
      var $g = $(sel).empty();
      labels.forEach(function (label, v) {
        var c = ctx.template('choice-template');
        $(c).attr('data-value', v).text(label).pressable().appendTo($g);
      });
      $g.on('click', '.choice', function () { onPick(Number($(this).attr('data-value'))); });
    }
    function markRates(info) {
      if (info && info.USBReports) markChoice('#usb-rate', info.USBReports[ctx.mode]);
      if (info && info.WLReports) markChoice('#wl-rate', info.WLReports[ctx.mode]);
    }

    function sendAdvance() {
      var i = ctx.info();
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
      Quorin.setAdvanceSetting(ctx.key, a, ctx.sent('notice_failed_advance', function () { ctx.readBackDevice(); }));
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
      if (MC.systemConfig) Quorin.setSystemConfig(MC.systemConfig, ctx.sent('notice_failed_system', readSystem));
    }

    ['#usb-rate', '#wl-rate'].forEach(function (sel) {
      choices(sel, R.REPORT_RATES, function (v) {
        var i = ctx.info();
        if (!i || !i.USBReports || !i.WLReports) return;
        (sel === '#usb-rate' ? i.USBReports : i.WLReports)[ctx.mode] = v;
        markChoice(sel, v);
        Quorin.setReportRate(ctx.key, { USBReports: i.USBReports, WLReports: i.WLReports },
          ctx.sent('notice_failed_report_rate', function () { ctx.readBackDevice(); }));
      });
    });
    var fill = function (sel, labels) {
      var $s = $(sel).empty();
      labels.forEach(function (l, v) { $s.append(new win.Option(l, String(v))); });
      $s.on('change', sendAdvance);
    };
    fill('#wl-primary-sleep', R.PRIMARY_SLEEP);
    fill('#wl-deep-sleep', R.DEEP_SLEEP);
    fill('#ble-primary-sleep', R.PRIMARY_SLEEP);
    fill('#ble-deep-sleep', R.DEEP_SLEEP);
    choices('#altitude', R.ALTITUDES, function (v) {
      var i = ctx.info();
      if (!i || !i.AdvanceSetting) return;
      i.AdvanceSetting.SilentAltitude = v;
      markChoice('#altitude', v);
      sendAdvance();
    });
    $('#ultralow-delay, #ultralow-power, #ripple-control, #move-wakeup').on('change', sendAdvance);
    var adv = ctx.modelConfig.Advance || {};
    $('#row-altitude').toggle(adv.SilentAltitude !== false);
    $('#row-ultralow-delay').toggle(adv.UltralowDelay !== false);
    var info = ctx.info();
    if (info) setAdvanceControls(info.AdvanceSetting);
    markRates(info);

    /* ----- system mouse settings ----- */

    var speed = doc.getElementById('mouse-speed'), doubleClick = doc.getElementById('double-click');
    var pageMode = function () { return $('input[name="wheel-mode"]:checked').val() === 'page'; };
    ctx.slider(speed, null, function (v) {
      if (!MC.systemConfig) return;
      MC.systemConfig.MouseSpeed = v; sendSystem();
    });
    $('#pointer-accuracy').on('change', function () {
      if (!MC.systemConfig) return;
      MC.systemConfig.PointerAccuracy = this.checked; sendSystem();
    });
    $('input[name="wheel-mode"]').on('change', function () {
      if (!MC.systemConfig) return;
      var page = pageMode();
      $('#wheel-lines').prop('disabled', page);
      if (page) { $('#wheel-lines').val('3'); MC.systemConfig.WheelScrollLines = -1; }
      else MC.systemConfig.WheelScrollLines = R.wheelLines($('#wheel-lines').val());
      sendSystem();
    });
    $('#wheel-lines').on('input', function () {
      this.value = this.value.replace(/\D+/g, '');
    }).on('change', function () {
      var n = R.wheelLines(this.value);
      this.value = String(n);
      if (!MC.systemConfig || pageMode()) return;
      MC.systemConfig.WheelScrollLines = n;
      sendSystem();
    });
    ctx.slider(doubleClick, null, function (v) {
      if (!MC.systemConfig) return;
      MC.systemConfig.DoubleClickTime = R.doubleClickTime(v); sendSystem();
    });
    /*
     * The heading names this system; a setting its desktop does not apply (GNOME has no
     * wheel-lines setting) is greyed with a note and its controls take no input, so nothing
     * is offered that would only be stored.
     */
    var SYSTEM_GROUPS = { MouseSpeed: '#sys-speed', PointerAccuracy: '#sys-accuracy', WheelScrollLines: '#sys-wheel',
      DoubleClickTime: '#sys-double-click' };
    var support = null;
    /* Which controls take input: those the desktop applies, once the settings were read. */
    function enableSystem() {
      var unread = $('#sys-speed').hasClass('unread');
      Object.keys(SYSTEM_GROUPS).forEach(function (field) {
        var off = !!support && support[field] !== true;
        if (support) $(SYSTEM_GROUPS[field]).toggleClass('unavailable', off);
        if (support || unread) $(SYSTEM_GROUPS[field]).find('input').prop('disabled', off || unread);
      });
      // The line count follows the wheel mode where the wheel is offered.
      if (!unread && (!support || support.WheelScrollLines === true)) $('#wheel-lines').prop('disabled', pageMode());
    }
    Quorin.getSystemSupport(function (s) {
      if (!s || typeof s !== 'object') return;
      support = s;
      var key = R.systemHeading(s.Platform);
      $('#sys-heading').attr('zqv-lang', key).text(ctx.lang(key));
      enableSystem();
    });
    function readSystem() {
      Quorin.getSystemConfig(function (sc, name) {
        var valid = function (c) { return !!c && typeof c === 'object'; };
        var ok = ctx.got('notice_unread_system', sc, name, valid, readSystem);
        // Not read: the controls take no input and show none of the page's own values.
        ctx.unread('.sys-group', !ok, 'notice_unread_system');
        if (ok) showSystem(sc);
        else MC.systemConfig = null;
        enableSystem();
      });
    }
    function showSystem(sc) {
      MC.systemConfig = sc;
      ctx.setSlider(speed, R.clamp(sc.MouseSpeed, 1, 20));
      $('#pointer-accuracy').prop('checked', !!sc.PointerAccuracy);
      var page = Number(sc.WheelScrollLines) === -1;
      $('input[name="wheel-mode"][value="' + (page ? 'page' : 'lines') + '"]').prop('checked', true);
      $('#wheel-lines').val(page ? '3' : String(R.wheelLines(sc.WheelScrollLines)))
        .prop('disabled', page || $('#sys-wheel').hasClass('unavailable'));
      ctx.setSlider(doubleClick, R.doubleClickSlider(sc.DoubleClickTime));
    }
    readSystem();

    ctx.on('mode', function () { markRates(ctx.info()); });
    ctx.on('deviceChanged', function (newInfo) {
      markRates(newInfo);
      setAdvanceControls(newInfo.AdvanceSetting);
    });
    return {};
  };
})(window);
