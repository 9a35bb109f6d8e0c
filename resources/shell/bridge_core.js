// The part of the page's `shellBridge` that both shells share, whatever carries the frames
// (the browser shell's WebSocket, the desktop shell's script message handler): request
// numbers and their callbacks, the page's listeners, the events that come before the page
// listens, and the shell's native file dialogs. The shells serve it in the same wrapper as their own bridge script, before
// it; that script calls bridgeCore(post) with its way of sending a frame.
function bridgeCore(post) {
  'use strict';
  var nextId = 1, callbacks = {}, listeners = [], dialogs = {};
  // Events that come before the page listens (a shell sends what it held as soon as the
  // bridge says hello, while the page's own scripts are still loading) wait for the first
  // listener; a page that never listens does not make them pile up.
  var early = [], MAX_EARLY = 256, holding = true;

  function call(fn, arg) { try { fn(arg); } catch (e) { console.error(e); } }

  function tell(m) { listeners.slice().forEach(function (l) { call(l, {name: m.name, payload: m.payload}); }); }

  var core = {
    call: call,
    // The shell's own open ('openFile') or save ('saveFile') dialog: resolves with the path
    // the shell answers with ({"shell": "dialog", "id", "path"}), null when the user cancelled.
    fileDialog: function (kind, options) {
      options = options || {};
      var id = nextId++;
      return new Promise(function (resolve) {
        dialogs[id] = resolve;
        post({shell: kind, id: id, payload: {
          title: typeof options.title === 'string' ? options.title : '',
          defaultPath: typeof options.defaultPath === 'string' ? options.defaultPath : '',
          filters: Array.isArray(options.filters) ? options.filters : []}});
      });
    },
    // The shell's "dialog" frame.
    dialogAnswered: function (m) {
      var resolve = dialogs[m.id];
      delete dialogs[m.id];
      if (resolve) resolve(typeof m.path === 'string' ? m.path : null);
    },
    // The channel ended: no answer can come any more.
    cancelDialogs: function () {
      Object.keys(dialogs).forEach(function (id) { var r = dialogs[id]; delete dialogs[id]; r(null); });
    },
    // A frame from the shell that is not one of its own operations: a reply or an event.
    receive: function (m) {
      if (!m || typeof m !== 'object') return;
      if (typeof m.id === 'number') {
        var cb = callbacks[m.id];
        delete callbacks[m.id];
        if (cb && typeof m.name === 'string') call(cb, {name: m.name, payload: m.payload});
        return;
      }
      if (typeof m.name !== 'string') return;
      if (holding) {
        if (early.length < MAX_EARLY) early.push(m);
        return;
      }
      tell(m);
    },
    send: function (name, payload, callback) {
      var m = {id: nextId++, name: String(name)};
      if (payload !== undefined) m.payload = payload;
      if (typeof callback === 'function') callbacks[m.id] = callback;
      post(m);
    },
    on: function (callback) {
      if (typeof callback !== 'function') return;
      listeners.push(callback);
      if (listeners.length > 1) return;
      if (!early.length) { holding = false; return; }
      // Later, so the page can register its handlers right after it starts listening; what
      // arrives meanwhile queues behind the held events.
      setTimeout(function () {
        holding = false;
        early.splice(0).forEach(tell);
      }, 0);
    }
  };
  return core;
}
