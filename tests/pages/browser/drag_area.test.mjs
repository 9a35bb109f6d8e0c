// The header as the window's drag area, as the desktop shell's bridge sees it: the main page
// with the desktop bridge (its message handler recording what the page posts). A press of the
// main button on the header's empty parts asks the shell to move the window; a press on its
// logo, tabs, device selector, language list or window buttons, another button or a double
// click does not. (The move itself is the desktop test's: the window system moves the window.)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startProgram, launchBrowser, sourceDir, newPage } from './harness.mjs';

// As the desktop shell serves it: the shared core, then the shell's own script.
const BRIDGE = ['bridge_core.js', 'desktop_bridge.js']
  .map((name) => fs.readFileSync(path.join(sourceDir, 'resources/shell', name), 'utf8')).join('\n');
let program, browser, page;

before(async () => {
  program = await startProgram();
  browser = await launchBrowser();
  page = await newPage(browser);
  // WebKit's message handler, as the desktop shell registers it.
  await page.addInitScript(() => {
    window.__posted = [];
    window.webkit = { messageHandlers: { shell: { postMessage: (t) => window.__posted.push(JSON.parse(t)) } } };
  });
  await page.route('**/__shell/bridge.js', (route) => route.fulfill({
    contentType: 'application/javascript',
    body: `(function (CONFIG) {\n${BRIDGE}\n})({"window": "main"});`,
  }));
  await page.goto(program.url);
  await page.waitForFunction(() => window.App && document.querySelector('.zqv-header-controls'));
  // Two tabs, as a device gives them.
  await page.evaluate(() => $('#tabs').navbar({ items: [{ title: 'One' }, { title: 'Two' }], onSelect: () => true }));
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

const drags = () => page.evaluate(() => window.__posted.filter((m) => m.shell === 'drag').length);

test('a press on the header moves the window only outside its controls', async () => {
  const header = await page.locator('#header').boundingBox();
  const tabs = await page.locator('#tabs').boundingBox();
  const lastTab = await page.locator('#tabs li').last().boundingBox();
  const at = (box, dx = 0.5, dy = 0.5) => ({ x: box.x + box.width * dx, y: box.y + box.height * dy });
  const boxOf = (sel) => page.locator(sel).first().boundingBox();
  const cases = [
    { what: 'the stretch after the tabs', point: { x: (lastTab.x + lastTab.width + tabs.x + tabs.width) / 2, y: header.y + header.height / 2 }, drag: true },
    { what: 'the header\'s top edge', point: { x: header.x + header.width * 0.45, y: header.y + 2 }, drag: true },
    { what: 'the logo', point: at(await boxOf('#logo')), drag: false },
    { what: 'a tab', point: at(await boxOf('#tabs li')), drag: false },
    { what: 'the language list', point: at(await boxOf('#language')), drag: false },
    { what: 'the device selector', point: at(await boxOf('#device-select')), drag: false },
    { what: 'a window button', point: at(await boxOf('.zqv-header-control')), drag: false },
    { what: 'the content below the header', point: { x: header.x + 300, y: header.y + header.height + 40 }, drag: false },
  ];
  for (const c of cases) {
    const before = await drags();
    await page.mouse.move(c.point.x, c.point.y);
    await page.mouse.down();
    await page.mouse.up();
    // The bridge posts while the press is handled: counted once it has been.
    assert.equal(await drags() - before, c.drag ? 1 : 0, c.what);
  }
  const p = cases[0].point;
  const before = await drags();
  await page.mouse.click(p.x, p.y, { button: 'right' });
  await page.mouse.dblclick(p.x, p.y);
  // The double click's first press asks; its second (detail 2) and the right button do not.
  assert.equal(await drags() - before, 1, 'right button and second press of a double click');
});
