#!/usr/bin/env node
// The page pictures: header and connection icons, the image-button families (one SVG per
// family, rendered in five states with resources-src/art/states/<n>.css), the mouse button
// markers, the keyboard's function pictures, the macro step icons, the logo and the program
// icon. Writes SVG sources under resources-src/art (names listed in its README); run it again
// after changing a drawing:
//     node tools/content/icons.mjs
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const art = path.join(root, 'resources-src/art');
const img = path.join(art, 'resources/app/res/img');
const HL = '#FF4B00';
const TEXT = '#BCBCBC';
const DIM = '#4A4A4A';
const FONT = 'DejaVu Sans, Liberation Sans, sans-serif';

let count = 0;
function write(file, text) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
  count++;
}
const STYLE = `<style>.fg{fill:none;stroke:${TEXT};stroke-width:1.8;stroke-linecap:round;stroke-linejoin:round}` +
  `.fill{fill:${TEXT}}.mark{fill:${HL}}.cut{fill:none;stroke:#0A0A0A;stroke-width:2.6;stroke-linecap:round}.plate{fill:none}</style>`;
// A 24-unit drawing rendered at twice the size the pages show it (48 pixels for 24).
const icon = (body, px = 48) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="${px}" height="${px}" viewBox="0 0 24 24">\n${STYLE}\n${body}\n</svg>\n`;
const stroke = (d) => `<path class="fg" d="${d}"/>`;
const fill = (d) => `<path class="fill" d="${d}"/>`;
const plate = '<rect class="plate" x="0.5" y="0.5" width="23" height="23" rx="5"/>';
// An image-button family: the same drawing in the five states.
const family = (rel, body) => write(path.join(img, `${rel}.states.svg`), icon(plate + body));
const still = (rel, body, px) => write(path.join(img, `${rel}.svg`), icon(body, px));

// ---- shapes shared by several pictures -------------------------------------------------------
const MARK = `<path class="mark" d="M12 1.2 L22.8 12 L12 22.8 L1.2 12 Z"/><path class="cut" d="M7.6 9.2h8.8M12 9.2v8"/>`;
const SPEAKER = 'M4 9.5h3.5L12 6v12l-4.5-3.5H4z';
const REFRESH = 'M19 12a7 7 0 1 1-2.05-4.95M19 4.5v3.5h-3.5';
const MOUSE = 'M12 3a5 5 0 0 1 5 5v8a5 5 0 0 1-10 0V8a5 5 0 0 1 5-5zM12 3v6M7 9.5h10';
const mousePicture = (part) => stroke(MOUSE) + ({
  left: `<path fill="${HL}" d="M11.2 3.9v4.8H7.9V8a4.2 4.2 0 0 1 3.3-4.1z"/>`,
  right: `<path fill="${HL}" d="M12.8 3.9v4.8h3.3V8a4.2 4.2 0 0 0-3.3-4.1z"/>`,
  middle: `<rect x="11" y="4.8" width="2" height="3.6" rx="1" fill="${HL}"/>`,
  back: `<rect x="5" y="13" width="1.8" height="3" rx="0.9" fill="${HL}"/>`,
  advance: `<rect x="5" y="9.8" width="1.8" height="3" rx="0.9" fill="${HL}"/>`,
}[part] ?? '');
const sun = (long) => `<circle class="fg" cx="12" cy="12" r="3.6"/>` + stroke(Array.from({ length: 8 }, (_, i) => {
  const a = (i * Math.PI) / 4, r0 = 6, r1 = long ? 9.5 : 7.6;
  const p = (r) => `${(12 + r * Math.cos(a)).toFixed(2)} ${(12 + r * Math.sin(a)).toFixed(2)}`;
  return `M${p(r0)}L${p(r1)}`;
}).join(''));

// ---- header ----------------------------------------------------------------------------------
write(path.join(img, 'header/logo.states.svg'),
  `<svg xmlns="http://www.w3.org/2000/svg" width="240" height="64" viewBox="0 0 120 32">\n${STYLE}\n` +
  `<rect class="plate" x="0.5" y="0.5" width="119" height="31" rx="6"/>` +
  `<g transform="translate(6 4)">${MARK}</g>` +
  `<text class="fill" x="36" y="22.5" font-family="${FONT}" font-weight="bold" font-size="16" letter-spacing="2.6">TELVIK</text>\n</svg>\n`);
write(path.join(img, 'logo.svg'),
  `<svg xmlns="http://www.w3.org/2000/svg" width="240" height="64" viewBox="0 0 120 32">\n${STYLE}\n` +
  `<g transform="translate(6 4)">${MARK}</g>` +
  `<text class="fill" x="36" y="22.5" font-family="${FONT}" font-weight="bold" font-size="16" letter-spacing="2.6">TELVIK</text>\n</svg>\n`);
family('header/minimize', stroke('M6 12h12'));
family('header/close', stroke('M7 7l10 10M17 7L7 17'));
family('header/arrow_left', stroke('M14.5 5.5L8 12l6.5 6.5'));
family('header/arrow_right', stroke('M9.5 5.5L16 12l-6.5 6.5'));
family('header/language', `<circle class="fg" cx="12" cy="12" r="8"/><ellipse class="fg" cx="12" cy="12" rx="3.6" ry="8"/>` +
  stroke('M4 12h16M5.6 8h12.8M5.6 16h12.8'));
family('header/func_setting', stroke('M5 7h14M5 12h14M5 17h14') +
  `<circle class="fill" cx="9" cy="7" r="2"/><circle class="fill" cx="15" cy="12" r="2"/><circle class="fill" cx="8" cy="17" r="2"/>`);
family('header/func_macro', stroke('M5 6.5h10M5 11h10M5 15.5h5') + fill('M14 13.5l6 3.5-6 3.5z'));

still('header/wired', stroke('M12 2.5v6') + `<rect class="fg" x="8" y="8.5" width="8" height="8" rx="1.5"/>` +
  stroke('M10.2 16.5v4.5M13.8 16.5v4.5') + `<rect x="10" y="10.5" width="4" height="2" rx="0.6" fill="${HL}"/>`);
still('header/wireless', `<circle class="fill" cx="12" cy="18.5" r="1.6"/>` +
  stroke('M8.6 15.2a5 5 0 0 1 6.8 0M5.6 12.2a9.2 9.2 0 0 1 12.8 0M2.8 9.2a13.2 13.2 0 0 1 18.4 0'));
const batteryBody = (colour) => `<rect x="2.5" y="7" width="17" height="10" rx="2.2" fill="none" stroke="${colour}" stroke-width="1.6"/>` +
  `<rect x="20" y="10" width="2" height="4" rx="0.8" fill="${colour}"/>`;
for (const level of [0, 5, 10, 25, 50, 75, 100]) {
  const low = level <= 10;
  const w = (13 * level) / 100;
  still(`header/battery_${level}`, batteryBody(low ? HL : TEXT) +
    (w > 0 ? `<rect x="4.5" y="9" width="${Math.max(w, 1.2).toFixed(2)}" height="6" rx="1" fill="${low ? HL : TEXT}"/>` : ''));
}
still('header/battery_charging', batteryBody(TEXT) + `<path d="M12.4 8.2L8.6 12.6h3l-1 3.6 3.9-4.6h-3z" fill="${HL}"/>`);
still('header/offline', batteryBody(DIM) + `<path d="M4 20L20 4" stroke="${HL}" stroke-width="1.8" stroke-linecap="round"/>`);

// ---- buttons shared by the pages -------------------------------------------------------------
family('common/refresh', stroke(REFRESH));
family('common/reset', stroke('M5 12a7 7 0 1 0 2.05-4.95M5 4.5v3.5h3.5'));
family('common/delete', stroke('M5 7h14M10 4h4M7 7l1 13h8l1-13M10.5 11v5.5M13.5 11v5.5'));
family('common/import', stroke('M12 4v10.5M7.5 10l4.5 4.5 4.5-4.5M5 19.5h14'));
family('common/export', stroke('M12 14.5V4M7.5 8.5L12 4l4.5 4.5M5 19.5h14'));
family('common/add', stroke('M12 5v14M5 12h14'));
family('common/edit', stroke('M5 19l1-4 9.5-9.5 3 3L9 18z M13.5 7.5l3 3'));
family('common/save', stroke('M5 5h11l3 3v11H5z M8.5 5v4.5h6V5 M8 19v-5h8v5'));
family('common/cancel', `<circle class="fg" cx="12" cy="12" r="8"/>` + stroke('M9.2 9.2l5.6 5.6M14.8 9.2l-5.6 5.6'));

// ---- mouse page ------------------------------------------------------------------------------
family('mouse/dpi', stroke('M4.5 16.5a7.5 7.5 0 0 1 15 0M12 16.5l3.6-4.6M7 13.2l-1.2-.7M12 10.2V8.8M17 13.2l1.2-.7'));
family('mouse/advance', `<circle class="fg" cx="12" cy="12" r="3"/>` +
  stroke('M12 3.5v3M12 17.5v3M3.5 12h3M17.5 12h3M6 6l2.1 2.1M15.9 15.9L18 18M6 18l2.1-2.1M15.9 8.1L18 6'));
// Button markers: the n-th button of a key map is marked with picture n.
for (let n = 1; n <= 12; n++) {
  write(path.join(img, `mouse/${n}.svg`),
    `<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 24 24">\n` +
    `<circle cx="12" cy="12" r="10.4" fill="${HL}" fill-opacity="0.22" stroke="${HL}" stroke-width="1.6"/>` +
    `<circle cx="12" cy="12" r="7.2" fill="${HL}"/>` +
    `<text x="12" y="15.6" text-anchor="middle" font-family="${FONT}" font-weight="bold" font-size="${n > 9 ? 8.5 : 10}" fill="#0A0A0A">${n}</text>\n</svg>\n`);
}

