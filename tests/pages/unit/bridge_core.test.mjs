// The two shells' bridges over their shared core: the same cases against the browser shell's
// bridge (a WebSocket) and the desktop shell's (WebKit's message handler), each loaded as its
// shell serves it. What a page sees of replies and events must not depend on the shell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const read = (name) => readFileSync(new URL('../../../resources/shell/' + name, import.meta.url), 'utf8');
const core = read('bridge_core.js');
const wait = () => new Promise((resolve) => setTimeout(resolve, 0));

// Each shell as a page sees it: load() gives the bridge, what the page posted (parsed), and
// deliver(frame) for a frame from the shell; the channel is open once load() returns.
const shells = {
  browser() {
    const script = core + '\n' + read('bridge.js');
    let socket = null;
    class FakeWebSocket {
      constructor() { this.sent = []; socket = this; }
      send(text) { this.sent.push(JSON.parse(text)); }
    }
    const page = {
      location: { pathname: '/app.html', protocol: 'http:', host: '127.0.0.1:5000' },
      document: { body: null, addEventListener() {} },
      screen: {}, WebSocket: FakeWebSocket, console, setTimeout,
    };
    page.window = page.parent = page.top = page;
    vm.createContext(page);
    vm.runInContext('(function (CONFIG) {\n' + script + '\n})({"dpiPage":"/dpi.html"});', page);
    socket.onopen();
    return {
      bridge: page.shellBridge,
      posted: () => socket.sent.filter((m) => m.shell === undefined),
      deliver: (m) => socket.onmessage({ data: JSON.stringify(m) }),
    };
  },
  desktop() {
    const script = core + '\n' + read('desktop_bridge.js');
    const sent = [];
    const page = {
      webkit: { messageHandlers: { shell: { postMessage: (text) => sent.push(JSON.parse(text)) } } },
      addEventListener() {},  // the header's drag listener, not what these cases look at
      console, setTimeout,
    };
    page.window = page.parent = page;
    vm.createContext(page);
    vm.runInContext('(function (CONFIG) {\n' + script + '\n})({"window":"main"});', page);
    return {
      bridge: page.shellBridge,
      posted: () => sent.filter((m) => m.shell === undefined),
      deliver: (m) => page.__shellReceive(JSON.parse(JSON.stringify(m))),
    };
  },
};

// Values made inside the page belong to its realm: compared by their JSON.
const same = (a, b) => assert.equal(JSON.stringify(a), JSON.stringify(b));

for (const [kind, load] of Object.entries(shells)) {
  test(`${kind}: requests are numbered, and each reply reaches its own callback once`, () => {
    const { bridge, posted, deliver } = load();
    const replies = [];
    bridge.send('GetDPI', { Device: 'a' }, (m) => replies.push(['dpi', m]));
    bridge.send('CheckDriver');
    bridge.send('GetDeviceList', undefined, (m) => replies.push(['list', m]));
    same(posted(), [{ id: 1, name: 'GetDPI', payload: { Device: 'a' } }, { id: 2, name: 'CheckDriver' },
      { id: 3, name: 'GetDeviceList' }]);
    deliver({ id: 3, name: 'GetDeviceList.callback', payload: {} });
    deliver({ id: 1, name: 'error', payload: false });
    deliver({ id: 1, name: 'GetDPI.callback', payload: 'again' });  // a second answer finds no callback
    deliver({ id: 2 });                                               // no reply: nothing to call
    deliver({ id: 99, name: 'Stray.callback' });
    same(replies, [['list', { name: 'GetDeviceList.callback', payload: {} }], ['dpi', { name: 'error', payload: false }]]);
  });

  test(`${kind}: events before the page listens wait for it, in order, ahead of later ones`, async () => {
    const { bridge, deliver } = load();
    deliver({ name: 'AppReady', payload: '1.0' });
    deliver({ name: 'DeviceListChanged', payload: {} });
    deliver({ payload: 'no name' });
    const first = [], second = [];
    bridge.on((m) => first.push(m.name));
    // Registered right after the first: it gets the held events too.
    bridge.on((m) => second.push(m.name));
    deliver({ name: 'DeviceChanged', payload: { Device: 'a' } });
    await wait();
    deliver({ name: 'UpgradeProgress', payload: 5 });
    same(first, ['AppReady', 'DeviceListChanged', 'DeviceChanged', 'UpgradeProgress']);
    same(second, first);
  });

  test(`${kind}: a page that never listens holds a bounded number of events`, async () => {
    const { bridge, deliver } = load();
    for (let i = 0; i < 1000; i++) deliver({ name: 'MusicLEUpdate', payload: i });
    const seen = [];
    bridge.on((m) => seen.push(m.payload));
    await wait();
    assert.equal(seen.length, 256);
    assert.equal(seen[0], 0);
    assert.equal(seen[255], 255);
  });
}
