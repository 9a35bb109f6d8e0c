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

  function post(obj) { handler.postMessage(JSON.stringify(obj)); }
  var core = bridgeCore(post);

  window.__shellReceive = function (m) {
    if (!m || typeof m !== 'object') return;
    if (m.shell === 'dialog') { core.dialogAnswered(m); return; }
    core.receive(m);
  };

  window.shellBridge = {
    window: CONFIG.window,
    send: core.send,
    on: core.on,
    // The channel is open as soon as the page runs.
    ready: function (callback) { if (typeof callback === 'function') core.call(callback); },
    // The native dialog answers with the chosen path, or null when the user cancelled.
    openFileDialog: function (options) { return core.fileDialog('openFile', options); },
    saveFileDialog: function (options) { return core.fileDialog('saveFile', options); }
  };
  // The page's drag area (an element marked data-drag-area, the main window's header): a
  // press of the main button on it, outside its controls, moves the window. The shell asks
  // the window system to move it while the button stays down.
  var CONTROLS = 'a,button,input,select,textarea,label,option,li,[tabindex],[role=button],[data-no-drag]';
  function startsMove(target) {
    var el = target && target.nodeType === 1 ? target : target && target.parentElement;
    if (!el || !el.closest) return false;
    var area = el.closest('[data-drag-area]');
    if (!area) return false;
    for (var e = el; e && e !== area; e = e.parentElement) {
      if (e.matches(CONTROLS)) return false;
      // Pictures and texts that answer a click (the logo, the selector's arrows) say so.
      if (window.getComputedStyle(e).cursor === 'pointer') return false;
    }
    return true;
  }
  window.addEventListener('mousedown', function (e) {
    if (e.button !== 0 || e.detail > 1 || !startsMove(e.target)) return;
    e.preventDefault();  // no text selection, no focus change
    post({shell: 'drag'});
  }, true);

  // The shell holds what it sends until the page's bridge is there to take it.
  post({shell: 'hello'});
})();
