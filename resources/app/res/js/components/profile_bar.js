/*
 * The profile bar: the model's key sets (defaults, stored, working copy) with refresh, delete,
 * import, export, "Profile Apply" and, where the page offers it, "Device Reset".
 *
 * API: ProfileBar.attach(ctx, root, options) -> bar
 *        root holds the image buttons marked data-profile = refresh, delete, import, export and
 *        the buttons data-profile = apply and (optional) reset ("Device Reset"); the page
 *        holds <template id="apply-dialog-template"> (the progress dialog shown while applying)
 *        options.store       the page state; the bar keeps keyDefault, keySaved, keyCurrent and
 *                            keyApply (the dirty flag) there
 *        options.modelID     the ModelID of the profile messages
 *        options.wireless    styles the progress dialog for a wireless device
 *        options.onChange()  the working copy changed: redraw it
 *        options.onDefaults()  the defaults arrived (before the stored set)
 *        options.onDeviceReset()  after "Device Reset" saved the defaults: the device's own steps
 *        options.keys        the key list (or picture), marked as not read when the stored
 *                            key sets cannot be read
 *      bar.load()          reads the defaults (profile.json), then the stored set ("GetProfile")
 *      bar.setDirty(on)    sets the dirty flag and the highlight of "Profile Apply"
 *      bar.apply(done)     "Profile Apply": saves and writes the working copy; done(true) when the
 *                          device holds it; the outcome is shown as a notice
 *      bar.pending()       the working copy holds changes the device does not hold yet
 *      bar.unapplied(layer) after "Profile Apply" was refused: the keys of that layer (mode)
 *                          whose function in the working copy the device does not hold, as
 *                          { Index: true }; {} once applied or discarded
 *      "Device Reset" asks first. The bar is the page's unload check (beforePageUnload): key
 *      changes not applied are applied, discarded or kept by the user's choice.
 * Pure rules (also under node): keySetOf(reply, defaults) -> the stored set or a copy of the
 *   defaults; unappliedKeys(current, held, layer) -> { Index: true } for each key whose function
 *   differs between the two sets in that layer.
 */
