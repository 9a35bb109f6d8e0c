/*
 * The unsaved-changes guard of the main window: before the content frame shows another page
 * (a tab, another device, another language, the model choice, the reasons page), the page
 * shown may keep the user from losing work it holds.
 *
 * The page's side: win.beforePageUnload(later, stay) returns true when it may be left now;
 * false when it may not, or not yet: it then asks the user (usually with App.askUnsaved) and
 * calls later() once it may be left, or stay() when it stays.
 *
 * API: UnsavedGuard.create(win, lang) -> guard            (in the main page)
 *        guard.leave(pageWin, later, stay) -> true when pageWin may be left now (later is not
 *                                  called); false when it is asking: later() runs if the user
 *                                  lets it go, stay() if not
 *        guard.ask(opts, save, later, stay)   the question "apply/save, discard or stay":
 *                                  opts.text (what is unsaved), opts.saveText (the label of
 *                                  the button that keeps it); save(done) keeps the work and calls
 *                                  done(true) when it did (then later()), done(false) when it
 *                                  failed (then stay()); "discard" runs later(), "stay" stay()
 * Pure rule (also under node): choiceOf(result) maps the dialog's result to "save", "discard"
 * or "stay".
 */
(function (root, factory) {
  'use strict';
  var api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.UnsavedGuard = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  function choiceOf(result) {
    if (result && result.isConfirmed) return 'save';
    if (result && result.isDenied) return 'discard';
    return 'stay';
  }

  function once(fn) {
    var done = false;
    return function () {
      if (done) return;
      done = true;
      if (typeof fn === 'function') fn.apply(null, arguments);
    };
  }

  function create(win, lang) {
    var guard = {};

    guard.leave = function (pageWin, later, stay) {
      var check = null;
      try { check = pageWin && typeof pageWin.beforePageUnload === 'function' ? pageWin.beforePageUnload : null; } catch (e) {
        check = null; // not our page
      }
      if (!check) return true;
      var go = once(later), back = once(stay);
      var answer;
      try { answer = check(go, back); } catch (e) {
        win.console.log('unload check failed: ' + e);
        return true;
      }
      return answer !== false;
    };

    guard.ask = function (opts, save, later, stay) {
      var go = once(later), back = once(stay);
      var Swal = win.Swal;
      var text = opts && opts.text ? opts.text : lang('notice_unsaved_text');
      if (!Swal) {
        if (win.confirm(text)) go(); else back();
        return;
      }
      Swal.fire({
        heightAuto: false, title: lang('notice_unsaved_title'), text: text, icon: 'warning',
        showDenyButton: true, showCancelButton: true, buttonsStyling: false, allowOutsideClick: false,
        confirmButtonText: opts && opts.saveText ? opts.saveText : lang('notice_unsaved_save'),
        denyButtonText: lang('notice_unsaved_discard'), cancelButtonText: lang('notice_unsaved_stay'),
        customClass: { popup: 'zqv-dialog unsaved-dialog', confirmButton: 'zqv-button zqv-button-primary',
          denyButton: 'zqv-button', cancelButton: 'zqv-button' }
      }).then(function (result) {
        var choice = choiceOf(result);
        if (choice === 'discard') { go(); return; }
        if (choice === 'stay' || typeof save !== 'function') { back(); return; }
        save(function (ok) { if (ok) go(); else back(); });
      });
    };
    return guard;
  }

  return { create: create, choiceOf: choiceOf };
});
