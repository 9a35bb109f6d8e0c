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
 *      bar.load()          reads the defaults (profile.json), then the stored set ("GetProfile")
 *      bar.setDirty(on)    sets the dirty flag and the highlight of "Profile Apply"
 * Pure rule (also under node): keySetOf(reply, defaults) -> the stored set or a copy of the defaults.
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

  function attach(ctx, root, options) {
    var $ = ctx.$, win = ctx.win, App = ctx.App, Quorin = ctx.Quorin, $root = $(root);
    var store = options.store, modelID = options.modelID;
    var changed = function () { options.onChange(); };
    // The file kind's name in the page's language (the dialogs show it).
    var filters = function () {
      return FILTERS.map(function (f) { return { name: ctx.lang('ux_filter_profiles') || f.name, extensions: f.extensions }; });
    };

    var bar = {};
    bar.setDirty = function (on) {
      store.keyApply = !!on;
      $root.find('[data-profile=apply]').toggleClass('dirty', !!on);
    };

    $root.find('[data-profile=refresh]').imagebutton({ onClick: function () {
      store.keyCurrent = copy(store.keyDefault);
      changed(); bar.setDirty(true);
    } });
    $root.find('[data-profile=delete]').imagebutton({ onClick: function () {
      store.keyCurrent = copy(store.keySaved);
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
    $root.find('[data-profile=apply]').on('click', function () {
      var close = showProgress();
      Quorin.setCurrentProfile(modelID, { KeySet: store.keyCurrent }, function (ok) {
        if (ok !== true) { win.console.log('SetProfile failed: ' + JSON.stringify(ok)); close(); return; }
        store.keySaved = copy(store.keyCurrent);
        Quorin.apply(ctx.key, { KeySet: store.keySaved }, function (r) {
          if (r === true) bar.setDirty(false); else win.console.log('SetKeyDefine failed: ' + JSON.stringify(r));
          close();
        });
      });
    });
    $root.find('[data-profile=reset]').on('click', function () {
      store.keyCurrent = copy(store.keyDefault);
      changed();
      Quorin.setCurrentProfile(modelID, { KeySet: store.keyCurrent }, function (ok) {
        if (ok !== true) { win.console.log('SetProfile failed: ' + JSON.stringify(ok)); return; }
        store.keySaved = copy(store.keyCurrent);
        bar.setDirty(false);
        if (options.onDeviceReset) options.onDeviceReset();
      });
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
        Quorin.getCurrentProfile(modelID, function (saved) {
          store.keySaved = keySetOf(saved, store.keyDefault);
          store.keyCurrent = copy(store.keySaved);
          bar.setDirty(false);
          changed();
        });
      });
    };
    return bar;
  }

  return { attach: attach, keySetOf: keySetOf, FILTERS: FILTERS };
});