(function (root, factory) {
  'use strict';
  var api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.ProfileBar = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  var FILTERS = [{ name: 'Key Profile Files', extensions: ['kpf'] }];

  function copy(v) { return v == null ? v : JSON.parse(JSON.stringify(v)); }
  function keySetOf(reply, defaults) {
    return reply && Array.isArray(reply.KeySet) ? reply.KeySet : copy(defaults);
  }
  function unappliedKeys(current, held, layer) {
    var fn = function (k) { return k ? [String(k.Value).toLowerCase(), k.Macro || null] : null; };
    var byIndex = function (set) {
      var m = {};
      (set && Array.isArray(set[layer]) ? set[layer] : []).forEach(function (k) {
        if (k && k.Index != null) m[Number(k.Index)] = JSON.stringify(fn(k));
      });
      return m;
    };
    var a = byIndex(current), b = byIndex(held), out = {};
    Object.keys(a).concat(Object.keys(b)).forEach(function (i) { if (a[i] !== b[i]) out[i] = true; });
    return out;
  }

  function attach(ctx, root, options) {
    var $ = ctx.$, win = ctx.win, App = ctx.App, Quorin = ctx.Quorin, $root = $(root);
    var store = options.store, modelID = options.modelID;
    var changed = function () { options.onChange(); };
    // The file kind's name in the page's language (the dialogs show it).
    var filters = function () {
      return FILTERS.map(function (f) { return { name: ctx.lang('ux_filter_profiles') || f.name, extensions: f.extensions }; });
    };

    var bar = {};
    var refusedApply = false;   // the device refused the working copy: its changed keys are marked
    bar.unapplied = function (layer) {
      return refusedApply ? unappliedKeys(store.keyCurrent, store.keySaved, layer) : {};
    };
    bar.setDirty = function (on) {
      store.keyApply = !!on;
      $root.find('[data-profile=apply]').toggleClass('dirty', !!on);
    };

    $root.find('[data-profile=refresh]').imagebutton({ onClick: function () {
      store.keyCurrent = copy(store.keyDefault);
      changed(); bar.setDirty(true);
    } });
    $root.find('[data-profile=delete]').imagebutton({ onClick: function () {
      store.keyCurrent = copy(store.keySaved || store.keyDefault);
      refusedApply = false;
      changed(); bar.setDirty(false);
    } });
    $root.find('[data-profile=import]').imagebutton({ onClick: function () {
      Quorin.showOpenDialog(filters(), function (path) {
        Quorin.importProfile(modelID, path, function (p) {
          // The back end reads only a key profile of this very model: anything else says so.
          if (!p || !p.KeySet) { App.warning(ctx.lang('ux_import_profile_failed')); return; }
          store.keyCurrent = p.KeySet;
          changed(); bar.setDirty(true);
          App.success(ctx.lang('ux_profile_imported'));
        });
      });
    } });
    $root.find('[data-profile=export]').imagebutton({ onClick: function () {
      Quorin.showSaveDialog(filters(), function (path) {
        Quorin.exportProfile(modelID, { KeySet: store.keyCurrent }, path, function (ok) {
          if (ok === true) App.success(ctx.lang('ux_export_done'));
          else App.warning(ctx.lang('ux_export_failed'));
        });
      });
    } });

    // The progress dialog lives in the main page's modal layer, above every frame.
    function showProgress() {
      var $m = App.getModelWindow();
      var dialog = ctx.template('apply-dialog-template');
      dialog.classList.add(options.wireless ? 'wireless' : 'wired');
      dialog.querySelector('.apply-text').textContent = ctx.lang('model_apply_progress');
      $m.empty().append($m[0].ownerDocument.importNode(dialog, true)).show();
      return function () { $m.hide().empty(); };
    }
    /*
     * Saves the working copy as the model's profile and writes it to the device. done(true) once
     * the device holds it. A device that refuses it keeps its key map: the stored profile is put
     * back to the set it holds and read again, the working copy stays (nothing typed is lost)
     * and stays marked as not applied.
     */
    bar.apply = function (done) {
      var finish = function (ok) { if (typeof done === 'function') done(ok); };
      var close = showProgress();
      var before = copy(store.keySaved), wanted = copy(store.keyCurrent);
      Quorin.setCurrentProfile(modelID, { KeySet: wanted }, function (ok) {
        if (ok !== true) {
          win.console.log('SetProfile failed: ' + JSON.stringify(ok));
          close();
          App.notice('error', ctx.lang('notice_failed_profile_save'));
          finish(false);
          return;
        }
        store.keySaved = copy(wanted);
        Quorin.apply(ctx.key, { KeySet: store.keySaved }, function (r) {
          close();
          if (r === true) {
            bar.setDirty(false);
            if (refusedApply) { refusedApply = false; changed(); }
            App.notice('success', ctx.lang('notice_applied'));
            finish(true);
            return;
          }
          win.console.log('SetKeyDefine failed: ' + JSON.stringify(r));
          App.notice('error', ctx.lang('notice_failed_keys'));
          store.keySaved = before;
          bar.setDirty(true);
          refusedApply = true;
          changed();
          Quorin.setCurrentProfile(modelID, { KeySet: before }, function () {
            Quorin.getCurrentProfile(modelID, function (saved) {
              store.keySaved = keySetOf(saved, store.keyDefault);
              changed();
            });
          });
          finish(false);
        });
      });
    };
    /* Key changes the device does not hold yet. */
    bar.pending = function () { return !!store.keyApply; };
    $root.find('[data-profile=apply]').on('click', function () { bar.apply(); });
    // Leaving the page (a tab, another device, language or model) with key changes not applied asks first.
    win.beforePageUnload = function (later, stay) {
      if (!bar.pending()) return true;
      App.askUnsaved({ text: ctx.lang('notice_unsaved_keys'), saveText: ctx.lang('notice_unsaved_apply') },
        bar.apply, later, stay);
      return false;
    };
    $root.find('[data-profile=reset]').on('click', function () {
      App.confirm(ctx.lang('notice_reset_title'), ctx.lang('notice_reset_text'), function (yes) {
        if (!yes) return;
        store.keyCurrent = copy(store.keyDefault);
        changed();
        Quorin.setCurrentProfile(modelID, { KeySet: store.keyCurrent }, function (ok) {
          if (ok !== true) {
            win.console.log('SetProfile failed: ' + JSON.stringify(ok));
            App.notice('error', ctx.lang('notice_failed_profile_save'));
            return;
          }
          store.keySaved = copy(store.keyCurrent);
          bar.setDirty(false);
          if (options.onDeviceReset) options.onDeviceReset();
        });
      }, { confirmText: ctx.lang('notice_reset_confirm'), cancelText: ctx.lang('notice_cancel') });
    });

    bar.load = function () {
      Quorin.getDefaultProfile(modelID, function (p) {
        store.keyDefault = p && Array.isArray(p.KeySet) ? p.KeySet : [[], [], [], []];
        if (options.onDefaults) options.onDefaults();
        // The defaults stand until the stored key sets arrive.
        if (!store.keySaved) {
          store.keyCurrent = copy(store.keyDefault);
          changed();
        }
        readStored();
      });
    };
    /* The stored key sets: none stored is the defaults; a read that fails leaves the keys marked not read. */
    function readStored() {
      Quorin.getCurrentProfile(modelID, function (saved, name) {
        var ok = ctx.got('notice_unread_profile', saved, name, function () { return true; }, readStored);
        if (options.keys) ctx.unread(options.keys, !ok, 'notice_unread_profile');
        if (!ok) return;
        store.keySaved = keySetOf(saved, store.keyDefault);
        store.keyCurrent = copy(store.keySaved);
        refusedApply = false;
        bar.setDirty(false);
        changed();
      });
    }
    return bar;
  }

  return { attach: attach, keySetOf: keySetOf, unappliedKeys: unappliedKeys, FILTERS: FILTERS };
});
