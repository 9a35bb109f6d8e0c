// The Windows program under Wine for the page tests: started through wine, given Windows
// paths (the Z: drive is the Linux root), and its data folder chosen through APPDATA as on
// Windows. Wine fills APPDATA from its own profile for every process it starts; the value is
// taken out of the prefix's session environment first, so the test's own APPDATA reaches
// the program. Used when TELVIK_EXE names a .exe.
import { spawnSync } from 'node:child_process';

export function underWine(exe) {
  return exe.toLowerCase().endsWith('.exe');
}

export function windowsPath(p) {
  return `Z:${p.replaceAll('/', '\\')}`;
}

export function wineCommand(exe, args) {
  spawnSync('wine', ['reg', 'delete', 'HKCU\\Volatile Environment', '/v', 'APPDATA', '/f'], { stdio: 'ignore' });
  return ['wine', [exe, ...args]];
}
