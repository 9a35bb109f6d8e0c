// The pages' layouts in Chromium from the smallest window they are made for (1024 x 600) to
// the designed one (1200 x 900): every button, tab, field and list entry of the mouse page
// (each of its tabs), the keyboard page (each of its tabs, custom lighting on) and the macro
// manager can be brought into view, nothing must be scrolled sideways, the lists keep a usable
// height and a panel holding more than it shows scrolls; the texts of the drop-down entries,
// slider labels and buttons read at 4.5:1 or better. Screenshots with a drop-down list
// open are kept for review.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startProgram, launchBrowser, openMainPage, chooseFirstModel, screenshotDir, waitFor } from './harness.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const WALK = fs.readFileSync(path.join(here, 'layout_walk.js'), 'utf8');
const CONTRAST = fs.readFileSync(path.join(here, 'contrast.js'), 'utf8');
const SIZES = [{ width: 1024, height: 600 }, { width: 1200, height: 900 }];

let mouseProgram, keyboardProgram, browser;

before(async () => {
  mouseProgram = await startProgram();
  keyboardProgram = await startProgram({ keep: 'keyboard' });
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (mouseProgram) await mouseProgram.stop();
  if (keyboardProgram) await keyboardProgram.stop();
});

const walk = (page, scope) => page.evaluate(([src, sc]) => (0, eval)(src)(sc), [WALK, scope || null]);
const inFrame = (page, fn, arg) => page.evaluate(([src, a]) => {
  const w = document.getElementById('content-frame').contentWindow;
  return (0, eval)(`(${src})`)(w, a);
}, [fn.toString(), arg]);

/* A walk that found nothing wrong, or the list of what it found. */
function assertReachable(result, where, least = 20) {
  const faults = ['outside', 'covered', 'sideways', 'short', 'hidden'].filter((k) => result[k].length)
    .map((k) => `${k}: ${result[k].join('; ')}`);
  assert.ok(result.controls >= least, `${where}: only ${result.controls} controls walked`);
  assert.deepEqual(faults, [], `${where} (${result.view.width}x${result.view.height})`);
}

/* The texts of the drop-down entries, slider labels and buttons of both documents read at 4.5:1 or better. */
async function assertLegible(page, where) {
  const found = await page.evaluate((src) => {
    const check = (0, eval)(src);
    return check(document).concat(check(document.getElementById('content-frame').contentDocument));
  }, CONTRAST);
  for (const kind of ['option', 'slider label', 'button']) {
    assert.ok(found.some((c) => c.kind === kind), `${where}: no ${kind} checked`);
  }
  assert.deepEqual(found.filter((c) => !(c.ratio >= 4.5)), [], `${where}: texts below 4.5:1`);
}

/* Each entry of a navigation bar in the content page in turn, walking the page at each. */
async function walkTabs(page, barId, where) {
  const count = await inFrame(page, (w, id) => w.document.querySelectorAll(`#${id} li`).length, barId);
  assert.ok(count >= 2, `${where}: the ${barId} bar has ${count} tabs`);
  for (let i = 0; i < count; i++) {
    await inFrame(page, (w, [id, n]) => w.$(`#${id}`).navbar(n), [barId, i]);
    assertReachable(await walk(page), `${where}, tab ${i + 1} of ${barId}`);
  }
}

/* A drop-down list of the content page opened by its own click, for the screenshot. */
async function screenshotWithListOpen(page, selector, file) {
  const frame = page.frameLocator('#content-frame');
  await frame.locator(selector).first().scrollIntoViewIfNeeded();
  await frame.locator(selector).first().focus();
  // Headless Chromium draws a select's pop-up outside the page: it is opened as a list box
  // in place (the same options and colours), so the picture shows them.
  await inFrame(page, (w, sel) => {
    const s = w.document.querySelector(sel);
    s.setAttribute('size', String(Math.min(8, s.options.length)));
    s.style.position = 'relative';
    s.style.zIndex = '50';
    s.style.height = 'auto';
  }, selector);
  await page.screenshot({ path: path.join(screenshotDir(), file) });
  await inFrame(page, (w, sel) => {
    const s = w.document.querySelector(sel);
    s.removeAttribute('size');
    s.style.position = s.style.zIndex = s.style.height = '';
  }, selector);
}

