// Device pictures, drawn as SVG on the canvases the pages lay the key overlays on: 1200 units
// wide, 1000 high for a mouse and 578 for a keyboard. Each device has three layers that the
// pages stack (outline, panel, key caps) and one composed picture for the header.
// Colours of the dark theme: background #0A0A0A, text #BCBCBC, highlight #FF4B00.
const HL = '#FF4B00';
const TEXT = '#BCBCBC';
const FONT = "DejaVu Sans, Liberation Sans, sans-serif";

const svg = (w, h, body, viewBox = `0 0 ${w} ${h}`) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="${viewBox}">\n${body}\n</svg>\n`;
const r1 = (v) => Math.round(v * 10) / 10;

// ---- mice ----------------------------------------------------------------------------------
// Body outlines, top view, nose up, centred on x = 600.
const BODY = {
  classic: 'M600,70 C760,70 815,175 815,330 C815,520 830,700 790,820 C760,900 690,930 600,930 ' +
    'C510,930 440,900 410,820 C370,700 385,520 385,330 C385,175 440,70 600,70 Z',
  ergo: 'M612,70 C765,74 805,180 805,330 C805,520 822,700 786,820 C756,902 686,930 598,930 ' +
    'C492,930 408,896 380,800 C352,704 334,640 348,560 C362,486 396,452 396,330 C396,170 462,68 612,70 Z',
};
// Where the thumb buttons sit (x of their left edge) for each outline.
const SIDE_X = { classic: 372, ergo: 344 };
const CANVAS_MOUSE = { w: 1200, h: 1000 };

function hexHoles(cx, cy, w, h, r) {
  // Staggered hexagons for the perforated shells.
  const out = [];
  const dx = r * 1.9, dy = r * 1.65;
  for (let row = 0, y = cy - h / 2; y <= cy + h / 2; y += dy, row++) {
    for (let x = cx - w / 2 + (row % 2 ? dx / 2 : 0); x <= cx + w / 2; x += dx) {
      const pts = Array.from({ length: 6 }, (_, i) => {
        const a = Math.PI / 6 + (i * Math.PI) / 3;
        return `${r1(x + r * Math.cos(a))},${r1(y + r * Math.sin(a))}`;
      });
      out.push(`<polygon points="${pts.join(' ')}"/>`);
    }
  }
  return out.join('');
}

export function mouseArt(m) {
  const shape = m.shape === 'ergo' ? 'ergo' : 'classic';
  const body = BODY[shape];
  const scale = m.shape === 'compact' ? 0.86 : 1;
  const honeycomb = m.shape === 'honeycomb';
  const side = m.sideButtons !== false && !m.bare ? true : m.bare;
  const sx = SIDE_X[shape];
  const frame = (inner) => scale === 1 ? inner :
    `<g transform="translate(${r1(600 - 600 * scale)},${r1(500 - 500 * scale)}) scale(${scale})">${inner}</g>`;
  const at = (x, y) => [600 + (x - 600) * scale, 500 + (y - 500) * scale];
  const clip = `<defs><clipPath id="body"><path d="${body}"/></clipPath>` +
    `<linearGradient id="shell" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#1d1d1d"/>` +
    `<stop offset="1" stop-color="#121212"/></linearGradient>` +
    `<radialGradient id="glow" cx="0.5" cy="0.5" r="0.5"><stop offset="0" stop-color="${HL}" stop-opacity="0.55"/>` +
    `<stop offset="1" stop-color="${HL}" stop-opacity="0"/></radialGradient>` +
    `<filter id="soft" x="-20%" y="-20%" width="140%" height="140%"><feGaussianBlur stdDeviation="18"/></filter></defs>`;

  // Outline: shadow, shell and its contour.
  const outline = clip + frame(
    `<ellipse cx="600" cy="540" rx="250" ry="440" fill="#000" opacity="0.55" filter="url(#soft)"/>` +
    `<path d="${body}" fill="#101010" stroke="#3a3a3a" stroke-width="5"/>` +
    `<path d="${body}" fill="none" stroke="#5a5a5a" stroke-width="1.5" transform="translate(600,500) scale(0.985) translate(-600,-500)"/>`);

  // Panel: the palm shell with the light bar and the mark.
  const holesPalm = honeycomb
    ? `<g clip-path="url(#body)" fill="#070707" stroke="#262626" stroke-width="2">` +
      `<clipPath id="palm"><rect x="380" y="500" width="440" height="330"/></clipPath>` +
      `<g clip-path="url(#palm)">${hexHoles(600, 665, 440, 330, 17)}</g></g>`
    : '';
  const panel = clip + frame(
    `<g clip-path="url(#body)"><path d="M360,432 Q600,492 840,432 L840,960 L360,960 Z" fill="url(#shell)"/>` +
    `<path d="M360,432 Q600,492 840,432" fill="none" stroke="#2c2c2c" stroke-width="4"/></g>` + holesPalm +
    `<ellipse cx="600" cy="880" rx="150" ry="40" fill="url(#glow)"/>` +
    `<path d="M480,872 Q600,912 720,872" fill="none" stroke="${HL}" stroke-width="7" stroke-linecap="round"/>` +
    (honeycomb ? "" : `<path d="M574,760 l26,-34 l26,34 l-10,0 l-16,-21 l-16,21 Z" fill="${HL}"/>`));

  // Key caps: the two main buttons, the wheel, the resolution button, the thumb buttons.
  const holesCaps = honeycomb
    ? `<g fill="#070707" stroke="#262626" stroke-width="2"><clipPath id="capL"><path d="M400,320 L580,320 L580,430 Q490,440 400,420 Z"/></clipPath>` +
      `<clipPath id="capR"><path d="M620,320 L800,320 L800,420 Q710,440 620,430 Z"/></clipPath>` +
      `<g clip-path="url(#capL)">${hexHoles(490, 380, 200, 120, 14)}</g><g clip-path="url(#capR)">${hexHoles(710, 380, 200, 120, 14)}</g></g>`
    : '';
  const ribs = Array.from({ length: 9 }, (_, i) => `<line x1="582" x2="618" y1="${178 + i * 12}" y2="${178 + i * 12}"/>`).join('');
  const sideButtons = side
    ? `<rect x="${sx}" y="482" width="28" height="90" rx="13" fill="#222" stroke="#4a4a4a" stroke-width="3"/>` +
      `<rect x="${sx}" y="586" width="28" height="90" rx="13" fill="#222" stroke="#4a4a4a" stroke-width="3"/>`
    : '';
  const keycap = clip + frame(
    `<g clip-path="url(#body)" stroke="#474747" stroke-width="3">` +
    `<path d="M360,40 L596,40 L596,461 Q480,456 360,430 Z" fill="url(#shell)"/>` +
    `<path d="M604,40 L840,40 L840,430 Q720,456 604,461 Z" fill="url(#shell)"/></g>` + holesCaps +
    `<rect x="564" y="152" width="72" height="151" rx="32" fill="#080808"/>` +
    `<rect x="576" y="165" width="48" height="125" rx="22" fill="#2a2a2a" stroke="#5c5c5c" stroke-width="3"/>` +
    `<g stroke="#444" stroke-width="3">${ribs}</g>` +
    `<rect x="584" y="345" width="32" height="52" rx="11" fill="#222" stroke="${HL}" stroke-width="3"/>` +
    sideButtons);

  const { w, h } = CANVAS_MOUSE;
  const art = {
    outline: svg(w, h, outline),
    panel: svg(w, h, panel),
    keycap: svg(w, h, keycap),
    device: svg(340, 480, clip + `<g transform="rotate(-12 600 500)">` +
      [outline, panel, keycap].map((l) => l.replace(clip, '')).join('') + `</g>`, '250 20 700 988'),
  };
  // Marker boxes (64 × 64, centred on the button), in key map order.
  const box = (x, y) => {
    const [cx, cy] = at(x, y);
    return { Left: Math.round(cx - 32), Top: Math.round(cy - 32), Width: 64, Height: 64 };
  };
  const buttons = [
    { index: 0, position: box(490, 280) },
    { index: 1, position: box(710, 280) },
    { index: 2, position: box(600, 227) },
  ];
  if (side) {
    buttons.push({ index: 3, position: box(sx + 14, 631) });
    buttons.push({ index: 4, position: box(sx + 14, 527) });
  }
  buttons.push({ index: 7, position: box(600, 371) });
  buttons.push({ index: 8, position: box(600, 118) });
  buttons.push({ index: 9, position: box(600, 305) });
  art.buttons = buttons;
  return art;
}

