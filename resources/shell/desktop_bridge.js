// The bridge between a page and the desktop shell: the same `shellBridge` object as the
// browser shell's bridge, over the same core (bridge_core.js), carried by WebKit's script
// message handler "shell" instead of a WebSocket. The shell serves the core and this file as
// /__shell/bridge.js wrapped as (function (CONFIG) { <core> <this file> })({"window":
// "main" | "dpi"}) and answers by calling window.__shellReceive(frame) in the window's top
// page.
(function () {
  'use strict';
  if (window.shellBridge) return;
  // Pages inside a frame of a window share its bridge: one channel per window.
  try {
    if (window.parent !== window && window.parent.shellBridge) {
      window.shellBridge = window.parent.shellBridge;
      return;
    }
  } catch (e) { /* a foreign parent: this page has no bridge */ }
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.shell;
  if (!handler) return;

  var dialogs = {};
  function post(obj) { handler.postMessage(JSON.stringify(obj)); }
  var core = bridgeCore(post);

  window.__shellReceive = function (m) {
    if (!m || typeof m !== 'object') return;
    if (m.shell === 'dialog') {
      var resolve = dialogs[m.id];
      delete dialogs[m.id];
      if (resolve) resolve(typeof m.path === 'string' ? m.path : null);
      return;
    }
    core.receive(m);
  };

  // The native dialog answers with the chosen path, or null when the user cancelled.
  function fileDialog(kind, options) {
    options = options || {};
    var id = core.nextId();
    return new Promise(function (resolve) {
      dialogs[id] = resolve;
      post({shell: kind, id: id, payload: {
        title: typeof options.title === 'string' ? options.title : '',
        defaultPath: typeof options.defaultPath === 'string' ? options.defaultPath : '',
        filters: Array.isArray(options.filters) ? options.filters : []}});
    });
  }

  window.shellBridge = {
    window: CONFIG.window,
    send: core.send,
    on: core.on,
    // The channel is open as soon as the page runs.
    ready: function (callback) { if (typeof callback === 'function') core.call(callback); },
    openFileDialog: function (options) { return fileDialog('openFile', options); },
    saveFileDialog: function (options) { return fileDialog('saveFile', options); }
  };
  // The shell holds what it sends until the page's bridge is there to take it.
  post({shell: 'hello'});
})();
