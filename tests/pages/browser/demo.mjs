// The emulated devices of demo mode, reached through the control channel.
export const devices = {
  async list(control) {
    return (await control.ok({ cmd: 'list' })).devices;
  },
  /* The device key the pages see for an emulated device. */
  async keyOf(control, name) {
    const d = (await this.list(control)).find((x) => x.device === name);
    if (!d) throw new Error(`no emulated device ${name}`);
    return d.paths[0];
  },
  async unplugAll(control) {
    for (const d of await this.list(control)) {
      if (d.plugged) await control.ok({ cmd: 'unplug', device: d.device });
    }
  },
  /* Plugs the named wired mouse (a new one when the name is new); returns its device key. */
  async plugMouse(control, name) {
    await control.ok({ cmd: 'plug', device: name, family: 'mouse' });
    return this.keyOf(control, name);
  },
  /* Plugs a new wired mouse that cannot be used ("denied", "silent" or "unknownFirmware"). */
  async plugUnusable(control, name, condition) {
    await control.ok({ cmd: 'plug', device: name, family: 'mouse', condition });
    return this.keyOf(control, name);
  },
  async unplug(control, name) {
    await control.ok({ cmd: 'unplug', device: name });
  },
  async pressDPI(control, name) {
    await control.ok({ cmd: 'press', device: name, button: 'dpi' });
  },
  async state(control, name) {
    return (await control.ok({ cmd: 'state', device: name })).state;
  },
};
