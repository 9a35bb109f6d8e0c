/*
 * Quorin: the pages' only road to the back end.
 *
 * One function per back-end message; each builds the request, sends it through the shell's
 * bridge and hands the reply's payload to the caller's callback. Without a bridge (the page
 * opened outside the shell) each function answers at once with a fixed stand-by value and
 * sends nothing. Under node the factory and the pure helpers are exported for the tests.
 */
(function (root, factory) {
  'use strict';
  var mod = factory();
  if (typeof module === 'object' && module.exports) {
    module.exports = mod;
  } else {
    root.Quorin = mod.createQuorin(root.shellBridge, {});
  }
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  var NO_CALLBACK = {}; // stand-by marker: the callback is not called at all

  /* Upper-case hexadecimal of n, left-padded with zeros to len digits. */
  function decToHex(n, len) {
    var v = Number(n);
    if (!isFinite(v)) v = 0;
    v = Math.trunc(v);
    if (v < 0) v = v >>> 0; // two's complement view for negative inputs
    var s = v.toString(16).toUpperCase();
    len = Number(len) || 0;
    while (s.length < len) s = '0' + s;
    return s;
  }

  /*
   * The message table: function name → [message name, stand-by value, payload keys].
   * The function's leading arguments fill the payload keys in order; the last argument is the
   * callback.
   */
  var MESSAGES = {
    getSoftwareVersion: ['GetSoftwareVersion', NO_CALLBACK, null],
    getDeviceList: ['GetDeviceList', NO_CALLBACK, null],
    getUnusableDevices: ['GetUnusableDevices', { Devices: [], AccessCommand: '' }, null],
    getCurrentProfile: ['GetProfile', null, ['ModelID']],
    setCurrentProfile: ['SetProfile', false, ['ModelID', 'Profile']],
    importProfile: ['ImportProfile', false, ['ModelID', 'Path']],
    exportProfile: ['ExportProfile', false, ['ModelID', 'Profile', 'Path']],
    setLE: ['SetLEDEffect', false, ['Device', 'LEDEffect']],
    getCustomLE: ['GetCustomLE', null, ['Device']],
    setCustomLE: ['SetCustomLE', false, ['Device', 'CustomLE']],
    setMode: ['SetMode', null, ['Device', 'Mode']],
    getDPI: ['GetDPI', null, ['Device']],
    setDPI: ['SetDPI', false, ['Device', 'Mode', 'DPI']],
    setReportRate: ['SetReportRate', false, ['Device', 'ReportRate']],
    setAdvanceSetting: ['SetAdvanceSetting', false, ['Device', 'AdvanceSetting']],
    getConfigData: ['GetConfigData', null, ['Device']],
    setConfigData: ['SetConfigData', false, ['Device', 'Config']],
    apply: ['SetKeyDefine', false, ['Device', 'Profile']],
    reset: ['Reset', false, ['Device']],
    getMacroCategorys: ['GetMacroCategorys', [], null],
    getMacros: ['GetMacros', [], ['Category']],
    addMacroCategory: ['AddMacroCategory', null, ['Category']],
    delMacroCategory: ['DelMacroCategory', null, ['Category']],
    addMacro: ['AddMacro', null, ['Category', 'Name']],
    delMacro: ['DelMacro', null, ['Category', 'Name']],
    readMacro: ['ReadMacro', null, ['Category', 'Name']],
    saveMacro: ['SaveMacro', null, ['Category', 'Name', 'Macrofile']],
    importMacro: ['ImportMacro', null, ['Path']],
    exportMacro: ['ExportMacro', null, ['Name', 'Macrofile', 'Path']],
    upgradeFireware: ['UpgradeFireware', false, ['Device', 'ModelID']],
    loadAppConfig: ['LoadAppConfig', false, null],
    saveAppConfig: ['SaveAppConfig', false, ['Config']],
    getSystemConfig: ['GetSystemConfig', null, null],
    setSystemConfig: ['SetSystemConfig', false, ['Config']],
    getSystemSupport: ['GetSystemSupport', null, null]
  };

  /* Window and application control: sent without a callback. */
  var COMMANDS = {
    openDevTools: 'OpenDevTools',
    closeDevTools: 'CloseDevTools',
    closeApp: 'CloseApp',
    minimizeApp: 'MinimizeApp',
    showWindow: 'ShowWindow',
    hideWindow: 'HideWindow'
  };

  function copyValue(v) {
    return v && typeof v === 'object' ? JSON.parse(JSON.stringify(v)) : v;
  }

  /*
   * bridge: the shell's shellBridge (or undefined). env.fetchText(url) → Promise<string> reads
   * a file relative to the page (defaults to fetch); env.log for diagnostics.
   */
  function createQuorin(bridge, env) {
    env = env || {};
    var log = env.log || function () { if (typeof console !== 'undefined') console.log.apply(console, arguments); };
    var fetchText = env.fetchText || function (url) {
      return fetch(url, { cache: 'no-cache' }).then(function (r) {
        if (!r.ok) throw new Error(url + ': HTTP ' + r.status);
        return r.text();
      });
    };
    var hasBridge = !!(bridge && typeof bridge.send === 'function');
    var handlers = {};
    var listening = false;

    var Q = {
      devices: {},
      // How many device lists the back end has pushed ("DeviceListChanged"), handled or not.
      listsPushed: 0,
      hasBridge: hasBridge,
      decToHex: decToHex
    };

    /* Sends one request; the callback gets the reply's payload (also for an "error" reply). */
    Q.send = function (name, payload, callback) {
      if (!hasBridge) return false;
      bridge.send(name, payload, typeof callback === 'function' ? function (reply) {
        callback(reply ? reply.payload : undefined, reply ? reply.name : undefined);
      } : undefined);
      return true;
    };

    Object.keys(MESSAGES).forEach(function (fn) {
      var spec = MESSAGES[fn], name = spec[0], standby = spec[1], keys = spec[2];
      Q[fn] = function () {
        var args = Array.prototype.slice.call(arguments);
        var callback = typeof args[args.length - 1] === 'function' ? args.pop() : null;
        if (!hasBridge) {
          if (callback && standby !== NO_CALLBACK) callback(copyValue(standby));
          return;
        }
        var payload;
        if (keys) {
          payload = {};
          keys.forEach(function (k, i) { payload[k] = args[i]; });
        }
        Q.send(name, payload, callback);
      };
    });

    Object.keys(COMMANDS).forEach(function (fn) {
      Q[fn] = function () { Q.send(COMMANDS[fn]); };
    });

    Q.checkDriver = function () {
      Q.send('CheckDriver', undefined, function (reply) { log('CheckDriver:', reply); });
    };

    /* Runs callback once the bridge's channel is open (at once without a bridge). */
    Q.ready = function (callback) {
      if (hasBridge && typeof bridge.ready === 'function') bridge.ready(callback);
      else callback();
    };

    /* Events: the handler of each event name, replaced by a later registration. */
    Q.on = function (name, handler) {
      handlers[name] = handler;
      if (name === 'DeviceListChanged' && typeof handler === 'function') handler(Q.devices);
    };

    Q.dispatch = function (env) {
      if (!env || typeof env.name !== 'string') return;
      var p = env.payload, h = handlers[env.name];
      switch (env.name) {
        case 'AppReady':
        case 'DPIWindow':
        case 'AppConfig':
        case 'UnusableDevicesChanged':
          if (h) h(p);
          break;
        case 'DeviceListChanged':
          Q.listsPushed++;
          Q.devices = p || {};
          if (h) h(Q.devices);
          break;
        case 'DeviceChanged':
          if (h && p) h(p.Device, p.Info);
          break;
        case 'UpgradeProgress':
          if (h && p) h(p.Device, p.Progress);
          break;
        case 'MusicLEUpdate':
          if (h && p) h(p.Device, p.LEData);
          break;
        default:
          break;
      }
    };

    Q.listen = function () {
      if (!hasBridge || listening || typeof bridge.on !== 'function') return;
      listening = true;
      bridge.on(Q.dispatch);
    };

    /* Native file dialogs; the callback is not called when the user cancels. */
    Q.showOpenDialog = function (filters, callback) {
      if (!hasBridge || typeof bridge.openFileDialog !== 'function') return;
      Promise.resolve(bridge.openFileDialog({ title: 'Open', filters: filters || [] })).then(function (path) {
        if (path) callback(path);
      });
    };
    Q.showSaveDialog = function (filters, callback, defaultPath) {
      if (!hasBridge || typeof bridge.saveFileDialog !== 'function') return;
      var opts = { title: 'Save', filters: filters || [] };
      if (defaultPath) opts.defaultPath = defaultPath;
      Promise.resolve(bridge.saveFileDialog(opts)).then(function (path) {
        if (path) callback(path);
      });
    };

    /* Description files, read relative to the page; the callback gets null when unreadable. */
    function readJSON(url, callback) {
      fetchText(url).then(function (text) {
        return JSON.parse(text);
      }).then(function (v) { callback(v); }, function (err) {
        log('reading ' + url + ' failed: ' + (err && err.message));
        callback(null);
      });
    }
    function modelPath(modelID, file) {
      return 'device/' + encodeURIComponent(String(modelID)) + '/' + file;
    }
    Q.getModelList = function (callback) { readJSON('device/modellist.json', callback); };
    Q.getModelConfig = function (modelID, callback) { readJSON(modelPath(modelID, 'config.json'), callback); };
    Q.getModelKeyMap = function (modelID, callback) { readJSON(modelPath(modelID, 'data/keymap.json'), callback); };
    Q.getDefaultProfile = function (modelID, callback) { readJSON(modelPath(modelID, 'data/profile.json'), callback); };

    return Q;
  }

  return { createQuorin: createQuorin, decToHex: decToHex, MESSAGES: MESSAGES, COMMANDS: COMMANDS };
});
