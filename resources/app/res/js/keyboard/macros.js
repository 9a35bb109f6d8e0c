/*
 * Keyboard page, the macro panel: the shared macro editor, always shown; "Set" gives the
 * selected key the chosen macro.
 */
(function (win) {
  'use strict';
  var panels = win.KeyboardPanels = win.KeyboardPanels || {};

  panels.macros = function (ctx) {
    var editor = win.MacroEditor.attach(ctx, '#macro-panel', {
      onSave: function (macro) {
        var k = win.MacroEditor.macroKey(macro);
        ctx.panels.keys.assign({ value: k.Value, lang: '', label: k.Show, image: '', macro: k.Macro });
        editor.open();
      },
      onMacros: function (names) { ctx.config.macros = names; },
      ready: function () { return ctx.panels.keys.selected() !== null; }
    });
    ctx.on('keySelected', function () { editor.refresh(); });
    editor.open();
    return {};
  };
})(window);
