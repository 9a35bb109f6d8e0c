/*
 * The key function pop-up: drop-down lists of functions, openers of the combination and macro
 * editors, a "disable" action, a reset icon and a close button, for the one selected key.
 *
 * API: KeyFunctionPopup.attach(ctx, root, options) -> popup
 *        root holds .kf-title, .kf-lists, .kf-reset, .kf-close, .kf-combination, .kf-macro and
 *        .kf-disable; the page holds <template id="kf-list-template"> (a row with a select.kf-select)
 *        options.lists         [{ id, lang, title, items: [{ value, lang, label }] }]
 *        options.disable       { value, lang, label } given by the "disable" action
 *        options.combination   the combination editor's element; options.macro the macro editor's
 *        options.onPick(value, langKey, label)   a function was picked (list or "disable")
 *        options.onCombination(value, label), options.onMacro(macro)   an editor saved
 *        options.onReset()     the reset icon;  options.onClose()  the close button
 *      popup.open(titleKey)    shows the pop-up titled with a language key
 *      popup.close()           hides it and both editors
 *      popup.combination, popup.macro   the two editors (CombinationEditor, MacroEditor)
 * Pure rule (also under node): pickedItem(lists, groupId, value) -> the item or null.
 */
(function (root, factory) {
  'use strict';
  var api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.KeyFunctionPopup = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  function pickedItem(lists, groupId, value) {
    var group = (lists || []).filter(function (g) { return g.id === groupId; })[0];
    if (!group) return null;
    return group.items.filter(function (it) { return it.value === value; })[0] || null;
  }

  function attach(ctx, root, options) {
    var $ = ctx.$, win = ctx.win, $root = $(root);
    var $lists = $root.find('.kf-lists').empty();
    options.lists.forEach(function (group) {
      var row = ctx.template('kf-list-template');
      var $sel = $(row).find('select').attr('data-group', group.id).attr('aria-label', group.title);
      $sel.find('option').first().attr('zqv-lang', group.lang).text(group.title);
      group.items.forEach(function (it) {
        $(new win.Option(it.label, it.value)).attr('zqv-lang', it.lang).appendTo($sel);
      });
      $sel.on('change', function () {
        var it = pickedItem(options.lists, group.id, $sel.val());
        if (it) options.onPick(it.value, it.lang, it.label);
        $sel.val('');
      });
      $lists.append(row);
    });

    var popup = {};
    popup.combination = win.CombinationEditor.attach(ctx, options.combination, { onSave: options.onCombination });
    popup.macro = win.MacroEditor.attach(ctx, options.macro, { onSave: options.onMacro, onMacros: options.onMacros });
    var editors = [popup.combination, popup.macro];
    // Opening one editor closes the other; leaving both for 200 ms closes the one open.
    var opener = function (sel, editor, elem) {
      elem = $(elem)[0];
      var $op = $root.find(sel).pressable();
      ctx.hoverPopup($op, elem, function () {
        editors.forEach(function (e) { if (e !== editor) e.close(); });
        editor.open();
      }, editor.close);
      // A keyboard user goes on into the editor, and leaving it for a control outside the
      // pop-up closes it, so keys typed there are not captured.
      $op.on('keydown', function (e) {
        if ((e.key === 'Enter' || e.key === ' ') && editor.focus) win.setTimeout(editor.focus, 0);
      });
      $(elem).on('focusout', function (e) {
        var to = e.relatedTarget;
        if (to && !elem.contains(to) && !$root[0].contains(to)) editor.close();
      });
    };
    opener('.kf-combination', popup.combination, options.combination);
    opener('.kf-macro', popup.macro, options.macro);

    $root.find('.kf-disable').pressable().on('click', function () {
      options.onPick(options.disable.value, options.disable.lang, options.disable.label);
    });
    $root.find('.kf-reset').imagebutton({ onClick: function () { options.onReset(); } });
    $root.find('.kf-close').pressable().on('click', function () { options.onClose(); });

    popup.isOpen = function () { return $root.hasClass('open'); };
    popup.open = function (titleKey) {
      $root.find('.kf-title').attr('zqv-lang', titleKey).text(ctx.lang(titleKey));
      $root.addClass('open');
    };
    popup.close = function () {
      $root.removeClass('open');
      editors.forEach(function (e) { e.close(); });
    };
    return popup;
  }

  return { attach: attach, pickedItem: pickedItem };
});
