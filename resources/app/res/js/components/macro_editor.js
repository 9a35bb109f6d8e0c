/*
 * The macro editor: a macro of the library chosen by category, keyword and run mode, saved as
 * a key function.
 *
 * API: MacroEditor.attach(ctx, root, { onSave(macro), onMacros(names), ready() (optional) }) -> editor
 *        root holds select.macro-category, input.macro-filter, ul.macro-list, the run mode radios
 *        (name = their group, values 0, 1, 2), input.macro-cycles and .macro-save; the page holds
 *        <template id="macro-item-template"> (one list item)
 *        macro = { Category, Name, Type, Cycles } (texts, as the profile stores them)
 *      editor.open(), editor.close(), editor.isOpen(), editor.focus()
 *      editor.macros()   the names of the selected category
 *      editor.refresh()  enables .macro-save only with a macro chosen and options.ready() (when
 *                        given, e.g. "a key is selected") true; the page calls it when that changes
 * The categories are read at attach ("GetMacroCategorys"), the first category's macros with it.
 * Pure rules (also under node): filterMacros(names, text), macroKey(macro) -> the key function.
 */
(function (root, factory) {
  'use strict';
  var api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.MacroEditor = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  function filterMacros(names, text) {
    text = text || '';
    return (names || []).filter(function (n) { return String(n).indexOf(text) >= 0; });
  }
  /* The key function of a macro: value 0x8000, shown by the macro's name. */
  function macroKey(macro) {
    return { Value: '0x8000', Lang: '', Show: macro.Name, Macro: macro };
  }

  function attach(ctx, root, options) {
    var $ = ctx.$, Quorin = ctx.Quorin, $root = $(root);
    var names = [];
    var loads = 0, listed = null; // the latest request for a category's macros; the category shown
    var $category = $root.find('.macro-category'), $filter = $root.find('.macro-filter');
    var $list = $root.find('.macro-list'), $cycles = $root.find('.macro-cycles');
    var $types = $root.find('input[type=radio]');

    /* The list drawn again keeps the macro chosen in it while it is still listed. */
    function show(keepChoice) {
      var chosen = keepChoice ? $list.children('li.selected').attr('data-name') : null;
      $list.empty();
      filterMacros(names, $filter.val() || '').forEach(function (n) {
        var li = ctx.template('macro-item-template');
        $(li).text(n).attr('data-name', n).attr('aria-selected', String(n === chosen)).toggleClass('selected', n === chosen)
          .pressable().appendTo($list);
      });
      refresh();
    }
    /* Save does something only with a macro chosen (and what the page needs besides). */
    function refresh() {
      var chosen = $list.children('li.selected').length > 0;
      var ok = chosen && (typeof options.ready !== 'function' || options.ready());
      $root.find('.macro-save').prop('disabled', !ok).toggleClass('zqv-disabled', !ok);
    }
    function load(category) {
      var ticket = ++loads;
      Quorin.getMacros(category, function (list) {
        if (ticket !== loads) return; // the answer for a category chosen before the latest one
        var same = category === listed;
        listed = category;
        names = Array.isArray(list) ? list : [];
        if (options.onMacros) options.onMacros(names);
        show(same);
      });
    }
    Quorin.getMacroCategorys(function (cats) {
      $category.empty();
      (Array.isArray(cats) ? cats : []).forEach(function (c) { $category.append(new ctx.win.Option(c, c)); });
      if (cats && cats.length) load(cats[0]);
    });
    $category.on('change', function () { load($category.val()); });
    $filter.on('input', function () { show(true); });
    $list.on('click', 'li', function () {
      $list.children('li').removeClass('selected').attr('aria-selected', 'false');
      $(this).addClass('selected').attr('aria-selected', 'true');
      refresh();
    });
    $cycles.on('input', function () { this.value = this.value.replace(/\D+/g, ''); });
    $types.on('change', function () {
      $cycles.prop('disabled', $types.filter(':checked').val() !== '0');
    });

    var editor = {
      isOpen: function () { return $root.hasClass('open'); },
      open: function () { $root.addClass('open'); },
      close: function () { $root.removeClass('open'); },
      focus: function () { $category.trigger('focus'); },
      macros: function () { return names; },
      refresh: refresh
    };
    refresh();
    $root.find('.macro-save').on('click', function () {
      var category = $category.val(), name = $list.children('li.selected').attr('data-name');
      if (!category || !name || (typeof options.ready === 'function' && !options.ready())) return;
      options.onSave({ Category: category, Name: name, Type: $types.filter(':checked').val() || '0',
        Cycles: $cycles.val() || '1' });
      editor.close();
    });
    return editor;
  }

  return { attach: attach, filterMacros: filterMacros, macroKey: macroKey };
});
