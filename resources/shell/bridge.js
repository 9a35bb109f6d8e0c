// The bridge between a page and the browser shell: it gives each page the `shellBridge`
// object over a WebSocket. The shell serves it after the shared core (bridge_core.js), both
// wrapped as (function (CONFIG) { <core> <this file> })({"dpiPage": ..., "nativeDialogs": ...}),
// where CONFIG.dpiPage is the path of the DPI indicator's page and CONFIG.nativeDialogs says
// that the shell shows the system's own open and save dialogs (on Windows).
//
// What a browser cannot do for a page, the bridge does as near as it can:
// - the DPI indicator window is a small panel (a frame holding its page) in the bottom-right
//   corner of the main page, shown, hidden and placed by the shell's window operations;
// - hiding the main window covers the page with a notice and a button that shows it again;
// - file dialogs, where the shell has no native ones, are a small dialog in the page where
//   the user types a path;
// - a notification is a toast in the page;
// - the tray menu is a small button in the bottom-left corner with the menu's items;
// - developer tools: the page is told to use the browser's own (F12).
(function () {
  'use strict';
  if (window.shellBridge) return;
  var isDpi = location.pathname === CONFIG.dpiPage;
  // Pages inside a frame of the main page share its channel: one channel per window.
  if (!isDpi) {
    try {
      if (window.parent !== window && window.parent.shellBridge) {
        window.shellBridge = window.parent.shellBridge;
        return;
      }
    } catch (e) { /* a foreign parent: open a channel of our own */ }
  }
  var windowName = isDpi ? 'dpi' : 'main';
  var topLevel = window.top === window;
  // Frames wait for the channel to open (pending); the core keeps the callbacks and listeners.
  var readyCallbacks = [], pending = [];
  var open = false, ended = false;
  var Z = 2147483600;
  var core = bridgeCore(post);
  var call = core.call;

  // The bridge's own few words, in the page's language (the main page sets <html lang> once its
  // language files are loaded); English where there is no translation.
  var WORDS = {
    zh: {
      ended: 'TELVIK 程序已结束。请重新启动程序，然后从它的新地址打开此页面。',
      hidden: 'TELVIK 仍在后台运行。',
      minimized: 'TELVIK 已最小化。',
      show: '显示',
      Open: '打开',
      Save: '保存',
      Cancel: '取消',
      path: '文件的完整路径'
    },
    en: {
      ended: 'The TELVIK program has ended. Start it again, then open this page from its new address.',
      hidden: 'TELVIK keeps running in the background.',
      minimized: 'TELVIK is minimized.',
      show: 'Show',
      Open: 'Open',
      Save: 'Save',
      Cancel: 'Cancel',
      path: 'Full path of the file'
    }
  };
  function word(key) {
    var code = String(document.documentElement.getAttribute('lang') || 'en').substr(0, 2).toLowerCase();
    var table = WORDS[code] || WORDS.en;
    return table[key] || WORDS.en[key] || key;
  }
  function whenBody(fn) {
    if (document.body) fn(); else document.addEventListener('DOMContentLoaded', fn);
  }
  function el(tag, style, text) {
    var e = document.createElement(tag);
    if (style) e.style.cssText = style;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  var ws = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host +
                         '/__shell/ws?window=' + windowName);
  function post(obj) {
    var text = JSON.stringify(obj);
    if (open) ws.send(text); else if (!ended) pending.push(text);
  }
  ws.onopen = function () {
    open = true;
    ws.send(JSON.stringify({shell: 'hello', screen: {
      x: screen.availLeft || 0, y: screen.availTop || 0,
      width: screen.availWidth || 0, height: screen.availHeight || 0}}));
    pending.splice(0).forEach(function (t) { ws.send(t); });
    readyCallbacks.splice(0).forEach(function (cb) { call(cb); });
  };
  ws.onmessage = function (ev) {
    var m;
    try { m = JSON.parse(ev.data); } catch (e) { return; }
    if (!m || typeof m !== 'object') return;
    if (typeof m.shell === 'string') { shellOperation(m); return; }
    core.receive(m);
  };
  ws.onclose = function () {
    open = false;
    ended = true;
    // A dialog whose answer can no longer come is a cancelled one.
    core.cancelDialogs();
    if (windowName === 'main' && topLevel)
      cover(word('ended'), false);
  };

  // ---- the main window: covered while hidden ----
  var coverEl = null;
  function cover(text, canShow) {
    whenBody(function () {
      uncover();
      coverEl = el('div', 'position:fixed;inset:0;background:rgba(10,10,10,0.94);color:#ddd;z-index:' + (Z + 1) +
        ';display:flex;flex-direction:column;align-items:center;justify-content:center;font:16px sans-serif;gap:16px');
      coverEl.id = '__shell_cover';
      coverEl.appendChild(el('div', 'max-width:480px;text-align:center', text));
      if (canShow) {
        var b = el('button', 'padding:8px 24px;font:inherit;cursor:pointer', word('show'));
        b.onclick = function () { shellBridge.send('ShowWindow'); };
        coverEl.appendChild(b);
      }
      document.body.appendChild(coverEl);
    });
  }
  function uncover() { if (coverEl) { coverEl.remove(); coverEl = null; } }

  // ---- the DPI indicator: a panel in the corner of the main page ----
  function dpiFrame() {
    if (isDpi) { try { return window.frameElement; } catch (e) { return null; } }
    return null;
  }
  if (windowName === 'main' && topLevel) {
    whenBody(function () {
      var f = el('iframe', 'position:fixed;right:20px;bottom:60px;width:300px;height:200px;border:0;' +
                 'display:none;z-index:' + (Z + 2) + ';box-shadow:0 4px 16px rgba(0,0,0,0.6)');
      f.id = '__shell_dpi';
      f.title = 'DPI';
      f.src = CONFIG.dpiPage;
      document.body.appendChild(f);
    });
  }
  function placeDpi(m) {
    var f = dpiFrame();
    if (!f || !m.area) return;
    var right = (m.area.x + m.area.width) - (m.x + (m.width || 300));
    var bottom = (m.area.y + m.area.height) - (m.y + (m.height || 200));
    f.style.right = Math.max(0, right) + 'px';
    f.style.bottom = Math.max(0, bottom) + 'px';
    if (m.width) f.style.width = m.width + 'px';
    if (m.height) f.style.height = m.height + 'px';
  }

  // ---- toasts ----
  var toastBox = null;
  function toast(title, body) {
    whenBody(function () {
      if (!toastBox) {
        toastBox = el('div', 'position:fixed;top:16px;right:16px;display:flex;flex-direction:column;gap:8px;z-index:' +
                      (Z + 3) + ';pointer-events:none');
        toastBox.id = '__shell_toasts';
        document.body.appendChild(toastBox);
      }
      var t = el('div', 'background:#222;color:#eee;border-left:4px solid #e0322d;padding:10px 14px;' +
                 'font:14px sans-serif;max-width:320px;box-shadow:0 2px 8px rgba(0,0,0,0.5)');
      t.className = '__shell_toast';
      t.appendChild(el('div', 'font-weight:bold;margin-bottom:4px', title));
      t.appendChild(el('div', '', body));
      toastBox.appendChild(t);
      setTimeout(function () { t.remove(); }, 6000);
    });
  }

  // ---- the tray menu ----
  var trayEl = null, trayTip = 'TELVIK';
  function tray(items) {
    whenBody(function () {
      if (trayEl) { trayEl.remove(); trayEl = null; }
      if (!items) return;
      trayEl = el('div', 'position:fixed;left:8px;bottom:8px;z-index:' + (Z + 4) + ';font:13px sans-serif');
      trayEl.id = '__shell_tray';
      var menu = el('div', 'display:none;position:absolute;left:0;bottom:30px;background:#222;color:#eee;' +
                    'min-width:140px;box-shadow:0 2px 8px rgba(0,0,0,0.5)');
      items.forEach(function (label, i) {
        var it = el('div', 'padding:6px 12px;cursor:pointer;white-space:nowrap', label);
        it.onmouseenter = function () { it.style.background = '#444'; };
        it.onmouseleave = function () { it.style.background = ''; };
        it.onclick = function () { menu.style.display = 'none'; post({shell: 'tray', index: i}); };
        menu.appendChild(it);
      });
      var button = el('button', 'width:24px;height:24px;border-radius:12px;border:0;background:#333;color:#ccc;' +
                      'opacity:0.6;cursor:pointer;padding:0', '\u2261');
      button.id = '__shell_tray_button';
      button.title = trayTip;
      button.onclick = function () {
        menu.style.display = menu.style.display === 'none' ? 'block' : 'none';
        post({shell: 'trayClick'});
      };
      trayEl.appendChild(menu);
      trayEl.appendChild(button);
      document.body.appendChild(trayEl);
    });
  }

  function shellOperation(m) {
    switch (m.shell) {
      case 'show':
        if (isDpi) { var f = dpiFrame(); if (f) f.style.display = 'block'; } else uncover();
        break;
      case 'hide':
        if (isDpi) { var g = dpiFrame(); if (g) g.style.display = 'none'; }
        else cover(word('hidden'), true);
        break;
      case 'move': placeDpi(m); break;
      // A tab cannot minimise its browser: the page is put away behind the same cover as a
      // hidden window, and "Show" brings it back.
      case 'minimize': if (!isDpi) cover(word('minimized'), true); break;
      case 'devtools':
        if (m.open) console.info('TELVIK: open the browser\'s developer tools with F12 or Ctrl+Shift+I.');
        break;
      case 'notify': if (windowName === 'main' && topLevel) toast(m.title || '', m.body || ''); break;
      case 'tray': if (windowName === 'main' && topLevel) tray(m.items); break;
      case 'dialog': core.dialogAnswered(m); break;
      case 'trayTooltip':
        trayTip = typeof m.text === 'string' && m.text ? m.text : 'TELVIK';
        var tb = document.getElementById('__shell_tray_button');
        if (tb) tb.title = trayTip;
        break;
    }
  }

  // ---- file dialogs: the user types a path ----
  function pathDialog(kind, options) {
    options = options || {};
    return new Promise(function (resolve) {
      whenBody(function () {
        var filters = (options.filters || []).filter(function (f) { return f && f.extensions; });
        var back = el('div', 'position:fixed;inset:0;background:rgba(0,0,0,0.55);z-index:' + (Z + 5) +
                      ';display:flex;align-items:center;justify-content:center;font:14px sans-serif');
        back.className = '__shell_dialog';
        var box = el('div', 'background:#1e1e1e;color:#eee;padding:18px;min-width:420px;' +
                     'box-shadow:0 4px 20px rgba(0,0,0,0.6);display:flex;flex-direction:column;gap:10px');
        box.appendChild(el('div', 'font-weight:bold', word(options.title || (kind === 'open' ? 'Open' : 'Save'))));
        if (filters.length)
          box.appendChild(el('div', 'color:#aaa', filters.map(function (f) {
            return f.name + ' (' + f.extensions.map(function (x) { return '*.' + x; }).join(', ') + ')';
          }).join('; ')));
        var input = el('input', 'padding:6px;font:inherit;background:#111;color:#eee;border:1px solid #555');
        input.type = 'text';
        input.placeholder = word('path');
        input.value = options.defaultPath || '';
        box.appendChild(input);
        var row = el('div', 'display:flex;justify-content:flex-end;gap:8px');
        var cancel = el('button', 'padding:6px 16px', word('Cancel'));
        var ok = el('button', 'padding:6px 16px', word(kind === 'open' ? 'Open' : 'Save'));
        row.appendChild(cancel);
        row.appendChild(ok);
        box.appendChild(row);
        back.appendChild(box);
        function done(value) { back.remove(); resolve(value); }
        cancel.onclick = function () { done(null); };
        ok.onclick = function () {
          var p = input.value.trim();
          if (!p) { done(null); return; }
          var exts = [];
          filters.forEach(function (f) { exts = exts.concat(f.extensions); });
          if (kind === 'save' && exts.length && exts.indexOf('*') < 0 &&
              !exts.some(function (x) { return p.toLowerCase().endsWith('.' + String(x).toLowerCase()); }))
            p += '.' + exts[0];
          done(p);
        };
        input.onkeydown = function (e) {
          if (e.key === 'Enter') ok.onclick();
          else if (e.key === 'Escape') { e.stopPropagation(); done(null); }
        };
        document.body.appendChild(back);
        input.focus();
      });
    });
  }

  // The system's own, where the shell shows them (CONFIG.nativeDialogs).
  function fileDialog(kind, options) {
    if (CONFIG.nativeDialogs) return core.fileDialog(kind === 'open' ? 'openFile' : 'saveFile', options);
    return pathDialog(kind, options);
  }

  window.shellBridge = {
    window: windowName,
    send: core.send,
    on: core.on,
    ready: function (callback) {
      if (typeof callback !== 'function') return;
      if (open) call(callback); else readyCallbacks.push(callback);
    },
    openFileDialog: function (options) { return fileDialog('open', options); },
    saveFileDialog: function (options) { return fileDialog('save', options); }
  };
})();
