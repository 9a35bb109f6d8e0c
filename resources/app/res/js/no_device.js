/*
 * The page shown while no usable device is selected: the connect prompt when nothing of ours
 * is attached, otherwise each attached device that cannot be used with the reason and what to
 * do about it; and the notice while a reset device reconnects.
 */
(function (win) {
  'use strict';
  var document = win.document;

  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function translated(tag, cls, key, fallback) {
    var e = el(tag, cls, fallback);
    e.setAttribute('zqv-lang', key);
    return e;
  }

  function copyButton(text) {
    var b = translated('button', 'zqv-button unusable-copy', 'unusable_copy', 'Copy');
    b.addEventListener('click', function () {
      if (win.navigator.clipboard) win.navigator.clipboard.writeText(text).catch(function () {});
    });
    return b;
  }

  function modelList(App, Rules, driver) {
    var ul = el('ul', 'unusable-models');
    var seen = {};
    var models = Rules ? Rules.modelsOfDriver(App.models, driver) : [];
    models.forEach(function (m) {
      if (!m.Name || seen[m.Name]) return;
      seen[m.Name] = true;
      ul.appendChild(el('li', 'unusable-model', m.Name));
    });
    return ul;
  }

  function item(App, Rules, d, accessCommand) {
    var li = el('li', 'unusable-item');
    li.setAttribute('data-reason', String(d.Reason || ''));
    li.appendChild(el('div', 'unusable-name', String(d.Product || d.Driver || d.Path || '')));
    if (d.Reason === 'permission') {
      li.appendChild(translated('div', 'unusable-reason', 'unusable_permission',
        'TELVIK may not open this device. Run this command in a terminal to install its device access rule:'));
      if (accessCommand) {
        li.appendChild(el('pre', 'unusable-command', accessCommand));
        li.appendChild(copyButton(accessCommand));
      }
    } else if (d.Reason === 'no_answer') {
      li.appendChild(translated('div', 'unusable-reason', 'unusable_no_answer',
        'The device does not answer. Unplug it and plug it in again.'));
    } else if (d.Reason === 'unknown_model') {
      li.appendChild(translated('div', 'unusable-reason', 'unusable_unknown_model',
        'This version of TELVIK does not know the firmware of this device. A newer TELVIK may support it; these are the models it supports:'));
      var fw = el('div', 'unusable-firmware');
      fw.appendChild(translated('span', '', 'firmware_version', 'Firmware Version:'));
      fw.appendChild(el('span', 'unusable-firmware-id', ' V' + (Rules ? Rules.identityText(d.FWID, 0, d.FWVersion) : '')));
      li.appendChild(fw);
      li.appendChild(modelList(App, Rules, d.Driver));
    } else {
      return null;
    }
    return li;
  }

  win.subpage(function (App) {
    function render() {
      var resetting = !!(App && App.reset);
      var unusable = App && App.unusable ? App.unusable : { Devices: [], AccessCommand: '' };
      var list = document.getElementById('unusable-list');
      while (list.firstChild) list.removeChild(list.firstChild);
      unusable.Devices.forEach(function (d) {
        var li = item(App, win.AppRules, d, unusable.AccessCommand);
        if (li) list.appendChild(li);
      });
      var explained = list.children.length > 0;
      // The connect prompt only when nothing of ours is attached.
      document.getElementById('reset').style.display = resetting ? '' : 'none';
      document.getElementById('unusable').style.display = !resetting && explained ? '' : 'none';
      document.getElementById('prompt').style.display = !resetting && !explained ? '' : 'none';
      // Opened from the header beside a working device: the way back to its page.
      document.getElementById('reasons-back').style.display = App && App.showingReasons ? '' : 'none';
      if (App && App.multilang) App.setLanguage();
    }
    // Called by the main page when the reset window ends and when the unusable devices change.
    document.getElementById('reasons-back').addEventListener('click', function () { if (App) App.closeReasons(); });
    win.resetStateChanged = render;
    win.unusableDevicesChanged = render;
    render();
  });
})(window);