// ---- the keyboard --------------------------------------------------------------------------
const KB = { w: 1200, h: 578, unit: 60, x0: 52, y0: 92 };

export function keyboardArt(model, keys) {
  const { w, h, unit, x0, y0 } = KB;
  const cap = (k) => ({ x: x0 + k.x * unit + 3, y: y0 + k.y * unit + 3, w: k.w * unit - 6, h: unit - 6 });
  const defs = `<defs><linearGradient id="case" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#1a1a1a"/>` +
    `<stop offset="1" stop-color="#0f0f0f"/></linearGradient>` +
    `<linearGradient id="face" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#2a2a2a"/>` +
    `<stop offset="1" stop-color="#1f1f1f"/></linearGradient>` +
    `<filter id="soft" x="-10%" y="-20%" width="120%" height="140%"><feGaussianBlur stdDeviation="10"/></filter></defs>`;
  const outline = defs +
    `<rect x="30" y="76" width="1140" height="450" rx="26" fill="#000" opacity="0.6" filter="url(#soft)"/>` +
    `<rect x="22" y="62" width="1156" height="454" rx="22" fill="url(#case)" stroke="#3a3a3a" stroke-width="4"/>` +
    `<rect x="27" y="67" width="1146" height="444" rx="18" fill="none" stroke="#555" stroke-width="1.2"/>` +
    `<line x1="60" x2="1140" y1="515" y2="515" stroke="${HL}" stroke-width="4" stroke-linecap="round" opacity="0.9"/>`;
  const panel = defs +
    `<rect x="44" y="84" width="1112" height="406" rx="10" fill="#0c0c0c" stroke="#262626" stroke-width="2"/>` +
    `<g font-family="${FONT}" font-size="13" fill="#6a6a6a" letter-spacing="3">` +
    `<text x="1150" y="80" text-anchor="end">TELVIK</text></g>` +
    [0, 1, 2].map((i) => `<circle cx="${1030 + i * 22}" cy="${y0 - 10}" r="3.5" fill="${i === 0 ? HL : '#3c3c3c'}"/>`).join('');
  const caps = keys.map((k) => {
    const c = cap(k);
    const long = k.label.length > 1;
    const size = long ? (k.label.length > 5 ? 12 : 13) : (/[A-Z0-9]/.test(k.label) ? 19 : 22);
    const colour = k.code === 'Fn' ? HL : TEXT;
    return `<rect x="${c.x}" y="${c.y}" width="${c.w}" height="${c.h}" rx="7" fill="#181818" stroke="#333" stroke-width="2"/>` +
      `<rect x="${c.x + 5}" y="${c.y + 3}" width="${c.w - 10}" height="${c.h - 12}" rx="5" fill="url(#face)"/>` +
      `<text x="${r1(c.x + c.w / 2)}" y="${r1(c.y + c.h / 2 + size / 3 - 3)}" font-size="${size}" fill="${colour}" ` +
      `text-anchor="middle">${k.label.replace('&', '&amp;').replace('<', '&lt;')}</text>`;
  }).join('\n');
  const keycap = defs + `<g font-family="${FONT}">\n${caps}\n</g>`;
  return {
    outline: svg(w, h, outline),
    panel: svg(w, h, panel),
    keycap: svg(w, h, keycap),
    device: svg(400, 162, defs + [outline, panel, keycap].map((l) => l.replace(defs, '')).join(''), '12 52 1176 476'),
    position: (k) => { const c = cap(k); return { Left: c.x, Top: c.y, Width: c.w, Height: c.h }; },
  };
}
