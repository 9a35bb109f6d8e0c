/*
 * The body of an async function the web view probe runs in the main page served by the
 * browser shell (WebKitGTK's view of the same pages the desktop shell shows). The test puts
 * the walk of the controls (`walk`) and the contrast check (`contrastOf`) of the Chromium
 * tests before it. It waits for the device page (choosing the first model when asked), walks
 * the page at each entry of its tab bar, checks the contrast on both documents and leaves
 * the focus on a drop-down list in view, for the test to open it.
 */
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, fn) {
  for (let i = 0; i < 600; i++) {
    const v = fn();
    if (v) return v;
    await sleep(50);
  }
  throw new Error('timed out waiting for ' + what);
}
const frame = () => document.getElementById('content-frame');
const inner = () => frame() && frame().contentWindow;
await until('the main page', () => window.App && App.multilang === true);
// `expected` (given before this body): the device page the test is after.
let src = await until(expected, () => {
  const s = frame().getAttribute('src');
  return (s === 'model_select.html' || s === expected) && s;
});
if (src === 'model_select.html') {
  const tile = await until('the model tiles', () => inner().document.querySelector('.model-tile'));
  tile.click();
  src = await until('the mouse page', () => frame().getAttribute('src') === 'mouse.html' && 'mouse.html');
}
const bar = src === 'mouse.html' ? 'set-tabs' : 'func-tabs';
const list = src === 'mouse.html' ? '#dpi-levels' : '#macro-category';
await until('the page to be ready', () => {
  const w = inner();
  return w && w.document.readyState === 'complete' && w.document.querySelectorAll('#' + bar + ' li').length > 1 &&
    w.document.querySelector(list);
});
const walks = [];
const tabs = inner().document.querySelectorAll('#' + bar + ' li').length;
for (let i = 0; i < tabs; i++) {
  inner().$('#' + bar).navbar(i);
  await sleep(100);
  walks.push(walk());
}
inner().$('#' + bar).navbar(0);
await sleep(100);
const contrast = contrastOf(document).concat(contrastOf(inner().document));
// The page's own list when it has entries (a new data folder has no macro categories yet),
// else the main page's language list.
const ownList = inner().document.querySelector(list).options.length > 0;
const current = () => (ownList ? inner() && inner().document.querySelector(list) : document.getElementById('language'));
const sel = current();
sel.scrollIntoView({ block: 'center' });
// Focused, so a key opens its pop-up wherever the pointer is. The device page may still be
// replaced (the main page follows the devices), so where each key lands is told to the
// test ("key on list", else "key elsewhere", and the list is focused again once it is
// there), and each new device document ("page replaced").
sel.focus();
window.__probeEvents = [];
// A space that misses does nothing else on the page; without a list to focus it is told
// once the list is back.
let missed = false;
const refocus = () => {
  const l = current();
  if (!l) { missed = true; return; }
  missed = false;
  l.scrollIntoView({ block: 'center' });
  l.focus();
  window.__probeEvents.push('key elsewhere');
};
const heard = (e) => {
  if (e.key !== ' ') return;
  const l = current();
  if (l && e.target === l && l.options.length > 0) return window.__probeEvents.push('key on list');
  e.preventDefault();
  refocus();
};
let doc = null;
setInterval(() => {
  if (missed) refocus();
  const d = inner() && inner().document;
  if (!d || d === doc) return;
  if (doc) window.__probeEvents.push('page replaced');
  doc = d;
  d.addEventListener('keydown', heard, true);
}, 50);
document.addEventListener('keydown', heard, true);
return JSON.stringify({ page: src, walks, contrast, list: sel.id });
