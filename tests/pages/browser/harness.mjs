// Runs the real program in demo mode and drives its pages in Debian's Chromium.
//
// Every test file gets its own program (its own data folder and runtime folder, so single
// instance and settings never leak between files) and its own browser profile.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { underWine, wineCommand, windowsPath } from './wine.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = path.resolve(here, '../../..');

const CHROMIUM = process.env.TELVIK_CHROMIUM || '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--no-first-run', '--disable-quic', '--disable-gpu', '--disable-dev-shm-usage',
];

export function programPath() {
  const exe = process.env.TELVIK_EXE;
  if (!exe) throw new Error('TELVIK_EXE is not set (the page tests run from CTest)');
  return exe;
}

export function screenshotDir() {
  const dir = process.env.TELVIK_SCREENSHOTS || path.join(sourceDir, 'build', 'screenshots');
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

/*
 * Waits until fn() gives a truthy value (returned). A throw is a state not reached yet (a
 * block read in the middle of its write, an element not there yet): tried again, and named
 * when the wait runs out. Only an error marked fatal (see fatal()) ends the wait at once.
 */
async function waitFor(what, fn, timeoutMs = 20000, stepMs = 50) {
  const end = Date.now() + timeoutMs;
  let lastError = null;
  for (;;) {
    try {
      const v = await fn();
      if (v) return v;
      lastError = null;
    } catch (e) {
      if (e && e.fatal) throw e;
      lastError = e;
    }
    if (Date.now() > end) {
      throw new Error(`timed out waiting for ${what}${lastError ? ` (last try: ${lastError.message || lastError})` : ''}`);
    }
    await new Promise((r) => setTimeout(r, stepMs));
  }
}

/* An error that ends a waitFor at once: what it waits for can no longer come. */
export function fatal(message) {
  const e = new Error(message);
  e.fatal = true;
  return e;
}

/* The demo control channel: one JSON object a line each way, one answer per request. */
export class Control {
  constructor(socketPath) {
    this.socketPath = socketPath;
    this.queue = [];
    this.buffer = '';
  }
  async connect() {
    this.sock = await waitFor('the control socket', () => new Promise((resolve) => {
      // The Windows program announces a loopback port and a secret in a file at the path
      // (demo/control_channel.hpp); on Linux the path is the socket.
      let address = null;
      try {
        if (fs.statSync(this.socketPath).isFile()) {
          address = /^telvik-control (\S+) (\d+) ([0-9a-f]+)$/.exec(fs.readFileSync(this.socketPath, 'utf8').trim());
          if (!address) return resolve(null);
        }
      } catch { /* not there yet */ }
      const s = address ? net.createConnection(Number(address[2]), address[1]) : net.createConnection(this.socketPath);
      s.once('connect', () => { if (address) s.write(`${address[3]}\n`); resolve(s); });
      s.once('error', () => resolve(null));
    }));
    this.sock.setEncoding('utf8');
    this.sock.on('data', (chunk) => {
      this.buffer += chunk;
      let nl;
      while ((nl = this.buffer.indexOf('\n')) >= 0) {
        const line = this.buffer.slice(0, nl);
        this.buffer = this.buffer.slice(nl + 1);
        const waiter = this.queue.shift();
        if (waiter) waiter(JSON.parse(line));
      }
    });
  }
  request(obj) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`control: no answer to ${JSON.stringify(obj)}`)), 10000);
      this.queue.push((reply) => { clearTimeout(timer); resolve(reply); });
      this.sock.write(JSON.stringify(obj) + '\n');
    });
  }
  async ok(obj) {
    const reply = await this.request(obj);
    if (reply && reply.ok === false) throw new Error(`control ${JSON.stringify(obj)}: ${reply.error}`);
    return reply;
  }
  close() { if (this.sock) this.sock.destroy(); }
}

/*
 * Starts the program in demo mode in a fresh data folder; returns its address and control channel.
 * keep: the demo device the tests drive, 'mouse' (default; the keyboard is unplugged) or
 * 'keyboard' (every other demo device is unplugged, so the main page shows the keyboard).
 */
