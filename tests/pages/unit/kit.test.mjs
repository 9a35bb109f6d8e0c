// The UI kit's pure parts: colours, the language file reader, key map layout, band selection.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const kit = require('../../../resources/app/res/lib/quorin/js/quorin.js');
const { colors, lang } = kit;

test('toRGB reads #rgb, #rrggbb and 0xrrggbb in any case and refuses anything else', () => {
  const cases = [
    ['#F00', { r: 255, g: 0, b: 0 }],
    ['#f00', { r: 255, g: 0, b: 0 }],
    ['0x00ff80', { r: 0, g: 255, b: 128 }],
    ['0X00FF80', { r: 0, g: 255, b: 128 }],
    ['#aa0000', { r: 170, g: 0, b: 0 }],
    ['#0055FF', { r: 0, g: 85, b: 255 }],
    ['red', null],
    ['#ff00', null],
    ['0xf00', null],
    ['#gg0000', null],
    ['00ff80', null],
    ['', null],
    [undefined, null],
    [255, null],
  ];
  for (const [input, want] of cases) assert.deepEqual(colors.toRGB(input), want, String(input));
});

test('toJS, to16 and fromRGB write lower-case six-digit forms', () => {
  assert.equal(colors.toJS('#F00'), '#ff0000');
  assert.equal(colors.toJS('0x00FF80'), '#00ff80');
  assert.equal(colors.toJS('rgb(255, 85, 255)'), '#ff55ff');
  assert.equal(colors.toJS('rgb(0,0,0)'), '#000000');
  assert.equal(colors.toJS('red'), null);
  assert.equal(colors.to16('#0055ff'), '0x0055ff');
  assert.equal(colors.to16('rgb(1, 2, 3)'), '0x010203');
  assert.equal(colors.fromRGB({ r: 255, g: 165, b: 0 }), '#ffa500');
  assert.equal(colors.fromRGB({ r: 300, g: -4, b: 7.6 }), '#ff0008');
});

test('HSB conversions round-trip the palette', () => {
  for (const c of ['#aa0000', '#00ff00', '#0055ff', '#ff55ff', '#ffff00', '#00ffff', '#ffffff', '#000000']) {
    const rgb = colors.toRGB(c);
    const back = colors.fromHSB(colors.toHSB(rgb));
    for (const k of ['r', 'g', 'b']) assert.ok(Math.abs(back[k] - rgb[k]) <= 2, `${c} ${k}`);
  }
  assert.deepEqual(colors.toHSB({ r: 255, g: 0, b: 0 }), { h: 0, s: 100, b: 100 });
});

test('language codes are normalised and pick the right files', () => {
  const cases = [
    ['zh-cn', 'xx', 'zh_CN', ['L/zqvui.zqvl', 'L/zqvui_zh.zqvl', 'L/zqvui_zh_CN.zqvl']],
    ['en', 'xx', 'en', ['L/zqvui.zqvl', 'L/zqvui_en.zqvl']],
    ['ZH', 'xx', 'zh', ['L/zqvui.zqvl', 'L/zqvui_zh.zqvl']],
    ['e', 'en-US', 'en_US', ['L/zqvui.zqvl', 'L/zqvui_en.zqvl', 'L/zqvui_en_US.zqvl']],
    ['', 'de', 'de', ['L/zqvui.zqvl', 'L/zqvui_de.zqvl']],
    ['pt-br-x', 'en', 'pt_BR-X', ['L/zqvui.zqvl', 'L/zqvui_pt.zqvl', 'L/zqvui_pt_BR.zqvl']],
  ];
  for (const [code, browser, norm, files] of cases) {
    assert.equal(lang.normalizeCode(code, browser), norm, code);
    assert.deepEqual(lang.files('L/', 'zqvui', norm), files, code);
  }
  assert.deepEqual(lang.files('L', 'zqvui', 'en'), ['L/zqvui.zqvl', 'L/zqvui_en.zqvl']);
});