// ---- keyboard page: function pictures of the media and mouse keys, the eraser ----------------
const FUNCTIONS = {
  media_player: stroke('M9 17.5V6l10-2v11.5') + `<circle class="fg" cx="7" cy="17.5" r="2"/><circle class="fg" cx="17" cy="15.5" r="2"/>`,
  media_play_pause: fill('M4.5 6v12l7.5-6z') + stroke('M15.5 6.5v11M19.5 6.5v11'),
  media_stop: `<rect class="fill" x="6.5" y="6.5" width="11" height="11" rx="1.5"/>`,
  media_previous: fill('M18 6v12l-8.5-6z') + stroke('M6.5 6.5v11'),
  media_next: fill('M6 6v12l8.5-6z') + stroke('M17.5 6.5v11'),
  media_volume_plus: stroke(SPEAKER + 'M15.5 12h5M18 9.5v5'),
  media_volume_sub: stroke(SPEAKER + 'M15.5 12h5'),
  media_mute: stroke(SPEAKER + 'M15.5 9.5l5 5M20.5 9.5l-5 5'),
  media_brightness_plus: sun(true),
  media_brightness_sub: sun(false),
  media_mail: `<rect class="fg" x="3" y="6" width="18" height="12" rx="1.5"/>` + stroke('M3.5 7l8.5 6 8.5-6'),
  media_calculator: `<rect class="fg" x="6" y="3" width="12" height="18" rx="2"/><rect class="fg" x="8.5" y="5.5" width="7" height="3.5" rx="0.6"/>` +
    [0, 1, 2].flatMap((r) => [0, 1, 2].map((c) => `<circle class="fill" cx="${9.2 + c * 2.8}" cy="${12.4 + r * 2.8}" r="0.9"/>`)).join(''),
  media_computer: `<rect class="fg" x="3" y="4" width="18" height="12" rx="1.5"/>` + stroke('M9 20h6M12 16v4'),
  media_search_browser: `<circle class="fg" cx="10.5" cy="10.5" r="6"/>` + stroke('M15 15l5 5'),
  media_homepage_browser: stroke('M4 11.5L12 4.5l8 7M6.5 9.5V19.5h11V9.5M10 19.5v-5h4v5'),
  media_forward_browser: stroke('M5 12h14M13 6l6 6-6 6'),
  media_back_browser: stroke('M19 12H5M11 6l-6 6 6 6'),
  media_stop_browser: `<circle class="fg" cx="12" cy="12" r="8"/><rect class="fill" x="9" y="9" width="6" height="6" rx="1"/>`,
  media_refresh_browser: stroke(REFRESH),
  media_favorite_browser: stroke('M12 3.5l2.6 5.4 5.9.8-4.3 4.1 1 5.9L12 16.9l-5.2 2.8 1-5.9-4.3-4.1 5.9-.8z'),
  mouse_left: mousePicture('left'),
  mouse_right: mousePicture('right'),
  mouse_middle: mousePicture('middle'),
  mouse_back: mousePicture('back'),
  mouse_advance: mousePicture('advance'),
  off: `<circle class="fg" cx="12" cy="12" r="8"/>` + stroke('M6.4 6.4l11.2 11.2'),
};
for (const [name, body] of Object.entries(FUNCTIONS)) still(`keyboard/func/${name}`, body);
still('keyboard/eraser', `<path d="M13.5 4.5l6 6-8.5 8.5H7.5l-3-3z" fill="none" stroke="${TEXT}" stroke-width="1.8" stroke-linejoin="round"/>` +
  `<path d="M4.5 16l5-5 6 6-2 2H7.5z" fill="${HL}"/>` + stroke('M12 19h8'));