for (const size of SIZES) {
  const tag = `${size.width}x${size.height}`;

  test(`mouse page and macro manager at ${tag}: every control reachable`, async () => {
    const page = await openMainPage(browser, mouseProgram);
    await page.setViewportSize(size);
    // The first visit chooses the model; later ones find the mouse page at once.
    const src = await page.waitForFunction(() => {
      const s = document.getElementById('content-frame').getAttribute('src');
      return (s === 'model_select.html' || s === 'mouse.html') && s;
    });
    if ((await src.jsonValue()) === 'model_select.html') await chooseFirstModel(page);
    await page.waitForFunction(() => {
      const w = document.getElementById('content-frame').contentWindow;
      return w && w.document.querySelectorAll('#key-list li').length > 0 && w.document.querySelectorAll('#set-tabs li').length > 0;
    });
    await screenshotWithListOpen(page, '#dpi-levels', `layout-mouse-${tag}-chromium.png`);
    await walkTabs(page, 'set-tabs', 'mouse page');
    await inFrame(page, (w) => w.$('#set-tabs').navbar(0));
    await assertLegible(page, 'mouse page');

    // The key function pop-up of the first key: its lists and openers too.
    await page.frameLocator('#content-frame').locator('#key-list li').first().click();
    await waitFor('the key function pop-up', () => inFrame(page, (w) => w.document.querySelector('.kf-popup.open') !== null));
    assertReachable(await walk(page, '.kf-popup'), 'mouse page with the key function pop-up', 3);
    await screenshotWithListOpen(page, '.kf-popup.open .kf-select', `layout-mouse-keyfunction-${tag}-chromium.png`);

    await page.evaluate(() => $('#tabs').navbar(1));
    await page.waitForFunction(() => {
      const w = document.getElementById('content-frame').contentWindow;
      return document.getElementById('content-frame').getAttribute('src') === 'macro_manager.html' &&
        w && w.document.readyState === 'complete' && w.document.getElementById('category-list') !== null;
    });
    assertReachable(await walk(page), 'macro manager', 10);
    await page.evaluate(() => $('#tabs').navbar(0));
    await page.waitForFunction(() => document.getElementById('content-frame').getAttribute('src') === 'mouse.html');
    await page.close();
  });

  test(`keyboard page at ${tag}: every control reachable, all lighting effects listed`, async () => {
    const page = await openMainPage(browser, keyboardProgram);
    await page.setViewportSize(size);
    await page.waitForFunction(() => {
      const w = document.getElementById('content-frame').contentWindow;
      return document.getElementById('content-frame').getAttribute('src') === 'keyboard.html' &&
        w && w.KBConfig && w.KBConfig.keySaved && w.document.querySelectorAll('#func-tabs li').length > 0;
    }, null, { timeout: 20000 });
    await screenshotWithListOpen(page, '#macro-category', `layout-keyboard-${tag}-chromium.png`);
    await walkTabs(page, 'func-tabs', 'keyboard page');
    await assertLegible(page, 'keyboard page');
    // Every effect of the list can be scrolled to, and the list says so with a scroll bar.
    const effects = await inFrame(page, (w) => {
      const list = w.document.getElementById('le-list');
      return { items: list.querySelectorAll('li').length, bar: list.offsetWidth - list.clientWidth,
        scrolls: list.scrollHeight > list.clientHeight };
    });
    assert.equal(effects.items, 27);
    assert.ok(!effects.scrolls || effects.bar > 0, `the effect list scrolls without a scroll bar: ${JSON.stringify(effects)}`);

    // Custom lighting brings the colour tools and the macro panel's Set button along.
    await inFrame(page, (w) => {
      const custom = Array.from(w.document.querySelectorAll('#le-list li')).find((li) => /custom/i.test(li.textContent));
      if (custom) custom.click();
    });
    assertReachable(await walk(page), 'keyboard page, custom lighting');
    await page.close();
  });
}
