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
let sel = inner().document.querySelector(list);
if (!sel.options.length) sel = document.getElementById('language');
sel.scrollIntoView({ block: 'center' });
// Focused, so a key opens its pop-up wherever the pointer is.
sel.focus();
return JSON.stringify({ page: src, walks, contrast, list: sel.id });