export async function startProgram({ args = [], keep = 'mouse' } = {}) {
  const root = await fsp.mkdtemp(path.join(os.tmpdir(), 'telvik-pages-'));
  const appdata = path.join(root, 'appdata');
  const runtime = path.join(root, 'run');
  await fsp.mkdir(appdata, { recursive: true });
  await fsp.mkdir(runtime, { recursive: true, mode: 0o700 });
  const socketPath = path.join(root, 'control.sock');
  // The program opens the user's browser with xdg-open; the tests bring their own browser.
  const bin = path.join(root, 'bin');
  await fsp.mkdir(bin);
  await fsp.writeFile(path.join(bin, 'xdg-open'), '#!/bin/sh\nexit 0\n', { mode: 0o755 });
  // GSettings in memory: the mouse settings the tests write never reach the desktop of whoever
  // runs them, and the program reads back what it wrote.
  const wine = underWine(programPath());
  const env = { ...process.env, APPDATA: wine ? windowsPath(appdata) : appdata, XDG_RUNTIME_DIR: runtime,
    PATH: `${bin}:${process.env.PATH}`, GSETTINGS_BACKEND: 'memory' };
  // Wine draws its hidden windows on the display the test run gives it.
  if (!wine) delete env.DISPLAY;
  const programArgs = ['-demo', '-shell', 'browser', '-control', wine ? windowsPath(socketPath) : socketPath, ...args];
  const [command, commandArgs] = wine ? wineCommand(programPath(), programArgs) : [programPath(), programArgs];
  const proc = spawn(command, commandArgs, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  proc.stdout.on('data', (d) => { log += d; });
  proc.stderr.on('data', (d) => { log += d; });
  let exited = null;
  proc.on('exit', (code, signal) => { exited = { code, signal }; });

  const dataFolder = path.join(appdata, 'TELVIK');
  const urlFile = path.join(dataFolder, 'browser.url');
  let url;
  try {
    url = await waitFor('the page address', async () => {
      if (exited) throw fatal(`program ended early (${JSON.stringify(exited)}):\n${log}`);
      try { return (await fsp.readFile(urlFile, 'utf8')).trim() || null; } catch { return null; }
    });
  } catch (e) {
    proc.kill('SIGKILL');
    throw e;
  }
  const control = new Control(socketPath);
  await control.connect();
  // The main page shows the first device of its list: the keyboard demo mode also plugs in would
  // come before the mouse. Keeping the keyboard, every other demo device goes.
  if (keep === 'keyboard') {
    for (const d of (await control.ok({ cmd: 'list' })).devices) {
      if (d.plugged && d.device !== 'keyboard0') await control.ok({ cmd: 'unplug', device: d.device });
    }
  } else {
    await control.ok({ cmd: 'unplug', device: 'keyboard0' });
  }

  return {
    url, control, dataFolder, root, log: () => log,
    mainUrl: url,
    async stop() {
      control.close();
      if (!exited) {
        proc.kill('SIGTERM');
        await waitFor('the program to end', () => exited, 10000).catch(() => proc.kill('SIGKILL'));
      }
      await fsp.rm(root, { recursive: true, force: true });
      // A sanitizer build reports its findings on the error stream; they fail the test file.
      const report = /(WARNING: ThreadSanitizer|ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer)[\s\S]{0,4000}/.exec(log);
      if (report) throw new Error(`the program reported:\n${report[0]}`);
    },
  };
}

/* Chromium with a fresh profile, headless, kept off the network. */
export async function launchBrowser() {
  const profile = await fsp.mkdtemp(path.join(os.tmpdir(), 'telvik-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS, viewport: { width: 1200, height: 760 },
    // Scroll bars painted as a user sees them: the screenshots show which panels scroll.
    ignoreDefaultArgs: ['--hide-scrollbars'],
  });
  return {
    context,
    async close() {
      await context.close();
      await fsp.rm(profile, { recursive: true, force: true });
    },
  };
}

/* The program's main page in a new tab of browser, translated; an error in a page fails the test file. */
/* A new tab whose script errors fail the test (and whose console shows with PAGES_DEBUG). */
export async function newPage(browser) {
  const page = await browser.context.newPage();
  page.on('pageerror', (e) => { throw e; });
  page.on('console', (m) => { if (process.env.PAGES_DEBUG) console.log('console:', m.text()); });
  return page;
}

export async function openMainPage(browser, program) {
  const page = await newPage(browser);
  await page.goto(program.url);
  await page.waitForFunction(() => window.App && window.App.multilang === true);
  return page;
}

/* The mouse page of a program of its own, for a test file's `before`: what it makes is kept in
   `s` as it goes (program, browser, page, the sensor's resolutions and the English texts), so
   that `closeSession(s)` in `after` ends what was started even when a step failed. */
export async function openMousePage(s) {
  s.program = await startProgram();
  s.browser = await launchBrowser();
  s.page = await openMainPage(s.browser, s.program);
  await chooseFirstModel(s.page);
  await s.page.frameLocator('#content-frame').locator('#dpi-rows .dpi-row.current').waitFor();
  s.sensor = await s.page.evaluate(() => App.modelConfig.SensorInfo.DPIs);
  s.en = readLanguage(path.join(s.program.dataFolder, 'resources/app/res/lang/zqvui_en.zqvl'));
  return s;
}

export async function closeSession(s) {
  if (s.browser) await s.browser.close();
  if (s.program) await s.program.stop();
}

/* The emulated mouse shares its identity with several variants: choosing the first shows the mouse page. */
export async function chooseFirstModel(page) {
  const src = (name) => page.waitForFunction((n) => document.getElementById('content-frame').getAttribute('src') === n, name);
  await src('model_select.html');
  await page.frameLocator('#content-frame').locator('.model-tile').first().click();
  await src('mouse.html');
}

/* Reads a language file the way the pages do (only what the tests need: key = value lines). */
export function readLanguage(file) {
  const table = {};
  for (const raw of fs.readFileSync(file, 'utf8').split('\n')) {
    const line = raw.trim();
    if (!line || line.startsWith('#')) continue;
    const eq = line.indexOf('=');
    if (eq > 0) table[line.slice(0, eq).trim()] = line.slice(eq + 1).trim();
  }
  return table;
}

/* Runs fn(window of the content frame, arg) in the page shown in the main page's frame. */
export function frameEval(page, fn, arg) {
  return page.evaluate(([src, a]) => {
    const w = document.getElementById('content-frame').contentWindow;
    return (0, eval)(`(${src})`)(w, a);
  }, [fn.toString(), arg]);
}

/* Moves a slider of the page in the content frame one step per input event, as a keyboard user would. */
export function slide(page, selector, value) {
  return page.evaluate(([sel, v]) => {
    const doc = document.getElementById('content-frame').contentDocument;
    const el = doc.querySelector(sel);
    let cur = Number(el.value);
    while (cur !== v) {
      cur += v > cur ? 1 : -1;
      el.value = cur;
      el.dispatchEvent(new Event('input', { bubbles: true }));
    }
    el.dispatchEvent(new Event('change', { bubbles: true }));
  }, [selector, value]);
}

/* Sends a message through the main page's Quorin; resolves with the reply. */
export function ask(page, fn, ...args) {
  return page.evaluate(([f, a]) => new Promise((resolve) => Quorin[f](...a, resolve)), [fn, args]);
}

export { waitFor };