// ---- macro manager: recording buttons and step icons -----------------------------------------
family('macro/record', `<circle class="fill" cx="12" cy="12" r="6"/>`);
family('macro/stop', `<rect class="fill" x="7" y="7" width="10" height="10" rx="1.5"/>`);
family('macro/step_delete', stroke('M5 7h14M10 4h4M7 7l1 13h8l1-13'));
family('macro/step_replace', stroke('M5 9h13l-3.5-3.5M19 15H6l3.5 3.5'));
const KEYCAP = `<rect class="fg" x="4.5" y="4.5" width="15" height="15" rx="2.5"/>`;
still('macro/key_down', KEYCAP + `<path d="M12 8v7.5M8.8 12.4l3.2 3.2 3.2-3.2" fill="none" stroke="${HL}" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>`);
still('macro/key_up', KEYCAP + `<path d="M12 16V8.5M8.8 11.6L12 8.4l3.2 3.2" fill="none" stroke="${HL}" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>`);
still('macro/mouse_left', mousePicture('left'));
still('macro/mouse_right', mousePicture('right'));
still('macro/delay', `<circle class="fg" cx="12" cy="12" r="8"/>` + `<path d="M12 7v5l3.5 2" fill="none" stroke="${HL}" stroke-width="1.8" stroke-linecap="round"/>`);

