/*
 * App: the main window's state and the services its sub-pages use through parent.App.
 *
 * The rules that decide what the header and footer show (selector items, battery icon,
 * firmware text, upgrade offer, which page a tab loads) are pure functions collected in
 * AppRules, exported under node for the tests; the browser part wires them to the page.
 */
(function (root, factory) {
  'use strict';
  var rules = factory();
  if (typeof module === 'object' && module.exports) {
    module.exports = rules;
  } else {
    root.AppRules = rules;
    root.App = createApp(root, rules);
  }

  /* ================================================================ browser part */

  function createApp(win, R) {
    var $ = win.jQuery, Quorin = win.Quorin, document = win.document;

    var App = {
      debug: 0,
      appConfig: { Language: 'en' },
      models: [],
      deviceID: '',
      devices: {},
      modelConfig: null,
      upgrade: false,
      multilang: false,
      reset: false,
      // Attached devices of ours that cannot be used, and the command that gives access.
      unusable: { Devices: [], AccessCommand: '' },
      // The reasons page of the unusable devices is shown beside a working device.
      showingReasons: false,
      tab: -1
    };
    var resetTimer = null;
    var toast = null;

    function lang(key) { return App.multilang ? $.multilang(key) : ''; }
    function frame() { return document.getElementById('content-frame'); }
    function frameWindow() {
      var f = frame();
      try { return f && f.contentWindow; } catch (e) { return null; }
    }
    function loadPage(url) {
      var f = frame();
      if (f) f.setAttribute('src', url);
    }

    /* ----- services for the sub-pages ----- */

    App.getModelInfo = function (modelID) { return R.findModel(App.models, modelID); };
    App.getModelWindow = function () { return $('#modal-window'); };

    function swal() { return win.Swal; }
    function notify(icon, message) {
      if (!swal()) { win.console.log(icon + ': ' + message); return; }
      if (!toast) {
        // A notice never moves the keyboard focus, neither when it comes nor when it goes.
        toast = swal().mixin({ heightAuto: false, toast: true, position: 'bottom-end', showConfirmButton: false, timer: 3000,
          timerProgressBar: true, returnFocus: false, customClass: { popup: 'zqv-toast' } });
      }
      toast.fire({ icon: icon, title: String(message) });
    }
    App.success = function (message) { notify('success', message); };
    App.warning = function (message) { notify('warning', message); };
    App.error = function (message) { notify('error', message); };

    var dialogClass = { popup: 'zqv-dialog', confirmButton: 'zqv-button zqv-button-primary', cancelButton: 'zqv-button' };
    /*
     * opts (optional) for confirm and prompt: confirmText and cancelText (button labels, cancel on the
     * left), placeholder (prompt), modal (only the buttons close it), and for prompt check(value),
     * a Promise of true or a failure text: the dialog stays open showing the text until it is true.
     */
    function dialogOptions(base, opts) {
      if (!opts) return $.extend(base, { confirmButtonText: lang('ux_ok') || 'OK', cancelButtonText: lang('ux_cancel') || 'Cancel' });
      base.confirmButtonText = opts.confirmText || lang('ux_ok') || 'OK';
      base.cancelButtonText = opts.cancelText || lang('ux_cancel') || 'Cancel';
      base.reverseButtons = true;
      if (opts.placeholder) base.inputPlaceholder = opts.placeholder;
      if (opts.modal) { base.allowOutsideClick = false; base.allowEscapeKey = false; }
      return base;
    }
    App.alert = function (title, message, onOK, okText) {
      if (!swal()) { win.alert(message); if (onOK) onOK(); return; }
      swal().fire({ heightAuto: false, title: title, text: message, buttonsStyling: false, customClass: dialogClass,
        confirmButtonText: okText || lang('ux_ok') || 'OK', allowOutsideClick: false }).then(function () { if (typeof onOK === 'function') onOK(); });
    };
    App.confirm = function (title, message, action, opts) {
      if (!swal()) { action(win.confirm(message)); return; }
      swal().fire(dialogOptions({ heightAuto: false, title: title, text: message, showCancelButton: true, buttonsStyling: false,
        customClass: dialogClass }, opts)).then(function (r) {
        if (typeof action === 'function') action(!!r.isConfirmed);
      });
    };
    App.prompt = function (title, message, value, action, opts) {
      if (!swal()) {
        var v = win.prompt(message, value == null ? '' : value);
        action(v !== null, v === null ? '' : v);
        return;
      }
      var settings = dialogOptions({ heightAuto: false, title: title, text: message, input: 'text',
        inputValue: value == null ? '' : String(value), showCancelButton: true, buttonsStyling: false, customClass: dialogClass }, opts);
      if (opts && typeof opts.check === 'function') {
        settings.showLoaderOnConfirm = true;
        settings.preConfirm = function (v) {
          return Promise.resolve(opts.check(v == null ? '' : String(v))).then(function (result) {
            if (result === true) return v == null ? '' : String(v);
            swal().showValidationMessage(String(result));
            return false;
          });
        };
      }
      swal().fire(settings).then(function (r) {
        if (typeof action !== 'function') return;
        if (r.isConfirmed) action(true, r.value == null ? '' : String(r.value));
        else action(false, '');
      });
    };

    App.getLanguage = function (key) { return $.multilang(key); };

    /* ----- outcomes, unsaved work, the firmware update (components/) ----- */

    var notices = null;
    /*
     * A short notice in the corner that does not close an open dialog (kind: success, warning,
     * error); retry (optional) puts "Try again" in it. Returns the notice (null without one).
     */
    App.notice = function (kind, text, retry) {
      var c = document.getElementById('notices');
      if (!notices && c && win.Notices) notices = win.Notices.attach(c, win);
      if (!notices) { win.console.log(kind + ': ' + text); return null; }
      return notices.show(kind, text, typeof retry === 'function' ? { label: lang('notice_retry') || 'Try again', run: retry } : null);
    };
    App.dropNotice = function (n) { if (n && notices) notices.remove(n); };

    /*
     * Changes the program's settings and saves them. done(true) once they are stored; when the
     * save fails a notice names the setting (language key what), the settings are read back and
     * done(false) follows, so the caller shows the stored value again.
     */
    var storedConfig = null;
    function copyConfig(c) { return JSON.parse(JSON.stringify(c)); }
    App.saveSetting = function (what, change, done) {
      if (!storedConfig) storedConfig = copyConfig(App.appConfig);
      change(App.appConfig);
      Quorin.saveAppConfig(App.appConfig, function (r) {
        if (r === true) {
          storedConfig = copyConfig(App.appConfig);
          if (typeof done === 'function') done(true);
          return;
        }
        win.console.log('SaveAppConfig failed: ' + JSON.stringify(r));
        App.notice('error', lang(what));
        Quorin.loadAppConfig(function (cfg) {
          // The file cannot be read either: what was stored last stands.
          App.appConfig = cfg && typeof cfg === 'object' ? cfg : copyConfig(storedConfig);
          if (!App.appConfig.Language) App.appConfig.Language = 'en';
          storedConfig = copyConfig(App.appConfig);
          if (typeof done === 'function') done(false);
        });
      });
    };
    /* The device's state given to the shown page as a device change, and stored as its record's. */
    App.showDeviceState = function (key, info) {
      if (info && App.devices[key]) onDeviceChanged(key, info);
    };
    /* The device list read anew: then(list), or then(null) with a notice offering to try again. */
    var listNotice = null;
    function readDeviceList(then) {
      Quorin.getDeviceList(function (list, name) {
        var ok = name !== 'error' && !!list && typeof list === 'object';
        if (listNotice) { App.dropNotice(listNotice); listNotice = null; }
        if (!ok) {
          win.console.log('GetDeviceList failed: ' + JSON.stringify(list));
          listNotice = App.notice('error', lang('notice_unread_device'), function () { readDeviceList(then); });
        }
        then(ok ? list : null);
      });
    }
    /* Reads the device list again; the page hears the device's record as a device change. */
    App.refreshDevice = function (key, done) {
      readDeviceList(function (list) {
        var d = list ? list[key] : null;
        if (d && d.Info && App.devices[key]) onDeviceChanged(key, d.Info);
        if (typeof done === 'function') done(d && d.Info ? d.Info : null);
      });
    };
    var guard = win.UnsavedGuard ? win.UnsavedGuard.create(win, lang) : null;
    /* The question "apply/save, discard or stay" for a page's unsaved work (see unsaved_guard.js). */
    App.askUnsaved = function (opts, save, later, stay) {
      if (guard) guard.ask(opts, save, later, stay); else if (later) later();
    };
    /* True when the shown page may be left now; otherwise later() runs once the user lets it go. */
    function leavePage(later, stay) {
      return guard ? guard.leave(frameWindow(), later, stay) : true;
    }
    /* The shown page is being left for good: it asks nothing more while the next one loads. */
    function releasePage() {
      var w = frameWindow();
      try { if (w) w.beforePageUnload = null; } catch (e) { /* not our page */ }
    }
    var upgradeDialog = win.UpgradeDialog ? win.UpgradeDialog.create(win, { lang: lang, layer: function () { return App.getModelWindow(); } }) : null;

    App.setLanguage = function () {
      $.multilang.translate(document);
      var w = frameWindow();
      try {
        if (w && w.document) $.multilang.translate(w.document);
      } catch (e) { /* a page from elsewhere: nothing to translate */ }
    };

    App.initLanguage = function (callback) {
      Quorin.loadAppConfig(function (cfg) {
        if (cfg && typeof cfg === 'object') App.appConfig = cfg;
        if (!App.appConfig.Language) App.appConfig.Language = 'en';
        storedConfig = copyConfig(App.appConfig);
        $('#language').val(App.appConfig.Language);
        $.multilang({ path: 'res/lang/', name: 'zqvui', language: App.appConfig.Language, callback: function (code) {
          App.multilang = true;
          document.documentElement.setAttribute('lang', code.substr(0, 2));
          App.setLanguage();
          refreshFooter();
          updateUnusable(); // its tooltip in the language now loaded
          if (typeof callback === 'function') callback();
        } });
      });
    };

    App.setReset = function () {
      App.reset = true;
      if (resetTimer) win.clearTimeout(resetTimer);
      resetTimer = win.setTimeout(function () {
        App.reset = false;
        resetTimer = null;
        // A page showing the reset notice goes back to its usual content.
        var f = frame();
        var page = null;
        try { page = f ? f.contentWindow : null; } catch (e) { page = null; }
        if (page && typeof page.resetStateChanged === 'function') page.resetStateChanged();
      }, 3000);
    };

    /* ----- header and footer ----- */

    /* peer: the wireless peer's state, whose battery is shown as its percentage too. */
    function showIcons(icons, peer) {
      $('#icon-wired').toggle(icons.wired);
      $('#icon-wireless').toggle(icons.wireless);
      if (icons.battery) $('#icon-battery').attr('src', 'res/img/header/' + icons.battery).show();
      else $('#icon-battery').hide();
      var H = win.HeaderInfo, shown = icons.battery && H ? H.batteryText(peer) : '';
      var tip = shown ? H.batteryTooltip(peer, lang) : '';
      $('#battery-text').text(shown).attr('title', tip).toggle(!!shown);
      if (tip) $('#icon-battery').attr('title', tip); else $('#icon-battery').removeAttr('title');
    }

    var firmware = { text: '', offer: null, progress: null };
    function refreshFooter() {
      $('#firmware-version').text(firmware.text);
      if (firmware.progress !== null) {
        $('#upgrade-status').text(firmware.progress).show();
        $('#upgrade-button').hide();
      } else if (firmware.offer) {
        $('#upgrade-status').text(lang(firmware.offer)).show();
        // Never a second "Update" while one is under way.
        $('#upgrade-button').toggle(!App.upgrade);
      } else {
        $('#upgrade-status').text('').hide();
        $('#upgrade-button').hide();
      }
    }
    function updateFirmware() {
      var fw = R.firmwareInfo(App.deviceID, App.devices, App.models, App.appConfig, lang);
      firmware.text = fw.text;
      firmware.offer = fw.offer;
      if (!App.upgrade) firmware.progress = null; // an upgrade under way keeps its progress shown
      refreshFooter();
    }

    /* ----- tabs and pages ----- */

    var tabLeft = false; // the page let the tab change go (after asking)
    function onTab(index) {
      var d = App.devices[App.deviceID];
      if (!d) return false;
      if (!tabLeft && !leavePage(function () {
        tabLeft = true;
        $('#tabs').navbar(index);
        tabLeft = false;
      })) return false;
      App.tab = index;
      App.showingReasons = false;
      loadPage(R.tabPage(index, d, App.appConfig));
      return true;
    }

    function showTabs(show) {
      if (show) {
        $('#tabs').navbar({ items: [
          { title: 'Configurations', lang: 'func_setting', icon: 'res/img/header/func_setting_1.png' },
          { title: 'MacroManager', lang: 'func_macro_manager', icon: 'res/img/header/func_macro_1.png' }
        ], onSelect: onTab });
        if (App.multilang) $.multilang.translate(document.getElementById('tabs'));
      } else {
        $('#tabs').navbar({ items: [] });
      }
      App.tab = -1;
    }

    /* ----- device selection ----- */

    var selectQuiet = false, deviceLeft = false;
    /* The selector shows key again without loading anything (the page was not left). */
    function reselect(key) {
      selectQuiet = true;
      $('#device-select').deviceselect('select', key);
      selectQuiet = false;
    }
    function selectDevice(key) {
      if (selectQuiet) return;
      var prev = App.deviceID;
      // A device chosen while the one shown is still attached: its page may hold unsaved work.
      if (!deviceLeft && key !== prev && prev && App.devices[prev] && !leavePage(function () {
        deviceLeft = true;
        $('#device-select').deviceselect('select', key);
        deviceLeft = false;
      }, function () { reselect(prev); })) {
        reselect(prev);
        return;
      }
      if (key !== prev) releasePage();
      App.showingReasons = false;
      App.deviceID = key;
      App.modelConfig = null;
      var d = key ? App.devices[key] : null;
      var modelID = d && d.Model ? d.Model.ModelID : 0;
      if (!d || !modelID || modelID === '0') {
        App.deviceID = key ? key : 0;
        updateUnusable();
        showTabs(false);
        loadPage('no_device.html');
        showIcons({ wired: false, wireless: false, battery: null });
        firmware.text = '';
        firmware.offer = null;
        firmware.progress = null;
        refreshFooter();
        return;
      }
      showTabs(false);
      showIcons(R.connectionIcons(d), R.peerState(d));
      updateFirmware();
      updateUnusable();
      // A device in its boot loader runs no firmware: its own page says so and offers it.
      if (R.inBootLoader(d)) { loadPage('boot_loader.html'); return; }
      var resolved = R.resolveModelID(modelID, App.appConfig);
      Quorin.getModelConfig(resolved, function (cfg) {
        if (App.deviceID !== key) return; // another device was chosen meanwhile
        App.modelConfig = cfg;
        if (!cfg) { loadPage('about:blank'); return; }
        showTabs(true);
        $('#tabs').navbar(0);
      });
    }

    function onDeviceList(list) {
      App.devices = list || {};
      var items = R.selectorItems(App.devices, App.appConfig);
      if (win.HeaderInfo) {
        items.forEach(function (it) { it.title = win.HeaderInfo.deviceTitle(App.devices[it.deviceID], App.models, App.appConfig); });
      }
      var before = App.deviceID;
      $('#device-select').deviceselect({ items: items });
      // The device still shown: its footer follows its newer record (a new firmware release).
      if (App.deviceID === before && App.devices[before]) updateFirmware();
    }

    function onDeviceChanged(key, info) {
      var d = App.devices[key];
      if (key === App.deviceID && d) {
        if (d.RFDevice && info) {
          var peer = R.peerState(d, info);
          if (peer) showIcons({ wired: false, wireless: true, battery: R.batteryIcon(peer) }, peer);
        }
        var w = frameWindow();
        try {
          if (w && typeof w.onDeviceChanged === 'function') w.onDeviceChanged(key, info);
        } catch (e) { win.console.log('device change handler failed: ' + e); }
      }
      if (d) d.Info = info;
    }

    /* ----- unusable devices beside working ones: the header's indicator and the reasons page ----- */

    var indicator = null;
    function updateUnusable() {
      var el = document.getElementById('unusable-indicator');
      if (!indicator && el && win.UnusableIndicator) indicator = win.UnusableIndicator.attach(el, { onOpen: showReasons });
      // With no device selected the content frame explains them itself.
      if (indicator) indicator.update(App.unusable, !!App.deviceID && !!App.devices[App.deviceID], $.multilang);
      // Nothing left to explain: back to the device's page.
      if (App.showingReasons && (!indicator || !indicator.count())) App.closeReasons();
    }
    function showReasons() {
      var open = function () {
        var d = App.devices[App.deviceID];
        App.showingReasons = true;
        // No tab marked: either one, or the page's "Back", brings the device's page back.
        showTabs(!!d && !R.inBootLoader(d) && !!App.modelConfig);
        loadPage('no_device.html');
      };
      if (leavePage(open)) open();
    }
    /* From the reasons page back to the page of the device shown. */
    App.closeReasons = function () {
      App.showingReasons = false;
      var d = App.devices[App.deviceID];
      if (!d) return;
      if (R.inBootLoader(d)) { loadPage('boot_loader.html'); return; }
      showTabs(true);
      $('#tabs').navbar(0);
    };

    function onUnusableDevices(u) {
      App.unusable = R.unusableState(u);
      updateUnusable();
      var w = frameWindow();
      try {
        if (w && typeof w.unusableDevicesChanged === 'function') w.unusableDevicesChanged();
      } catch (e) { win.console.log('unusable devices handler failed: ' + e); }
    }

    function onUpgradeProgress(key, progress) {
      var text = R.upgradeProgressText(key, progress, App.deviceID, App.devices, lang);
      if (text === null) return;
      firmware.progress = text;
      refreshFooter();
      if (upgradeDialog) upgradeDialog.progress(progress);
    }

    App.selectModel = function (modelID) {
      // "Reselect Model" leaves the mouse page: unapplied key changes are asked about first.
      if (!leavePage(function () { chooseModel(modelID); })) return;
      chooseModel(modelID);
    };
    function chooseModel(modelID) {
      releasePage();
      var key = App.deviceID;
      App.saveSetting('notice_failed_model', function (c) { c.ModelSelect = modelID; }, function (ok) {
        if (App.deviceID !== key || !App.devices[key]) return; // another device was chosen meanwhile
        // Not stored: the model stored before is shown again (the choice when none is).
        showModel(key, ok ? modelID : R.resolveModelID(App.devices[key].Model.ModelID, App.appConfig));
      });
    }
    function showModel(key, modelID) {
      $('#device-select').deviceselect('picture', key, 'device/' + modelID + '/device.png',
        win.HeaderInfo ? win.HeaderInfo.deviceTitle(App.devices[key], App.models, App.appConfig) : undefined);
      Quorin.getModelConfig(modelID, function (cfg) {
        if (App.deviceID !== key) return;
        App.modelConfig = cfg;
        loadPage(modelID === R.BASE_VARIANT_MODEL ? 'model_select.html' : 'mouse.html');
        var d = App.devices[key];
        if (d && !d.RFDevice) updateFirmware();
      });
    }

    /* "Update": unsaved work first, then the question, then the update with the window locked. */
    function upgradeClicked() {
      if (App.upgrade) return;
      var target = R.upgradeTarget(App.deviceID, App.devices, App.appConfig);
      if (!target) return;
      var summary = win.UpgradeDialog ? win.UpgradeDialog.summary(target, App.devices, App.models, App.appConfig, R) : null;
      var ask = function () {
        if (upgradeDialog) upgradeDialog.ask(summary, function () { runUpgrade(target, summary); });
        else runUpgrade(target, summary);
      };
      if (leavePage(ask)) ask();
    }
    App.startUpgrade = upgradeClicked;

    function runUpgrade(target, summary) {
      if (App.upgrade) return;
      App.upgrade = true;
      releasePage(); // asked about before the question; the device's page is shown anew afterwards
      $('#upgrade-button').hide();
      if (upgradeDialog) upgradeDialog.lock(summary);
      Quorin.upgradeFireware(target.Device, target.ModelID, function (reply) {
        App.upgrade = false;
        if (reply !== true) win.console.log('UpgradeFireware failed:', reply);
        var after = function () {
          if (reply === true) {
            // Over: the first device is shown anew (the one upgraded may have a new key).
            var items = R.selectorItems(App.devices, App.appConfig);
            deviceLeft = true; // the page was asked about before the update
            if (items.length) $('#device-select').deviceselect('select', items[0].deviceID);
            else updateFirmware();
            deviceLeft = false;
            return;
          }
          // The offer comes back so the upgrade can be tried again (a device left in its boot
          // loader is offered it once it is listed as such).
          updateFirmware();
        };
        if (upgradeDialog) upgradeDialog.end(reply, summary, null);
        after();
      });
    }

    /* ----- start ----- */

    function afterLanguage() {
      Quorin.getSoftwareVersion(function (v) {
        $('#software-version').text(R.versionText(v));
      });
      // The answer is read on the shell's side, the pushed lists on the device manager's: an
      // answer read before a change can come after the list pushed for it. Every change of the
      // devices listed is pushed after it happens, so a list pushed since the read was asked
      // for stands, and the answer only fills in when none came.
      var pushed = Quorin.listsPushed;
      readDeviceList(function (list) {
        if (!list) return; // the notice offers the read again; the list's changes come as they happen
        if (Quorin.listsPushed !== pushed) return;
        Quorin.devices = list;
        onDeviceList(Quorin.devices);
      });
      Quorin.getUnusableDevices(onUnusableDevices);
    }

    App.start = function () {
      $('#logo').imagebutton({ onClick: function () { Quorin.openDevTools(); } });
      $('#header').header({ controls: true,
        minimizeIcon: 'res/img/header/minimize_1.png', closeIcon: 'res/img/header/close_1.png',
        minimizeLang: 'ux_tip_minimize', closeLang: 'ux_tip_close',
        onMinimizeClick: function () { Quorin.minimizeApp(); },
        onCloseClick: function () { Quorin.closeApp(); } });
      $('#device-select').deviceselect({ items: [], onSelect: selectDevice,
        prevIcon: 'res/img/header/arrow_left_1.png', nextIcon: 'res/img/header/arrow_right_1.png' });
      $('#tabs').navbar({ items: [], onSelect: onTab });
      $('#language').on('change', function () {
        var chosen = $(this).val();
        var change = function () {
          $('#language').val(chosen);
          App.saveSetting('notice_failed_language', function (c) { c.Language = chosen; }, function (ok) {
            if (ok) win.location.reload();
            else $('#language').val(App.appConfig.Language);
          });
        };
        if (leavePage(change)) { change(); return; }
        $('#language').val(App.appConfig.Language); // until the page lets the change go
      });
      $('#upgrade-button').on('click', upgradeClicked);
      // Focus on the header: the content frame's pop-ups close first as well.
      R.bindEscape(win, function () { Quorin.closeApp(); }, function () {
        var f = document.getElementById('content-frame');
        var inner = null;
        try { inner = f && f.contentDocument; } catch (e) { inner = null; }
        return [document, inner];
      });

      Quorin.getModelList(function (list) {
        App.models = Array.isArray(list) ? list : [];
        Quorin.on('DeviceListChanged', onDeviceList);
      });
      Quorin.ready(function () {
        Quorin.listen();
        Quorin.on('DeviceChanged', onDeviceChanged);
        Quorin.on('UpgradeProgress', onUpgradeProgress);
        Quorin.on('UnusableDevicesChanged', onUnusableDevices);
        Quorin.on('AppReady', function () { App.initLanguage(afterLanguage); });
        App.initLanguage(afterLanguage);
      });
    };

    // Test hooks: the page tests drive the state directly through these.
    App._selectDevice = selectDevice;
    App._onDeviceList = onDeviceList;
    App._onDeviceChanged = onDeviceChanged;

    if ($) $(function () { App.start(); });
    return App;
  }
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  var BASE_VARIANT_MODEL = '0x00710012';
  var NO_UPGRADE_DONGLE = '0x01660004';

  function num(v) {
    if (typeof v === 'number') return v;
    if (typeof v === 'string' && v.trim() !== '') {
      var n = Number(v.trim());
      return isFinite(n) ? n : 0;
    }
    return 0;
  }
  function hex(n, len) {
    var s = (num(n) >>> 0).toString(16).toUpperCase();
    while (s.length < len) s = '0' + s;
    return s;
  }
  function highByte(v) { return (num(v) >> 8) & 0xff; }

  /* A device listed while it sits in its boot loader (the boot loader's own interface). */
  var BOOT_LOADER = { VendorID: 0x32C2, ProductID: 0x001B };
  function inBootLoader(d) {
    var h = d && d.HID;
    return !!h && num(h.VendorID) === BOOT_LOADER.VendorID && num(h.ProductID) === BOOT_LOADER.ProductID;
  }

  /* The last model list entry with that ModelID, or null. */
  function findModel(models, modelID) {
    var found = null;
    (models || []).forEach(function (m) { if (m && m.ModelID === modelID) found = m; });
    return found;
  }

  /* The chosen variant stands in for the FWID that several variants share. */
  function resolveModelID(modelID, appConfig) {
    if (modelID === BASE_VARIANT_MODEL && appConfig && appConfig.ModelSelect) return appConfig.ModelSelect;
    return modelID;
  }

  function modelType(d) { return d && d.Model ? d.Model.Type : ''; }

  /* The wireless peer's state of a device record (or of info): Mouse for a mouse, KB for a keyboard. */
  function peerState(d, info) {
    var i = info === undefined ? (d && d.Info) : info;
    if (!i) return null;
    var t = modelType(d);
    if (t === 'Mouse') return i.Mouse || null;
    if (t === 'Keyboard') return i.KB || null;
    return null;
  }

  function batteryIcon(peer) {
    if (!peer || !peer.Online) return 'offline.png';
    if (peer.Charge) return 'battery_charging.png';
    var b = num(peer.Battery);
    if (b === 100) return 'battery_100.png';
    if (b >= 75) return 'battery_75.png';
    if (b >= 50) return 'battery_50.png';
    if (b >= 25) return 'battery_25.png';
    if (b >= 10) return 'battery_10.png';
    if (b >= 5) return 'battery_5.png';
    return 'battery_0.png';
  }

  function connectionIcons(d) {
    if (d && d.RFDevice) return { wired: false, wireless: true, battery: batteryIcon(peerState(d)) };
    return { wired: true, wireless: false, battery: null };
  }

  /* "0071.0004.0103": identity (RealFWID when set) as two groups of four digits, then the version. */
  function identityText(fwid, realFWID, version) {
    var id = num(realFWID) || num(fwid);
    return hex(id >>> 16, 4) + '.' + hex(id & 0xffff, 4) + '.' + hex(num(version) & 0xffff, 4);
  }

  /* The unusable devices as the back end sent them, with every field in its kind. */
  function unusableState(u) {
    var list = u && Array.isArray(u.Devices) ? u.Devices : [];
    return {
      Devices: list.filter(function (d) { return d && typeof d === 'object'; }),
      AccessCommand: u && typeof u.AccessCommand === 'string' ? u.AccessCommand : ''
    };
  }

  /* The models a device of that driver could be, by the model list's type names. */
  function modelsOfDriver(models, driver) {
    var type = { Mouse: 'Mouse', KB: 'Keyboard', Dongle: 'Dongle' }[driver];
    return (models || []).filter(function (m) { return m && (!type || m.Type === type); });
  }

  /* Selector items in list order: no dongles, no wireless twin of a mouse plugged in by cable. */
  function selectorItems(devices, appConfig) {
    var keys = Object.keys(devices || {});
    var items = [];
    keys.forEach(function (k) {
      var d = devices[k];
      if (!d || !d.Model) return;
      var type = d.Model.Type;
      if (type === 'Dongle') return;
      if (d.RFDevice && d.Dongle && devices[d.Dongle]) {
        var dongleInfo = devices[d.Dongle].Info;
        var part = type === 'Keyboard' ? 'KB' : 'Mouse';
        var peerID = dongleInfo && dongleInfo[part] ? num(dongleInfo[part].DeviceID) : 0;
        if (peerID !== 0) {
          var twin = keys.some(function (o) {
            var w = devices[o];
            return w && !w.RFDevice && w.Model && w.Model.Type === type && w.Info && w.Info[part] &&
              num(w.Info[part].DeviceID) === peerID;
          });
          if (twin) return;
        }
      }
      items.push({ deviceID: k, src: 'device/' + resolveModelID(d.Model.ModelID, appConfig) + '/device.png' });
    });
    return items;
  }

  /*
   * Firmware text of the footer and the upgrade offer (a language key or null).
   * text(key) translates.
   */
  function firmwareInfo(key, devices, models, appConfig, text) {
    var d = key && devices ? devices[key] : null;
    if (!d || !d.Model) return { text: '', offer: null };
    if (d.RFDevice) {
      var dongle = d.Dongle ? devices[d.Dongle] : null;
      if (!dongle) return { text: '', offer: null };
      var di = dongle.Info || {};
      var s = text('dongle_firmware_version') + ' V' + identityText(di.FWID, di.RealFWID, di.FWVersion) + ' | ' +
        text(modelType(d) === 'Keyboard' ? 'kb_firmware_version' : 'mouse_firmware_version');
      var peer = modelType(d) === 'Keyboard' ? di.KB : di.Mouse;
      if (peer && (num(peer.RealFWID) || num(peer.FWID)) !== 0 && num(peer.FWVersion) !== 0) {
        s += ' V' + identityText(peer.FWID, peer.RealFWID, peer.FWVersion);
      }
      var dm = dongle.Model || {};
      var entry = findModel(models, dm.ModelID);
      var offer = entry && dm.ModelID !== NO_UPGRADE_DONGLE && highByte(di.FWVersion) < highByte(entry.FWVersion);
      return { text: s, offer: offer ? 'dongle_firmware_avalable' : null };
    }
    var info = d.Info || {};
    var t = text('firmware_version') + ' V' + identityText(info.FWID, info.RealFWID, info.FWVersion);
    var resolved = resolveModelID(d.Model.ModelID, appConfig);
    var e = findModel(models, resolved);
    // A device in its boot loader runs no application: it is always offered the upgrade.
    var wiredOffer = resolved !== BASE_VARIANT_MODEL && e &&
      (inBootLoader(d) || highByte(info.FWVersion) < highByte(e.FWVersion));
    return { text: t, offer: wiredOffer ? 'firmware_avalable' : null };
  }

  /* What "Update" flashes: the dongle of a wireless entry, or the wired device itself. */
  function upgradeTarget(key, devices, appConfig) {
    var d = key && devices ? devices[key] : null;
    if (!d || !d.Model) return null;
    if (d.RFDevice) {
      var dongle = d.Dongle ? devices[d.Dongle] : null;
      if (!dongle || !dongle.Model) return null;
      return { Device: d.Dongle, ModelID: dongle.Model.ModelID };
    }
    return { Device: key, ModelID: resolveModelID(d.Model.ModelID, appConfig) };
  }

  /* Footer text for an upgrade progress event, or null when it concerns neither the device nor its dongle. */
  function upgradeProgressText(eventKey, progress, selected, devices, text) {
    if (!selected) return null;
    if (eventKey === selected) return text('firmware_upgrade_progress') + ' ' + progress + '%';
    var d = devices ? devices[selected] : null;
    if (d && d.RFDevice && d.Dongle && eventKey === d.Dongle) {
      return text('dongle_firmware_upgrade_progress') + ' ' + progress + '%';
    }
    return null;
  }

  /* The page tab index loads for device record d. */
  function tabPage(index, d, appConfig) {
    if (index === 1) return 'macro_manager.html';
    var type = modelType(d);
    if (type === 'Keyboard') return 'keyboard.html';
    if (type === 'Mouse') {
      return resolveModelID(d.Model.ModelID, appConfig) === BASE_VARIANT_MODEL ? 'model_select.html' : 'mouse.html';
    }
    return 'no_support.html';
  }

  /* "V" and the version text up to its first "+". */
  function versionText(v) {
    if (v == null) return '';
    var s = String(v), plus = s.indexOf('+');
    return 'V' + (plus >= 0 ? s.substr(0, plus) : s);
  }

  /* The variants of the base model, in model list order. */
  function variants(models) {
    return (models || []).filter(function (m) {
      return m && typeof m.ModelID === 'string' && m.ModelID.indexOf(BASE_VARIANT_MODEL + '-') === 0;
    });
  }

  /*
   * What Escape closes before the window: in these documents, a dialog (it closes itself, or
   * stays when it may not be dismissed) or the colour picker (it closes itself when the key
   * is released) is left to its owner; else the innermost open pop-up, palette, editor or tip
   * closes, by its own close button when it has one. True when something was open.
   */
  function closeOpenLayer(docs) {
    var visible = function (el) { return el.getClientRects().length > 0; };
    var list = (docs || []).filter(Boolean);
    for (var i = 0; i < list.length; i++) {
      var doc = list[i];
      if (doc.querySelector('.swal2-container') || doc.querySelector('.pcr-app.visible')) return true;
      var modal = doc.getElementById('modal-window');
      if (modal && visible(modal)) return true;
    }
    for (var j = 0; j < list.length; j++) {
      // Only what floats over the page is a layer; a panel marked open in the page's flow stays.
      var view = list[j].defaultView;
      var open = Array.prototype.filter.call(list[j].querySelectorAll('.open'), function (el) {
        return visible(el) && view && /^(absolute|fixed)$/.test(view.getComputedStyle(el).position);
      });
      var inner = open.filter(function (el) { return !open.some(function (o) { return o !== el && el.contains(o); }); });
      if (!inner.length) continue;
      var layer = inner[inner.length - 1];
      var own = Array.prototype.filter.call(layer.querySelectorAll('.kf-close, [data-close]'), function (c) {
        return visible(c) && c.closest('.open') === layer;
      })[0];
      if (own) own.click();
      if (layer.classList.contains('open')) layer.classList.remove('open');
      return true;
    }
    return false;
  }

  /* Escape (not auto-repeated) closes what is open, and with nothing open the window to the tray. */
  function bindEscape(win, action, docs) {
    win.document.addEventListener('keydown', function (e) {
      if ((e.key !== 'Escape' && e.key !== 'Esc') || e.repeat || win.keyCaptureOpen) return;
      if (closeOpenLayer(docs ? docs() : [win.document])) return;
      action();
    });
  }

  return {
    BASE_VARIANT_MODEL: BASE_VARIANT_MODEL,
    findModel: findModel,
    resolveModelID: resolveModelID,
    peerState: peerState,
    batteryIcon: batteryIcon,
    connectionIcons: connectionIcons,
    identityText: identityText,
    unusableState: unusableState,
    modelsOfDriver: modelsOfDriver,
    selectorItems: selectorItems,
    inBootLoader: inBootLoader,
    firmwareInfo: firmwareInfo,
    upgradeTarget: upgradeTarget,
    upgradeProgressText: upgradeProgressText,
    tabPage: tabPage,
    versionText: versionText,
    variants: variants,
    closeOpenLayer: closeOpenLayer,
    bindEscape: bindEscape
  };
});
