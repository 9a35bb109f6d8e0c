// The pages' file choices when the shell shows the system's own dialogs (the Windows shell):
// the bridge served with "nativeDialogs" asks the shell for the dialog with the page's title
// and filters, instead of asking for a path in the page, and takes the path the shell answers
// with (null: the user cancelled). The shell's side is stood in for at the page's socket; the
// program behind it is the real one, so the path answered is really exported to and imported
// from. (The system's dialogs themselves are tested by tests/shell/file_dialog_win_test.cpp.)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startProgram, launchBrowser, chooseFirstModel, frameEval, waitFor, newPage } from './harness.mjs';

let program, browser, page, mouse;

before(async () => {
  program = await startProgram();
  browser = await launchBrowser();
  page = await newPage(browser);
  // The page's socket keeps the dialog requests it sends, and the test answers them as the
  // shell would.
  await page.addInitScript(() => {
    const Real = window.WebSocket;
    window.__asked = [];
    window.WebSocket = function (url) {
      const ws = new Real(url);
      const send = ws.send.bind(ws);
      ws.send = (text) => {
        const m = JSON.parse(text);
        if (m.shell === 'openFile' || m.shell === 'saveFile') window.__asked.push(m);
        else send(text);
      };
      window.__answer = (id, p) => ws.onmessage({ data: JSON.stringify({ shell: 'dialog', id, path: p }) });
      return ws;
    };
  });
  // The bridge as the Windows shell serves it.
  await page.route('**/__shell/bridge.js', async (route) => {
    const served = await route.fetch();
    const body = (await served.text()).replace('"nativeDialogs":false', '"nativeDialogs":true');
    assert.match(body, /"nativeDialogs":true/);
    await route.fulfill({ response: served, body });
  });
  await page.goto(program.url);
  await page.waitForFunction(() => window.App && App.multilang === true);
  await chooseFirstModel(page);
  mouse = page.frameLocator('#content-frame');
  await mouse.locator('#key-list li').first().waitFor();
});

after(async () => {
  if (browser) await browser.close();
  if (program) await program.stop();
});

const asked = () => page.evaluate(() => window.__asked.splice(0));
const nextRequest = () => waitFor('the dialog request', async () => (await asked())[0] || null);
const answer = (id, p) => page.evaluate(([i, v]) => window.__answer(i, v), [id, p]);
const firstKey = () => frameEval(page, (w) => w.MouseConfig.keyCurrent[0][0].Value);

test('export and import ask the shell for its dialogs and use the path it answers with', async () => {
  const file = path.join(program.root, 'keys.kpf');
  await mouse.locator('#profile-export').click();
  const save = await nextRequest();
  assert.equal(save.shell, 'saveFile');
  assert.equal(save.payload.title, 'Save');
  assert.deepEqual(save.payload.filters, [{ name: 'Key Profile Files', extensions: ['kpf'] }]);
  // No dialog of the page's own.
  assert.equal(await page.locator('.__shell_dialog').count(), 0);
  await answer(save.id, file);
  await waitFor('the exported file', () => fs.existsSync(file));

  const exported = JSON.parse(fs.readFileSync(file, 'utf8'));
  exported.KeySet[0][0].Value = '0x4182';
  fs.writeFileSync(file, JSON.stringify(exported));
  await mouse.locator('#profile-import').click();
  const open = await nextRequest();
  assert.equal(open.shell, 'openFile');
  assert.equal(open.payload.title, 'Open');
  assert.deepEqual(open.payload.filters, save.payload.filters);
  await answer(open.id, file);
  await waitFor('the imported key map', async () => (await firstKey()) === '0x4182');

  // A cancelled dialog (null) changes nothing; an answer to a request never made is ignored.
  await frameEval(page, (w) => { w.MouseConfig.keyCurrent[0][0].Value = '0x4181'; });
  await mouse.locator('#profile-import').click();
  const cancelled = await nextRequest();
  await answer(cancelled.id, null);
  await answer(cancelled.id + 100, file);
  await mouse.locator('#profile-export').click();
  const again = await nextRequest();  // the page goes on asking: the cancel left nothing behind
  await answer(again.id, null);
  assert.equal(await firstKey(), '0x4181');
  assert.equal(await page.locator('.__shell_dialog').count(), 0);
});
