/*
 * The firmware update as the user meets it: a question first (which device, the firmware it
 * runs and the one it gets, "do not unplug"), then the whole window locked with the progress
 * while the update runs, then a message that says how it ended. Failure texts come from
 * upgradeOutcomeText (components/upgrade_outcome.js).
 *
 * API: UpgradeDialog.create(win, options) -> dialog                (in the main page)
 *        options.lang(key)        translation
 *        options.layer()          the page-wide modal layer (jQuery), for the lock
 *      dialog.ask(summary, go)    asks; go() when the user confirms
 *      dialog.lock(summary)       covers the window with the progress (0 %)
 *      dialog.progress(percent)   moves the progress
 *      dialog.end(reply, summary, done)  removes the lock and shows the outcome; done() after OK
 *      dialog.locked()            the lock is shown
 * Pure rule (also under node): summary(target, devices, models, appConfig, rules) ->
 *   { name, current, next, bootLoader }: the device's model name, the firmware it runs ("" in
 *   its boot loader) and the one it gets, as "V0071.0012.0502".
 */
(function (root, factory) {
  'use strict';
  var api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.UpgradeDialog = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  function summary(target, devices, models, appConfig, R) {
    var d = target && devices ? devices[target.Device] : null;
    var entry = target ? R.findModel(models, target.ModelID) : null;
    var info = d && d.Info ? d.Info : {};
    var boot = !!d && R.inBootLoader(d);
    return {
      name: entry && entry.Name ? entry.Name : (d && d.Model && d.Model.Name) || (target ? target.ModelID : ''),
      current: d && !boot ? 'V' + R.identityText(info.FWID, info.RealFWID, info.FWVersion) : '',
      next: entry ? 'V' + R.identityText(entry.FWID, 0, entry.FWVersion) : '',
      bootLoader: boot
    };
  }

  function create(win, options) {
    var lang = options.lang;
    var doc = win.document;
    var $lock = null;
    var stilled = [];   // what the lock keeps from keyboard and pointer while it is shown

    /* Everything of the window but the lock and the notices takes no input while locked. */
    function still(layer) {
      stilled = Array.prototype.filter.call(doc.body.children, function (e) {
        return e !== layer && e.id !== 'notices' && !e.inert;
      });
      stilled.forEach(function (e) { e.inert = true; });
    }
    function release() {
      stilled.forEach(function (e) { e.inert = false; });
      stilled = [];
    }

    function line(cls, label, value) {
      var p = doc.createElement('div');
      p.className = cls;
      if (label) {
        var l = doc.createElement('span');
        l.className = 'upgrade-label';
        l.textContent = label + ' ';
        p.appendChild(l);
      }
      var v = doc.createElement('span');
      v.className = 'upgrade-value';
      v.textContent = value;
      p.appendChild(v);
      return p;
    }
    function details(s) {
      var box = doc.createElement('div');
      box.className = 'upgrade-details';
      box.appendChild(line('upgrade-device', lang('notice_update_device'), s.name));
      box.appendChild(line('upgrade-current', lang('notice_update_current'),
        s.bootLoader || !s.current ? lang('notice_update_no_firmware') : s.current));
      box.appendChild(line('upgrade-next', lang('notice_update_next'), s.next));
      return box;
    }
    function dialogClass(extra) {
      return { popup: 'zqv-dialog ' + extra, confirmButton: 'zqv-button zqv-button-primary', cancelButton: 'zqv-button' };
    }

    var dialog = {};
    dialog.ask = function (s, go) {
      var body = details(s);
      body.appendChild(line('upgrade-warning', '', lang('notice_update_warning')));
      if (!win.Swal) { if (win.confirm(body.textContent)) go(); return; }
      win.Swal.fire({ heightAuto: false, title: lang('notice_update_title'), html: body, icon: 'question',
        showCancelButton: true, reverseButtons: true, buttonsStyling: false, allowOutsideClick: false,
        confirmButtonText: lang('notice_update_start'), cancelButtonText: lang('notice_cancel'),
        customClass: dialogClass('upgrade-ask') }).then(function (r) { if (r.isConfirmed) go(); });
    };

    dialog.lock = function (s) {
      var $ = win.jQuery, $m = options.layer();
      var box = doc.createElement('div');
      box.className = 'upgrade-lock';
      box.setAttribute('role', 'alertdialog');
      box.setAttribute('aria-busy', 'true');
      var title = doc.createElement('div');
      title.className = 'upgrade-lock-title';
      title.textContent = lang('notice_update_running');
      box.appendChild(title);
      box.appendChild(details(s));
      var bar = doc.createElement('div');
      bar.className = 'zqv-progress upgrade-bar';
      var fill = doc.createElement('div');
      fill.className = 'upgrade-bar-fill';
      bar.appendChild(fill);
      box.appendChild(bar);
      box.appendChild(line('upgrade-percent', '', '0%'));
      box.appendChild(line('upgrade-warning', '', lang('notice_update_warning')));
      $m.empty().append(box).show();
      $lock = $(box);
      still($m[0]);
      dialog.progress(0);
    };

    dialog.progress = function (percent) {
      if (!$lock) return;
      var p = Math.max(0, Math.min(100, Math.round(Number(percent) || 0)));
      $lock.find('.upgrade-bar-fill').css('width', p + '%');
      $lock.find('.upgrade-percent .upgrade-value').text(p + '%');
    };

    dialog.locked = function () { return !!$lock; };

    dialog.end = function (reply, s, done) {
      if ($lock) { options.layer().hide().empty(); $lock = null; }
      release();
      var ok = reply === true;
      var text = ok ? lang('notice_update_done') + ' ' + s.name + ' ' + s.next
        : win.upgradeOutcomeText(reply, lang);
      var finish = function () { if (typeof done === 'function') done(); };
      if (!win.Swal) { win.alert(text); finish(); return; }
      win.Swal.fire({ heightAuto: false, title: lang(ok ? 'notice_update_done_title' : 'notice_update_failed_title'),
        text: text, icon: ok ? 'success' : 'error', buttonsStyling: false, allowOutsideClick: false,
        confirmButtonText: lang('notice_ok'), customClass: dialogClass(ok ? 'upgrade-done' : 'upgrade-failed') })
        .then(finish);
    };
    return dialog;
  }

  return { create: create, summary: summary };
});
