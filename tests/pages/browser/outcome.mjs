// What the main window tells the user: its notices and the dialogs of the dialog library.
import { waitFor } from './harness.mjs';

/* The notices shown now, oldest first: [{ kind, text }]. */
export function notices(page) {
  return page.evaluate(() => [...document.querySelectorAll('#notices .notice')].map((n) => ({
    kind: /notice-(success|warning|error)/.exec(n.className)[1], text: n.querySelector('.notice-text').textContent,
  })));
}

export function clearNotices(page) {
  return page.evaluate(() => document.getElementById('notices').replaceChildren());
}

/* Waits for a notice of that kind and text; fails with the notices that were shown instead. */
export async function waitNotice(page, kind, text, timeoutMs = 15000) {
  let last = [];
  await waitFor(`the ${kind} notice "${text}"`, async () => {
    last = await notices(page);
    return last.some((n) => n.kind === kind && n.text === text);
  }, timeoutMs).catch((e) => { throw new Error(`${e.message}; shown: ${JSON.stringify(last)}`); });
}

/* The open dialog: its title, text and button labels (null when none is open). */
export function dialog(page) {
  return page.evaluate(() => {
    const p = document.querySelector('.swal2-popup');
    if (!p || !p.offsetParent) return null;
    const text = (sel) => { const e = p.querySelector(sel); return e && e.offsetParent ? e.textContent : null; };
    return { title: text('.swal2-title'), text: text('.swal2-html-container'),
      confirm: text('.swal2-confirm'), deny: text('.swal2-deny'), cancel: text('.swal2-cancel') };
  });
}

export async function waitDialog(page, title, timeoutMs = 15000) {
  let last = null;
  await waitFor(`the dialog "${title}"`, async () => {
    last = await dialog(page);
    return last && last.title === title;
  }, timeoutMs).catch((e) => { throw new Error(`${e.message}; open: ${JSON.stringify(last)}`); });
  return last;
}

/* Clicks a button of the open dialog ("confirm", "deny" or "cancel") and waits until it has gone. */
export async function answer(page, button) {
  await page.locator(`.swal2-popup .swal2-${button}`).click();
  await page.locator('.swal2-popup').waitFor({ state: 'detached' });
}
