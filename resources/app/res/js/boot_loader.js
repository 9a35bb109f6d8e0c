/*
 * The page of a device that sits in its boot loader: which device it is, that it runs no
 * firmware and needs it, and the "Update" that writes the firmware shipped for its model.
 */
(function (win) {
  'use strict';
  var document = win.document;

  win.subpage(function (App) {
    if (!App) return;
    var Rules = win.AppRules;
    var d = App.devices[App.deviceID];
    var modelID = d && d.Model ? d.Model.ModelID : '';
    if (Rules) modelID = Rules.resolveModelID(modelID, App.appConfig);
    var entry = App.getModelInfo(modelID);
    document.getElementById('boot-name').textContent = entry && entry.Name ? entry.Name : (d && d.Model && d.Model.Name) || modelID;
    var picture = document.getElementById('boot-picture');
    if (modelID) picture.src = 'device/' + encodeURIComponent(modelID) + '/device.png';
    picture.addEventListener('error', function () { picture.style.display = 'none'; });
    document.getElementById('boot-update').addEventListener('click', function () { App.startUpgrade(); });
  });
})(window);
