// Escape closes what is open before it closes the window: the key function pop-up and its
// editors, the stage colour palette, a dialog of the main page; only with nothing open does
// it send "CloseApp" (which hides the window to the tray).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram, launchBrowser, openMainPage, chooseFirstModel, waitFor } from './harness.mjs';

let program, browser, page;

before(async () => {
  program = await startProgram();
  browser = await launchBrowser();
  page = await openMainPage(browser, program);
  await chooseFirstModel(page);
  await page.waitForFunction(() => {
    const w = document.getElementById('content-frame').contentWindow;
    return w && w.document.querySelectorAll('#key-list li').length > 0 && w.document.querySelectorAll('.dpi-row .dpi-color').length > 0;
  });
  // Counted instead of sent: the window stays for the next case.
  await page.evaluate(() => { window.__closed = 0; Quorin.closeApp = () => { window.__closed++; }; });
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

const frame = () => page.frameLocator('#content-frame');
const openLayers = () => page.evaluate(() => {
  const d = document.getElementById('content-frame').contentDocument;
  return Array.from(d.querySelectorAll('.open')).filter((e) => getComputedStyle(e).position === 'absolute').map((e) => e.id);
});
const closed = () => page.evaluate(() => window.__closed);

test('Escape closes the open layer first, the window only when nothing is open', async () => {
  const cases = [
    { what: 'the key function pop-up', open: () => frame().locator('#key-list li').nth(2).click(), layers: ['kf-popup'] },
    { what: 'the stage colour palette', open: () => frame().locator('.dpi-row .dpi-color').first().click(), layers: ['dpi-palette'] },
    { what: 'a dialog of the main page',
      open: () => page.evaluate(() => { Swal.fire({ title: 'x' }); }),
      layers: [], dialog: true },
  ];
  for (const c of cases) {
    // The pointer away from the openers: a pop-up that opens on hover stays shut.
    await page.mouse.move(5, 590);
    await c.open();
    if (c.dialog) await page.waitForSelector('.swal2-container');
    else await waitFor(`${c.what} open`, async () => (await openLayers()).join() === c.layers.join());
    const before = await closed();
    // Focus where the user left it: in the content page for its layers, the main page for its dialog.
    await page.keyboard.press('Escape');
    if (c.dialog) await page.waitForSelector('.swal2-container', { state: 'detached' });
    else await waitFor(`${c.what} closed`, async () => (await openLayers()).length === 0);
    assert.equal(await closed(), before, `${c.what}: the window was closed as well`);
  }
  // Nothing open: the window goes to the tray.
  await page.mouse.move(5, 590);
  assert.deepEqual(await openLayers(), []);
  await page.keyboard.press('Escape');
  await waitFor('CloseApp', async () => (await closed()) === 1);
});
