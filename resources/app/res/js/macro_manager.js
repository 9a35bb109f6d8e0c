/*
 * The macro manager page: the macro library as a category list and a macro list, and an editor
 * that records the user's key presses and mouse clicks as macro steps, with three ways of timing
 * the pauses between them, and lets the steps be edited, replaced and deleted before saving.
 *
 * The page talks to the back end only through the main page's Quorin and uses its App for
 * dialogs, language and notifications. The rules that do not need the page (what an input
 * records, how long a pause is) are collected in MacroRules, exported under node for the tests.
 */
(function (root, factory) {
  'use strict';
  var rules = factory();
  if (typeof module === 'object' && module.exports) {
    module.exports = rules;
  } else {
    root.MacroRules = rules;
    root.MacroManager = createPage(root, rules);
  }

  /* ================================================================ the page */

  function createPage(win, R) {
    var $ = win.jQuery, document = win.document;
    var App = win.App, Quorin = win.Quorin;
    var MacroManager = {
      recordMacro: false,
      editMacro: false,
      saveMacro: false,
      macroRecordTime: 0,
      macroSaved: [],
      macroCurrent: [],
      macroRecordEvent: null,
      DelayType: 0,
      DelayValue: 1000
    };
    if (!App || !Quorin || !$) return MacroManager;

    var M = MacroManager;
    var category = null;        // selected category name
    var macro = null;           // selected macro name
    var macroNames = [];        // the macro list as last received
    var replacing = null;       // the step waiting for its replacement input
    var readSeq = 0;            // answers to an older selection are dropped
    // The file kind's name in the page's language (the dialogs show it).
    var filters = function () { return [{ name: lang('ux_filter_macros') || 'Key Macro Files', extensions: ['kmf'] }]; };
    var lang = function (k) { return App.getLanguage(k); };
    var buttons = function (confirmKey, cancelKey) {
      return { confirmText: lang(confirmKey), cancelText: lang(cancelKey) };
    };
    /* Any reply but exactly true is a failure; its text is what the user sees. */
    var warn = function (reply) { App.warning(R.failureText(reply)); };

    /* ----- lists ----- */

    function listItem(name) {
      return $('<li></li>').text(name).data('name', name);
    }
    function mark($list, name) {
      $list.children('li').each(function () { $(this).toggleClass('selected', $(this).data('name') === name); });
    }

    function listCategories(keep) {
      Quorin.getMacroCategorys(function (names) {
        names = R.names(names);
        var $l = $('#category-list').empty();
        names.forEach(function (n) { $l.append(listItem(n)); });
        if (keep !== null && names.indexOf(keep) >= 0) {
          category = keep;
          mark($l, keep);
        } else if (names.length) {
          selectCategory(names[0]);
        } else {
          category = null;
          macro = null;
          macroNames = [];
          $('#macro-list').empty();
          clearEditor();
        }
        updateControls();
      });
    }

    function selectCategory(name) {
      category = name;
      mark($('#category-list'), name);
      listMacros(null);
    }

    /* keep: the macro that stays selected; reread: read it again (its steps changed on disk). */
    function listMacros(keep, reread) {
      var cat = category;
      if (cat === null) return;
      Quorin.getMacros(cat, function (names) {
        if (cat !== category) return;
        macroNames = R.names(names);
        var $l = $('#macro-list').empty();
        macroNames.forEach(function (n) { $l.append(listItem(n)); });
        if (keep !== null && macroNames.indexOf(keep) >= 0) {
          if (reread || keep !== macro) selectMacro(keep);
          else mark($l, keep);
        } else {
          macro = null;
          clearEditor();
          if (macroNames.length) selectMacro(macroNames[0]);
        }
        updateControls();
      });
    }

    function selectMacro(name) {
      macro = name;
      mark($('#macro-list'), name);
      clearEditor();
      var seq = ++readSeq, cat = category;
      Quorin.readMacro(cat, name, function (file) {
        if (seq !== readSeq || cat !== category || name !== macro) return;
        var steps = R.steps(file);
        if (!steps) return; // a new (empty) or unreadable macro: the editor stays empty
        M.macroSaved = steps;
        M.macroCurrent = R.copy(steps);
        drawSteps();
      });
    }

    /* ----- library actions ----- */

    function busy() { return M.recordMacro || M.editMacro; }

    function addCategory() {
      if (busy()) return;
      App.prompt(lang('mm_model_amc_title'), lang('ux_name_rule'), '', null, $.extend(buttons('mm_model_confirm', 'mm_model_cancel'), {
        placeholder: lang('mm_model_amc_name'),
        check: function (text) {
          return new Promise(function (resolve) {
            Quorin.addMacroCategory(text.trim(), function (reply) {
              if (reply !== true) { resolve(R.failureText(reply)); return; }
              listCategories(category);
              resolve(true);
            });
          });
        }
      }));
    }

    function deleteCategory() {
      if (category === null) return;
      var cat = category;
      App.confirm(lang('mm_model_dmc_title'), lang('mm_model_dmc_name'), function (ok) {
        if (!ok) return;
        Quorin.delMacroCategory(cat, function (reply) {
          if (reply !== true) { warn(reply); return; }
          category = null;
          macro = null;
          macroNames = [];
          $('#macro-list').empty();
          clearEditor();
          listCategories(null);
        });
      }, buttons('mm_model_confirm', 'mm_model_cancel'));
    }

    function addMacro() {
      if (busy() || category === null) return;
      var cat = category;
      App.prompt(lang('mm_model_amn_title'), lang('ux_name_rule'), '', null, $.extend(buttons('mm_model_confirm', 'mm_model_cancel'), {
        placeholder: lang('mm_model_amn_name'),
        check: function (text) {
          return new Promise(function (resolve) {
            Quorin.addMacro(cat, text.trim(), function (reply) {
              if (reply !== true) { resolve(R.failureText(reply)); return; }
              if (cat === category) listMacros(macro);
              resolve(true);
            });
          });
        }
      }));
    }

    function deleteMacro() {
      if (busy() || category === null || macro === null) return;
      Quorin.delMacro(category, macro, function (reply) {
        if (reply !== true) { warn(reply); return; }
        macro = null;
        clearEditor();
        listMacros(null);
      });
    }

    function importMacro() {
      if (busy() || category === null) return;
      var cat = category;
      Quorin.showOpenDialog(filters(), function (path) {
        Quorin.importMacro(path, function (file) {
          var steps = R.steps(file);
          // Any file that is no macro file (a profile, a text file, a damaged one) says so.
          if (!steps || typeof file.Name !== 'string') { App.warning(lang('ux_import_macro_failed')); return; }
          // The name check below is against the list of the category the import was started in.
          if (cat !== category) return;
          var name = file.Name;
          var store = function () {
            Quorin.saveMacro(cat, name, R.macrofile(name, steps), function (reply) {
              if (reply !== true) { warn(reply); return; }
              App.success(lang('ux_macro_imported'));
              if (cat === category) listMacros(name, true);
            });
          };
          if (macroNames.indexOf(name) < 0) {
            Quorin.addMacro(cat, name, function (reply) {
              if (reply !== true) { warn(reply); return; }
              store();
            });
            return;
          }
          App.confirm(lang('mm_model_ama_title'), lang('mm_model_ama_info_1') + ' "' + name + '" ' + lang('mm_model_ama_info_2'),
            function (ok) { if (ok) store(); }, buttons('mm_model_confirm', 'mm_model_cancel'));
        });
      });
    }

    function exportMacro() {
      if (busy() || category === null || macro === null) return;
      var name = macro, steps = R.copy(M.macroCurrent);
      Quorin.showSaveDialog(filters(), function (path) {
        Quorin.exportMacro(name, R.macrofile(name, steps), path, function (reply) {
          if (reply === true) App.success(lang('ux_export_done'));
          else warn(typeof reply === 'string' && reply ? reply : lang('ux_export_failed'));
        });
      });
    }

    /* ----- the step list ----- */

    function stepLabel(step) {
      if (step.Lang) {
        var t = lang(step.Lang);
        if (t && t !== '[' + step.Lang + ']') return t; // an unknown key falls back to the name
      }
      return step.Name;
    }

    function stepItem(step) {
      var $li = $('<li class="mm-step"></li>').data('step', step);
      $('<img class="mm-step-icon" alt="">').attr('src', 'res/img/macro/' + R.stepIcon(step) + '.png').appendTo($li);
      if (step.Type === 'Delay') {
        $('<input type="text" class="mm-number mm-pause" inputmode="numeric">').val(step.Name)
          .prop('disabled', !M.editMacro).appendTo($li);
        $('<span class="mm-unit">ms</span>').appendTo($li);
      } else {
        $('<span class="mm-step-text"></span>').text('"' + stepLabel(step) + '"').appendTo($li);
      }
      var $tools = $('<span class="mm-step-tools"></span>').appendTo($li);
      if (step.Type !== 'Delay') {
        $('<img class="mm-step-replace" alt="">').attr('title', lang('ux_tip_replace')).attr('src', 'res/img/macro/step_replace_1.png')
          .appendTo($tools).imagebutton({ onClick: function () { replaceStep(step); } });
      }
      $('<img class="mm-step-delete" alt="">').attr('title', lang('ux_tip_delete')).attr('src', 'res/img/macro/step_delete_1.png')
        .appendTo($tools).imagebutton({ onClick: function () { deleteStep(step); } });
      return $li;
    }

    function itemOf(step) {
      return $('#step-list').children('li').filter(function () { return $(this).data('step') === step; });
    }

    function drawSteps() {
      var $l = $('#step-list').empty();
      M.macroCurrent.forEach(function (s) { $l.append(stepItem(s)); });
    }

    function appendStep(step) {
      M.macroCurrent.push(step);
      var $l = $('#step-list');
      $l.append(stepItem(step));
      $l.scrollTop($l.prop('scrollHeight'));
    }

    function setUnsaved(on) {
      M.saveMacro = !!on;
      $('#record-save').toggleClass('unsaved', M.saveMacro);
    }

    function deleteStep(step) {
      if (!M.editMacro || M.recordMacro) return;
      var i = M.macroCurrent.indexOf(step);
      if (i < 0) return;
      if (replacing === step) endReplace();
      M.macroCurrent.splice(i, 1);
      itemOf(step).remove();
      setUnsaved(true);
    }

    function replaceStep(step) {
      if (!M.editMacro || M.recordMacro || M.macroCurrent.indexOf(step) < 0) return;
      endReplace();
      replacing = step;
      itemOf(step).addClass('replacing');
      route(function (input) {
        var target = replacing;
        endReplace();
        var i = M.macroCurrent.indexOf(target);
        if (i < 0) return;
        // The step object keeps its identity: the list item and its buttons stay bound to it.
        target.Type = input.Type; target.Name = input.Name; target.Code = input.Code; target.Lang = input.Lang;
        itemOf(target).replaceWith(stepItem(target));
        setUnsaved(true);
      });
    }

    function endReplace() {
      if (replacing !== null) itemOf(replacing).removeClass('replacing');
      replacing = null;
      if (!M.recordMacro) route(null);
    }

    function setEdit(on) {
      M.editMacro = !!on;
      if (!M.editMacro) endReplace();
      $('#step-list').toggleClass('editing', M.editMacro).find('.mm-pause').prop('disabled', !M.editMacro);
      $('#record-edit').toggleClass('on', M.editMacro);
      updateControls();
    }

    /* Empties the editor: no steps, no recording, no edit mode, nothing unsaved. */
    function clearEditor() {
      if (M.recordMacro) stopRecording();
      setEdit(false);
      M.macroSaved = [];
      M.macroCurrent = [];
      drawSteps();
      setUnsaved(false);
    }

    /* ----- recording ----- */

    /* Captured input goes to handler (the recorder, or a step waiting to be replaced). */
    function route(handler) {
      M.macroRecordEvent = handler;
      win.keyCaptureOpen = !!handler; // Escape is input then, not "close the window"
    }

    function record(step) {
      var now = win.performance.now();
      if (M.macroRecordTime !== 0) appendStep(R.pauseStep(R.pauseLength(M.DelayType, M.DelayValue, now - M.macroRecordTime)));
      appendStep(step);
      setUnsaved(true);
      M.macroRecordTime = now > 0 ? now : Number.MIN_VALUE; // 0 means "nothing recorded yet"
    }

    function startRecording() {
      endReplace();
      M.recordMacro = true;
      M.macroRecordTime = 0;
      route(record);
      try { win.focus(); } catch (e) { /* keys then reach the page once it is clicked */ }
      updateControls();
    }

    function stopRecording() {
      M.recordMacro = false;
      route(null);
      setUnsaved(M.saveMacro);
      updateControls();
    }

    function startClicked() {
      if (category === null || macro === null || M.recordMacro) return;
      if (!M.macroCurrent.length) { startRecording(); return; }
      App.confirm(lang('mm_model_mri_title'), lang('mm_model_mri_info'), function (keep) {
        if (!keep) {
          M.macroCurrent = [];
          drawSteps();
          setUnsaved(true);
        }
        startRecording();
      }, $.extend(buttons('mm_model_mri_continue', 'mm_model_mri_clear'), { modal: true }));
    }

    /* The longest pause the selected device can hold (a macro is written to it from its page). */
    function pauseLimit() {
      var d = App.devices && App.devices[App.deviceID];
      return R.pauseLimit(d && d.Model ? d.Model.Type : '');
    }

    /* Marks the first pause the device cannot hold and says why; true when every pause fits. */
    function pausesValid() {
      var bad = R.checkPauses(M.macroCurrent, pauseLimit());
      $('#step-list .mm-pause').removeClass('invalid');
      if (!bad) return true;
      var $field = itemOf(M.macroCurrent[bad.index]).find('.mm-pause').addClass('invalid');
      if ($field.length && $field[0].scrollIntoView) $field[0].scrollIntoView({ block: 'nearest' });
      App.warning(bad.problem === 'empty' ? lang('ux_pause_empty') : R.format(lang('ux_pause_range'), pauseLimit()));
      return false;
    }

    /* done(true) once the library holds the editor's steps. */
    function saveClicked(done) {
      var finish = function (ok) { if (typeof done === 'function') done(ok); };
      if (category === null || macro === null) { finish(false); return; }
      if (!pausesValid()) { finish(false); return; } // edit mode stays on so the pause can be mended
      setEdit(false);
      var steps = R.copy(M.macroCurrent), cat = category, name = macro;
      Quorin.saveMacro(cat, name, R.macrofile(name, steps), function (reply) {
        if (reply !== true) { warn(reply); finish(false); return; }
        if (cat === category && name === macro) {
          if (M.recordMacro) stopRecording();
          M.macroSaved = steps;
          setUnsaved(false);
        }
        finish(true);
      });
    }

    /*
     * Before the editor's macro is left (another macro or category, another page): a running
     * recording stops, and unsaved steps are saved, discarded or kept by the user's choice.
     * later() runs when the macro may be left; true when that is at once.
     */
    function leaveMacro(later, stay) {
      if (M.recordMacro) stopRecording();
      if (!M.saveMacro) return true;
      App.askUnsaved({ text: lang('notice_unsaved_macro'), saveText: lang('notice_unsaved_save') }, saveClicked,
        later, stay);
      return false;
    }

    function cancelClicked() {
      setEdit(false);
      if (!M.saveMacro) return;
      M.macroCurrent = R.copy(M.macroSaved);
      drawSteps();
      setUnsaved(false);
    }

    /* Input capture: keys and the two main mouse buttons, only while something listens. */
    function bindCapture() {
      var onKey = function (type) {
        return function (e) {
          if (!M.macroRecordEvent) return;
          e.preventDefault();
          e.stopPropagation();
          if (type === 'KeyDown' && e.repeat) return;
          var step = R.keyStep(type, e.key, e.code);
          if (step) M.macroRecordEvent(step);
        };
      };
      var onMouse = function (down) {
        return function (e) {
          if (!M.macroRecordEvent || $(e.target).closest('#record-stop').length) return;
          var step = R.mouseStep(down, e.button);
          if (step) M.macroRecordEvent(step);
        };
      };
      document.addEventListener('keydown', onKey('KeyDown'), true);
      document.addEventListener('keyup', onKey('KeyUp'), true);
      document.addEventListener('mousedown', onMouse(true), true);
      document.addEventListener('mouseup', onMouse(false), true);
      document.addEventListener('contextmenu', function (e) { if (M.macroRecordEvent) e.preventDefault(); }, true);
    }

    /* ----- controls ----- */

    function button(sel, enabled, handler) {
      $(sel).imagebutton({ onClick: enabled ? handler : null });
    }

    function updateControls() {
      var hasMacro = category !== null && macro !== null, free = !busy();
      $('#record-controls').toggle(!M.recordMacro);
      $('#stop-controls').toggle(M.recordMacro);
      button('#record-start', hasMacro, startClicked);
      button('#record-edit', hasMacro, function () { setEdit(!M.editMacro); });
      button('#record-save', hasMacro, saveClicked);
      button('#record-cancel', hasMacro, cancelClicked);
      button('#record-stop', M.recordMacro, stopRecording);
      button('#category-add', free, addCategory);
      button('#category-delete', category !== null, deleteCategory);
      button('#macro-add', free && category !== null, addMacro);
      button('#macro-delete', free && hasMacro, deleteMacro);
      button('#macro-import', free && category !== null, importMacro);
      button('#macro-export', free && hasMacro, exportMacro);
    }

    function bindEditor() {
      $('input[name="delay-type"]').on('change', function () {
        M.DelayType = Number($('input[name="delay-type"]:checked').val()) || 0;
        $('#delay-value').prop('disabled', M.DelayType !== 2);
      });
      $('#delay-value').on('input', function () {
        this.value = R.digits(this.value);
        M.DelayValue = Number(this.value || 0);
      }).on('change', function () {
        // An empty or too long fixed pause is not recorded as typed: the field says what fits.
        var max = pauseLimit(), fixed = R.fixedPause(this.value, max);
        if (fixed.problem) App.warning(fixed.problem === 'empty' ? lang('ux_pause_empty') : R.format(lang('ux_pause_range'), max));
        this.value = String(fixed.value);
        M.DelayValue = fixed.value;
      });
      $('#step-list').on('input', '.mm-pause', function () {
        var step = $(this).closest('li').data('step');
        this.value = R.digits(this.value);
        $(this).removeClass('invalid');
        if (!step) return;
        step.Name = this.value;
        step.Code = this.value;
        setUnsaved(true);
      });
      $('#category-list').on('click', 'li', function () {
        if ($(this).hasClass('selected')) return;
        var name = $(this).data('name');
        var go = function () { selectCategory(name); updateControls(); };
        if (leaveMacro(go)) go();
      });
      $('#macro-list').on('click', 'li', function () {
        if ($(this).hasClass('selected')) return;
        var name = $(this).data('name');
        var go = function () { selectMacro(name); updateControls(); };
        if (leaveMacro(go)) go();
      });
    }

    /*
     * The main page asks before it loads another page: never while recording; unsaved steps
     * are saved, discarded or kept by the user's choice.
     */
    win.beforePageUnload = function (later, stay) {
      if (M.recordMacro) {
        App.alert(lang('mm_model_mre_title'), lang('mm_model_mre_info'), null, lang('mm_model_confirm'));
        if (typeof stay === 'function') stay();
        return false;
      }
      return leaveMacro(later, stay);
    };

    function start() {
      bindCapture();
      bindEditor();
      updateControls();
      listCategories(null);
    }

    // Test hooks: the selected names.
    M.selection = function () { return { category: category, macro: macro }; };

    win.subpage(start);
    return M;
  }
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  /* The eight modifiers by their physical key: the name and language key a step shows. */
  var MODIFIERS = {
    ShiftLeft: ['Left Shift', 'mm_record_left_shift'],
    ShiftRight: ['Right Shift', 'mm_record_right_shift'],
    ControlLeft: ['Left Ctrl', 'mm_record_left_ctrl'],
    ControlRight: ['Right Ctrl', 'mm_record_right_ctrl'],
    AltLeft: ['Left Alt', 'mm_record_left_alt'],
    AltRight: ['Right Alt', 'mm_record_right_alt'],
    MetaLeft: ['Left Win', 'mm_record_left_win'],
    MetaRight: ['Right Win', 'mm_record_right_win'],
    OSLeft: ['Left Win', 'mm_record_left_win'],
    OSRight: ['Right Win', 'mm_record_right_win']
  };
  var MIN_PAUSE = 5;

  /* The step of a key event (type "KeyDown" or "KeyUp"), or null for a key the browser cannot name. */
  function keyStep(type, key, code) {
    code = typeof code === 'string' ? code : '';
    var mod = Object.prototype.hasOwnProperty.call(MODIFIERS, code) ? MODIFIERS[code] : null;
    if (mod) return { Type: type, Name: mod[0], Code: code === 'OSLeft' ? 'MetaLeft' : code === 'OSRight' ? 'MetaRight' : code, Lang: mod[1] };
    if (typeof key !== 'string' || key === '' || key === 'Unidentified') return null;
    return { Type: type, Name: key, Code: code, Lang: '' };
  }

  /* The step of a mouse button pressed (down) or released; only the main and secondary buttons. */
  function mouseStep(down, button) {
    if (button === 0) {
      return down ? { Type: 'MouseDown', Name: 'LeftDown', Code: '0', Lang: 'mm_record_left_down' }
        : { Type: 'MouseUp', Name: 'LeftUp', Code: '0', Lang: 'mm_record_left_up' };
    }
    if (button === 2) {
      return down ? { Type: 'MouseDown', Name: 'RightDown', Code: '2', Lang: 'mm_record_right_down' }
        : { Type: 'MouseUp', Name: 'RightUp', Code: '2', Lang: 'mm_record_right_up' };
    }
    return null;
  }

  /* The pause before an input: the measured gap (0), the minimum (1) or the fixed value (2). */
  function pauseLength(delayType, delayValue, gap) {
    if (delayType === 1) return MIN_PAUSE;
    if (delayType === 2) return Math.max(0, Math.floor(Number(delayValue) || 0));
    return Math.max(0, Math.round(Number(gap) || 0));
  }

  function pauseStep(ms) {
    var t = String(ms);
    return { Type: 'Delay', Name: t, Code: t, Lang: '' };
  }

  function digits(text) { return String(text == null ? '' : text).replace(/\D+/g, ''); }

  /* The longest pause a device family holds in its macro memory, in milliseconds. */
  var PAUSE_LIMIT = { Mouse: 32766, Keyboard: 63750 };
  /* The limit of the selected device; without one, the smaller of the two (the macro may go to either). */
  function pauseLimit(type) {
    return Object.prototype.hasOwnProperty.call(PAUSE_LIMIT, type) ? PAUSE_LIMIT[type] : PAUSE_LIMIT.Mouse;
  }

  /* The first pause step that is empty or longer than max: {index, problem: 'empty' | 'range'}, or null. */
  function checkPauses(steps, max) {
    for (var i = 0; i < (steps || []).length; i++) {
      var s = steps[i];
      if (!s || s.Type !== 'Delay') continue;
      var t = String(s.Code == null ? '' : s.Code).trim();
      if (!/^\d+$/.test(t)) return { index: i, problem: 'empty' };
      if (Number(t) > max) return { index: i, problem: 'range' };
    }
    return null;
  }

  /* The fixed pause field's value as it may be used: {value, problem} (problem '' when it fits). */
  function fixedPause(text, max) {
    var t = digits(text);
    if (t === '') return { value: 1000 > max ? max : 1000, problem: 'empty' };
    var n = Number(t);
    if (n > max) return { value: max, problem: 'range' };
    return { value: n, problem: '' };
  }

  function format(template) {
    var args = Array.prototype.slice.call(arguments, 1);
    return String(template == null ? '' : template).replace(/\{(\d+)\}/g, function (m, i) {
      return i < args.length ? String(args[i]) : m;
    });
  }

  function stepIcon(step) {
    switch (step && step.Type) {
      case 'KeyDown': return 'key_down';
      case 'KeyUp': return 'key_up';
      case 'MouseDown':
      case 'MouseUp': return String(step.Code) === '2' ? 'mouse_right' : 'mouse_left';
      default: return 'delay';
    }
  }

  /* The text a failed library call shows: its failure text, else the reply as written. */
  function failureText(reply) {
    if (typeof reply === 'string') return reply;
    try { return JSON.stringify(reply === undefined ? null : reply); } catch (e) { return String(reply); }
  }

  /* Only names (strings) of a listing. */
  function names(list) {
    return Array.isArray(list) ? list.filter(function (n) { return typeof n === 'string'; }) : [];
  }

  function copy(v) { return JSON.parse(JSON.stringify(v)); }

  /* The steps of a macro file as plain step records, or null when it has none. */
  function steps(file) {
    if (!file || typeof file !== 'object' || !Array.isArray(file.Content)) return null;
    return file.Content.filter(function (s) { return s && typeof s === 'object'; }).map(function (s) {
      var text = function (v) { return v == null ? '' : String(v); };
      return { Type: text(s.Type), Name: text(s.Name), Code: text(s.Code), Lang: text(s.Lang) };
    });
  }

  function macrofile(name, content) { return { Version: 1, Name: name, Content: content }; }

  return {
    MODIFIERS: MODIFIERS, MIN_PAUSE: MIN_PAUSE,
    keyStep: keyStep, mouseStep: mouseStep, pauseLength: pauseLength, pauseStep: pauseStep, digits: digits,
    PAUSE_LIMIT: PAUSE_LIMIT, pauseLimit: pauseLimit, checkPauses: checkPauses, fixedPause: fixedPause, format: format,
    stepIcon: stepIcon, failureText: failureText, names: names, copy: copy, steps: steps, macrofile: macrofile
  };
});