// ---- information pages -----------------------------------------------------------------------
write(path.join(img, 'common/no_device.svg'),
  `<svg xmlns="http://www.w3.org/2000/svg" width="480" height="300" viewBox="0 0 480 300">\n` +
  `<rect x="40" y="120" width="250" height="110" rx="12" fill="#121212" stroke="#3a3a3a" stroke-width="3"/>` +
  Array.from({ length: 4 }, (_, r) => Array.from({ length: 11 }, (_, c) =>
    `<rect x="${56 + c * 20.5}" y="${134 + r * 22}" width="16" height="16" rx="3" fill="#1e1e1e" stroke="#2e2e2e"/>`).join('')).join('') +
  `<path d="M370 110a45 45 0 0 1 45 45v70a45 45 0 0 1-90 0v-70a45 45 0 0 1 45-45zM370 110v50M325 165h90" fill="#121212" stroke="#3a3a3a" stroke-width="3"/>` +
  `<path d="M370 110C370 60 300 40 240 60S150 80 165 40" fill="none" stroke="${HL}" stroke-width="3" stroke-dasharray="8 7" stroke-linecap="round"/>` +
  `<rect x="151" y="14" width="28" height="30" rx="4" fill="none" stroke="${HL}" stroke-width="3"/>` +
  `<path d="M159 14V5M171 14V5" stroke="${HL}" stroke-width="3" stroke-linecap="round"/>\n</svg>\n`);

// ---- the program icon ------------------------------------------------------------------------
write(path.join(art, 'icon.svg'),
  `<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 24 24">\n` +
  `<rect x="0" y="0" width="24" height="24" rx="5" fill="#0A0A0A"/>` +
  `<path d="M12 2.6 L21.4 12 L12 21.4 L2.6 12 Z" fill="${HL}"/>` +
  `<path d="M8 9.6h8M12 9.6v7" fill="none" stroke="#0A0A0A" stroke-width="2.4" stroke-linecap="round"/>\n</svg>\n`);

console.log(`icons: wrote ${count} files`);
