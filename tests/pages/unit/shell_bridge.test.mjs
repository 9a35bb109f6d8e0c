// The browser shell's bridge script: the page's side of the channel (queueing until open,
// request numbers and callbacks, events, one channel per window).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

// Served as the shell serves it: the shared core, then the browser shell's own script.
const script = readFileSync(new URL('../../../resources/shell/bridge_core.js', import.meta.url), 'utf8') + '\n' +
  readFileSync(new URL('../../../resources/shell/bridge.js', import.meta.url), 'utf8');

// A page at `pathname` with the bridge loaded as the shell serves it; its WebSocket is fake.
function loadPage(pathname, parent) {
  const sockets = [];
  class FakeWebSocket {
    constructor(url) { this.url = url; this.sent = []; sockets.push(this); }
    send(text) { this.sent.push(JSON.parse(text)); }
    open() { this.onopen(); }
    receive(obj) { this.onmessage({ data: JSON.stringify(obj) }); }
  }
  const page = {
    location: { pathname, protocol: 'http:', host: '127.0.0.1:5000' },
    document: { body: null, addEventListener() {} },
    screen: { availLeft: 0, availTop: 0, availWidth: 1600, availHeight: 900 },
    WebSocket: FakeWebSocket,
    console,
    setTimeout,
  };
  page.window = page;
  page.parent = parent || page;
  page.top = parent ? parent.top : page;
  vm.createContext(page);
  vm.runInContext('(function (CONFIG) {\n' + script + '\n})({"dpiPage":"/dpi.html"});', page);
  return { page, bridge: page.shellBridge, sockets };
}

test('each window opens its own channel; a page in a frame shares its parent\'s', () => {
  const main = loadPage('/app.html');
  const dpi = loadPage('/dpi.html');
  assert.equal(main.bridge.window, 'main');
  assert.equal(dpi.bridge.window, 'dpi');
  assert.equal(main.sockets[0].url, 'ws://127.0.0.1:5000/__shell/ws?window=main');
  assert.equal(dpi.sockets[0].url, 'ws://127.0.0.1:5000/__shell/ws?window=dpi');
  const inner = loadPage('/mouse.html', main.page);
  assert.equal(inner.bridge, main.bridge);
  assert.equal(inner.sockets.length, 0);
});

test('messages wait for the channel, then follow the hello in order', () => {
  const { bridge, sockets } = loadPage('/app.html');
  let ready = 0;
  bridge.ready(() => ready++);
  bridge.send('GetDeviceList');
  bridge.send('SetDPI', { Device: 'a' }, () => {});
  assert.deepEqual(sockets[0].sent, []);
  assert.equal(ready, 0);
  sockets[0].open();
  assert.deepEqual(sockets[0].sent, [
    { shell: 'hello', screen: { x: 0, y: 0, width: 1600, height: 900 } },
    { id: 1, name: 'GetDeviceList' },
    { id: 2, name: 'SetDPI', payload: { Device: 'a' } },
  ]);
  assert.equal(ready, 1);
});

test('a reply reaches its callback once; events reach every listener; a bare id drops the callback', () => {
  const { bridge, sockets } = loadPage('/app.html');
  sockets[0].open();
  const replies = [], events = [];
  bridge.send('GetDPI', { Device: 'a' }, (m) => replies.push(m));
  bridge.send('SetLEDEffect', {}, (m) => replies.push(m));
  bridge.on((m) => events.push(m));
  sockets[0].receive({ id: 1, name: 'GetDPI.callback', payload: [1, 2] });
  sockets[0].receive({ id: 1, name: 'GetDPI.callback', payload: 'again' });
  sockets[0].receive({ id: 2 });
  sockets[0].receive({ id: 2, name: 'error', payload: false });
  sockets[0].receive({ name: 'DeviceChanged', payload: { Device: 'a' } });
  sockets[0].receive({ payload: 'no name' });
  // Values made inside the page are compared by their JSON (they belong to its realm).
  assert.equal(JSON.stringify(replies), JSON.stringify([{ name: 'GetDPI.callback', payload: [1, 2] }]));
  assert.equal(JSON.stringify(events), JSON.stringify([{ name: 'DeviceChanged', payload: { Device: 'a' } }]));
});

test('a throwing callback does not stop the others', () => {
  const { bridge, sockets } = loadPage('/app.html');
  sockets[0].open();
  const seen = [];
  const quiet = console.error;
  console.error = () => {};
  try {
    bridge.on(() => { throw new Error('page fault'); });
    bridge.on((m) => seen.push(m.name));
    sockets[0].receive({ name: 'AppReady' });
  } finally {
    console.error = quiet;
  }
  assert.deepEqual(seen, ['AppReady']);
});