test('language files: every reading rule', () => {
  const text = [
    '\ufeffmessage_title = Information',          // byte-order mark dropped
    '  func_setting   =   Configurations  \r',    // CR LF and surrounding spaces trimmed
    '',
    '# a comment = not an entry',
    '   # indented comment',
    'no equals sign here',
    'two_equals = a = b',                          // value keeps later "="
    'empty_value =',
    ' = value without key',
    'continued = first \\',                        // backslash continues on the next line
    '   second \\',
    ' third',
    'escaped = \\u7b80\\u4f53 ok',
    'func_setting = Later wins',
    'last_line = no line end',
  ].join('\n');
  const t = lang.parse(text);
  assert.deepEqual(t, {
    message_title: 'Information',
    func_setting: 'Later wins',
    two_equals: 'a = b',
    empty_value: '',
    continued: 'first second third',
    escaped: '简体 ok',
    last_line: 'no line end',
  });
});

test('later files replace earlier definitions; unknown keys show in brackets; arguments fill {n}', () => {
  const t = {};
  lang.parse('a = base\nb = base b\n', t);
  lang.parse('a = en\r\n', t);
  lang.parse('c = Hello {0}, {1} and {0} {5}\n', t);
  assert.equal(lang.lookup(t, 'a'), 'en');
  assert.equal(lang.lookup(t, 'b'), 'base b');
  assert.equal(lang.lookup(t, 'missing_key'), '[missing_key]');
  assert.equal(lang.lookup(t, 'c', ['x', 7]), 'Hello x, 7 and x {5}');
  assert.equal(lang.lookup(t, 'toString'), '[toString]');
});

test('key map positions scale from the 1200-unit picture', () => {
  const keymap = [
    { KeyName: 'mouse_key_0', LogicCode: 0, LocationCode: 0, Position: { Left: 600, Top: 120, Width: 100, Height: 240 } },
    { KeyName: 'mouse_key_1', LogicCode: 1, LocationCode: 1, Position: { Left: 0, Top: 0, Width: 1200, Height: 1000 } },
  ];
  const at540 = kit.layoutKeymap(keymap, 540);
  assert.equal(at540[0].left, 270);
  assert.equal(at540[0].top, 54);
  assert.equal(at540[0].width, 45);
  assert.equal(at540[0].height, 108);
  assert.equal(at540[1].width, 540);
  assert.equal(at540[1].index, 1);
  const at810 = kit.layoutKeymap(keymap, 810);
  assert.equal(at810[0].left, 405);
});

test('the rubber band collects the LocationCodes of the keys it touches', () => {
  const keymap = [
    { LocationCode: 10, Position: { Left: 0, Top: 0, Width: 100, Height: 100 } },
    { LocationCode: 11, Position: { Left: 200, Top: 0, Width: 100, Height: 100 } },
    { LocationCode: 12, Position: { Left: 400, Top: 400, Width: 100, Height: 100 } },
  ];
  const laid = kit.layoutKeymap(keymap, 1200);
  assert.deepEqual(kit.bandSelect(kit.band(150, 50, 50, 10), laid), [10]);
  assert.deepEqual(kit.bandSelect(kit.band(50, 50, 250, 60), laid), [10, 11]);
  assert.deepEqual(kit.bandSelect(kit.band(110, 110, 190, 190), laid), []);
  assert.deepEqual(kit.bandSelect(kit.band(100, 0, 200, 100), laid), []); // edges only touch
});

test('state pictures swap the digit before .png', () => {
  assert.equal(kit.stateImage('res/img/mouse/dpi_1.png', 5), 'res/img/mouse/dpi_5.png');
  assert.equal(kit.stateImage('res/img/a/b_3.PNG', 2), 'res/img/a/b_2.PNG');
  assert.equal(kit.stateImage('x/logo.svg', 2), 'x/logo.svg');
});
