// Finds English left in a page shown in Chinese: every visible text, tooltip, placeholder and
// button text of a document and of the frames inside it, split into its Latin words, minus
// the words that stay Latin in Chinese too (key names, units, "DPI", the brand, model names).

/* Words a Chinese page may show in Latin letters. Matched whole, letter case included. */
export const LATIN_ALLOWED = new Set([
  // the brand and the technology names
  'TELVIK', 'telvik', 'DPI', 'USB', 'LED', 'BLE', 'G', 'RGB', 'HEX', 'HEXA', 'Hz', 'ms', 'mm', 'min', 's', 'V', 'x',
  // the platform's name, a proper name like the model names ("Windows 系统设置")
  'Windows',
  // the layers and modifier names printed on the keys
  'WIN', 'MAC', 'Fn', 'Win', 'Ctrl', 'Alt', 'Shift', 'Mac',
  // file kinds
  'kpf', 'kmf',
  // key legends of the keyboard picture and the function keys
  'ESC', 'Esc', 'Caps', 'Tab', 'Enter', 'Space', 'Backspace', 'Menu', 'PS', 'SL', 'PB', 'INS', 'HM', 'PU',
  'DEL', 'END', 'PD', 'LShift', 'RShift', 'LCtrl', 'LWin', 'LAlt', 'RAlt', 'RWin', 'RCtl', 'NumLock', 'Num',
  'NumEnter', 'Lock', 'Scroll', 'Pause', 'Insert', 'Home', 'Delete', 'End', 'Page', 'Up', 'Down', 'Left', 'Right',
]);

/* Single letters and F1...F12 are key names. */
function allowedWord(w, extra) {
  if (LATIN_ALLOWED.has(w) || extra.has(w)) return true;
  if (/^[A-Za-z]$/.test(w)) return true;
  if (/^F([1-9]|1[0-2])$/.test(w)) return true;
  return false;
}

/*
 * Visible texts of page's main document and its frames, as [{where, text}], in Chinese
 * pages. extraAllowed: further words (model names of the page).
 */
export async function latinLeft(page, extraAllowed = []) {
  const found = [];
  for (const frame of page.frames()) {
    let items;
    try {
      items = await frame.evaluate(() => {
        const out = [];
        const visible = (el) => {
          if (!el || !el.getClientRects().length) return false;
          for (let e = el; e && e.nodeType === 1; e = e.parentElement) {
            const cs = getComputedStyle(e);
            if (cs.visibility === 'hidden' || cs.display === 'none' || Number(cs.opacity) === 0) return false;
          }
          return true;
        };
        const walker = document.createTreeWalker(document.body || document.documentElement, NodeFilter.SHOW_TEXT);
        for (let n = walker.nextNode(); n; n = walker.nextNode()) {
          const t = n.nodeValue.trim();
          const p = n.parentElement;
          if (!t || !p || ['SCRIPT', 'STYLE', 'TEMPLATE', 'OPTION'].includes(p.tagName)) continue;
          if (p.closest('template')) continue;
          if (visible(p)) out.push({ where: p.tagName + (p.id ? '#' + p.id : '') + (p.className ? '.' + p.className : ''), text: t });
        }
        // Tooltips and placeholders count hidden too: a pop-up shows them later.
        for (const el of document.querySelectorAll('[title], [placeholder], input[type=button], input[type=submit]')) {
          if (el.tagName === 'IFRAME' || el.closest('template')) continue; // a frame's title is never shown
          const tag = el.tagName + (el.id ? '#' + el.id : '') + (typeof el.className === 'string' && el.className ? '.' + el.className : '');
          if (el.title) out.push({ where: tag + '[title]', text: el.title });
          if (el.placeholder) out.push({ where: tag + '[placeholder]', text: el.placeholder });
          if (el.tagName === 'INPUT' && visible(el)) out.push({ where: tag + '[value]', text: el.value });
        }
        // The selected option of a drop-down is shown.
        for (const sel of document.querySelectorAll('select')) {
          if (!visible(sel) || sel.id === 'language') continue; // the language names stay in their own language
          const o = sel.options[sel.selectedIndex];
          if (o && o.text.trim()) out.push({ where: 'SELECT' + (sel.id ? '#' + sel.id : ''), text: o.text.trim() });
        }
        return out;
      });
    } catch (e) {
      continue; // a frame that went away meanwhile
    }
    found.push(...items.map((i) => ({ ...i, frame: frame.url().replace(/\?.*$/, '').replace(/^.*\//, '') })));
  }
  const extra = new Set(extraAllowed);
  return found.filter((i) => (i.text.match(/[A-Za-z][A-Za-z0-9]*/g) || []).some((w) => !allowedWord(w.replace(/\d+$/, ''), extra)
    && !allowedWord(w, extra)));
}

/* The words of the model names, which stay as the maker wrote them. */
export function modelWords(models) {
  const words = [];
  for (const m of models || []) {
    for (const w of String(m.Name || '').match(/[A-Za-z][A-Za-z0-9]*/g) || []) words.push(w);
  }
  return words;
}
