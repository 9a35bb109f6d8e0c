/*
 * The header's indicator of attached devices that cannot be used (no access, no answer,
 * unknown firmware) while working devices are attached: a mark with their count whose click
 * opens the page that explains each of them.
 *
 * API: UnusableIndicator.attach(el, options) -> indicator   (el: a button of the header)
 *        options.onOpen()          the indicator was clicked
 *      indicator.update(unusable, show, text)   unusable as App.unusable ({Devices: [...]});
 *                                  shown only when show is true and a device is explained;
 *                                  text(key, count) translates the tooltip
 *      indicator.count()           the devices it counts (0 while hidden)
 * Pure rule (also under node): explained(unusable) -> the devices the reasons page explains.
 */
(function (root, factory) {
  'use strict';
  var api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.UnusableIndicator = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  var REASONS = { permission: 1, no_answer: 1, unknown_model: 1 };

  function explained(unusable) {
    var list = unusable && Array.isArray(unusable.Devices) ? unusable.Devices : [];
    return list.filter(function (d) { return d && typeof d === 'object' && REASONS[d.Reason] === 1; });
  }

  function attach(el, options) {
    var shown = 0;
    var doc = el.ownerDocument;
    var count = el.querySelector('.unusable-indicator-count');
    if (!count) {
      var mark = doc.createElement('span');
      mark.className = 'unusable-indicator-mark';
      mark.textContent = '!';
      count = doc.createElement('span');
      count.className = 'unusable-indicator-count';
      el.appendChild(mark);
      el.appendChild(count);
    }
    el.addEventListener('click', function () { if (shown && options && options.onOpen) options.onOpen(); });

    return {
      update: function (unusable, show, text) {
        var n = show ? explained(unusable).length : 0;
        shown = n;
        el.style.display = n ? '' : 'none';
        count.textContent = n ? String(n) : '';
        var tip = n && typeof text === 'function' ? String(text('notice_unusable_tooltip', n)) : '';
        el.title = tip;
        el.setAttribute('aria-label', tip);
      },
      count: function () { return shown; }
    };
  }

  return { attach: attach, explained: explained };
});
