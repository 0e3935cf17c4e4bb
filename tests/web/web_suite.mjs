// The web suite: the page opened from disk in headless Chromium, played
// with the scenarios of the shared model (tests/common) that the oracle
// program writes out, and judged by them: every cell's character and both
// its colours as the browser computes them, the cursor, the bytes of the
// file the page gives back, and that the endings that write nothing
// download nothing.
//   node web_suite.mjs --chromium PATH --page INDEX.HTML --oracle PROGRAM --work DIR [--only NAME]
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Browser } from './chromium.mjs';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const work = resolve(args.work);
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });
execFileSync(args.oracle, [work]);
const oracle = JSON.parse(readFileSync(join(work, 'scenarios.json'), 'utf8'));
const pageUrl = pathToFileURL(resolve(args.page)).href;
const rgb = oracle.palette.map((v) => `rgb(${v >> 16}, ${(v >> 8) & 255}, ${v & 255})`);

// The oracle's keys as a browser's key events give them.
const domKeys = {
  Enter: ['Enter', 'Enter', 13], Esc: ['Escape', 'Escape', 27], Up: ['ArrowUp', 'ArrowUp', 38],
  Down: ['ArrowDown', 'ArrowDown', 40], PageUp: ['PageUp', 'PageUp', 33], PageDown: ['PageDown', 'PageDown', 34],
  F2: ['F2', 'F2', 113], F3: ['F3', 'F3', 114], F10: ['F10', 'F10', 121],
};

// The screen's characters, each with the box it is drawn in and the
// element that holds it, row by row.
const screenCells = `const screenCells = () => [...document.querySelectorAll('#screen > div')].map((line) => {
  const cells = [];
  for (const span of line.children) {
    const text = span.firstChild;
    for (let i = 0; i < text.data.length; i++) {
      const range = document.createRange();
      range.setStart(text, i);
      range.setEnd(text, i + 1);
      cells.push({ character: text.data[i], span, box: range.getBoundingClientRect() });
    }
  }
  return cells;
});`;

// What the page shows: every cell's text and computed colours, whether it
// blinks, and the cell the cursor underlines.
const readScreen = `(() => {
  ${screenCells}
  const grid = screenCells();
  const out = { text: [], fg: [], bg: [], blink: [], cursor: null, cursorColor: null };
  for (const line of grid) {
    out.text.push(line.map((cell) => cell.character).join(''));
    for (const { span } of line) {
      const style = getComputedStyle(span);
      out.fg.push(style.color);
      out.bg.push(style.backgroundColor);
      out.blink.push(style.animationName === 'vok-blink' ? 1 : 0);
    }
  }
  const cursor = document.getElementById('cursor');
  const box = cursor.getBoundingClientRect();
  // What is drawn, not what the element says of itself: a style can show
  // an element marked hidden.
  if (box.width > 0 && getComputedStyle(cursor).display !== 'none') {
    const middle = (box.top + box.bottom) / 2;
    const row = [...document.querySelectorAll('#screen > div')].findIndex((line) => {
      const b = line.getBoundingClientRect();
      return b.top <= middle && middle < b.bottom;
    });
    const column = row < 0 ? -1 : grid[row].findIndex((cell) => Math.abs(cell.box.left - box.left) < 0.5);
    const cell = grid[row]?.[column];
    const bottom = cell ? cell.span.getBoundingClientRect().bottom : 0;
    out.cursor = [row, column];
    out.cursorColor = getComputedStyle(cursor).backgroundColor;
    out.cursorInside = box.bottom <= bottom + 0.5 && box.top >= bottom - box.height * 4;
  }
  return out;
})()`;

function differences(got, want) {
  const out = [];
  for (let row = 0; row < 25 && out.length < 10; row++) {
    const gotChars = [...got.text[row]];
    const wantChars = [...want.text[row]];
    for (let column = 0; column < 80 && out.length < 10; column++) {
      const i = row * 80 + column;
      const g = [gotChars[column], got.fg[i], got.bg[i], got.blink[i]];
      const w = [wantChars[column], rgb[want.fg[i]], rgb[want.bg[i]], want.blink[i]];
      if (g.some((v, k) => v !== w[k])) out.push(`${row},${column}: got ${JSON.stringify(g)} want ${JSON.stringify(w)}`);
    }
  }
  const gotCursor = JSON.stringify(got.cursor);
  const wantCursor = JSON.stringify(want.cursor);
  if (gotCursor !== wantCursor) out.push(`cursor at ${gotCursor}, want ${wantCursor}`);
  if (want.cursor && got.cursor) {
    const under = rgb[want.fg[want.cursor[0] * 80 + want.cursor[1]]];
    if (got.cursorColor !== under) out.push(`cursor in ${got.cursorColor}, want its cell's ${under}`);
    if (!got.cursorInside) out.push('the cursor is not an underline inside its cell');
  }
  return out;
}

// The PC's cursor stays where the end left it; the page, done with the
// screen, shows none.
async function expectScreen(page, screen, when) {
  const ended = await page.evaluate('window.vok.state === "ended"');
  const want = ended ? { ...screen, cursor: null } : screen;
  const got = await page.evaluate(readScreen);
  const wrong = differences(got, want);
  if (wrong.length > 0) {
    throw new Error(`${when}: the screen differs:\n  ${wrong.join('\n  ')}\n` + got.text.join('\n'));
  }
}

async function cellCentre(page, row, column) {
  return page.evaluate(`(() => {
    ${screenCells}
    const box = screenCells()[${row}][${column}].box;
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  })()`);
}

async function play(page, step) {
  const input = (params) => page.send('Input.dispatchKeyEvent', params);
  if (step.key) {
    const [key, code, keyCode] = domKeys[step.key];
    await input({ type: 'rawKeyDown', key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode });
    await input({ type: 'keyUp', key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode });
  } else if (step.alt) {
    const keyCode = step.alt.charCodeAt(0);
    const keys = { key: step.alt, code: 'Digit' + step.alt, windowsVirtualKeyCode: keyCode, modifiers: 1 };
    await input({ type: 'rawKeyDown', key: 'Alt', code: 'AltLeft', windowsVirtualKeyCode: 18, modifiers: 1 });
    await input({ type: 'rawKeyDown', ...keys });
    await input({ type: 'keyUp', ...keys });
    await input({ type: 'keyUp', key: 'Alt', code: 'AltLeft', windowsVirtualKeyCode: 18 });
  } else if (step.press) {
    const { x, y } = await cellCentre(page, step.press[0], step.press[1]);
    const mouse = { x, y, button: 'left', clickCount: 1 };
    await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
    await page.send('Input.dispatchMouseEvent', { type: 'mousePressed', buttons: 1, ...mouse });
    await page.send('Input.dispatchMouseEvent', { type: 'mouseReleased', buttons: 0, ...mouse });
  } else if (step.tap) {
    const { x, y } = await cellCentre(page, step.tap[0], step.tap[1]);
    await page.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
    await page.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  } else if (step.wheel) {
    const { x, y } = await cellCentre(page, 20, 40);
    await page.send('Input.dispatchMouseEvent', {
      type: 'mouseWheel', x, y, deltaX: 0, deltaY: step.wheel === 'up' ? -100 : 100,
    });
  }
  await page.until('window.vok.idle()');
}

// The whole grid inside the window: every cell in view, the rows one
// above the other and the cells of a row side by side.
async function expectWholeGrid(page) {
  const wrong = await page.evaluate(`(() => {
    ${screenCells}
    const grid = screenCells();
    if (grid.length !== 25 || grid.some((line) => line.length !== 80)) return ['the screen is not 25 rows of 80'];
    const spans = grid.flat().map((cell) => cell.box);
    const width = document.documentElement.clientWidth;
    const height = window.innerHeight;
    const out = [];
    spans.forEach((b, i) => {
      const row = Math.floor(i / 80);
      const column = i % 80;
      if (b.left < 0 || b.right > width + 0.5 || b.top < 0 || b.bottom > height + 0.5) out.push(row + ',' + column + ' out of the window');
      if (column > 0 && Math.abs(b.left - spans[i - 1].right) > 0.5) out.push(row + ',' + column + ' not beside its left neighbour');
      if (column > 0 && Math.abs(b.top - spans[i - 1].top) > 0.5) out.push(row + ',' + column + ' off its row');
      if (row > 0 && Math.abs(b.left - spans[i - 80].left) > 0.5) out.push(row + ',' + column + ' not under its cell above');
    });
    if (document.documentElement.scrollWidth > width) out.push('the page scrolls sideways');
    return out.slice(0, 10);
  })()`);
  if (wrong.length > 0) throw new Error(`the grid is not whole in the window:\n  ${wrong.join('\n  ')}`);
}

// The page's button clicked as a person clicks it, and the file given to
// the dialog that opens. Chromium here has the in-place picker and cannot
// show it: intercepted, the picker fails at once, as it does where no
// dialog can be shown; the input's own dialog must open in its place.
async function chooseWithTheButton(page, file) {
  await page.send('Page.setInterceptFileChooserDialog', { enabled: true });
  const opened = page.browser.waitFor('Page.fileChooserOpened',
    (p, m) => m.sessionId === page.sessionId && p.backendNodeId !== undefined);
  const { x, y } = await page.evaluate(`(() => {
    const box = document.getElementById('file').getBoundingClientRect();
    return { x: box.left + 5, y: box.top + box.height / 2 };
  })()`);
  const mouse = { x, y, button: 'left', clickCount: 1 };
  await page.send('Input.dispatchMouseEvent', { type: 'mousePressed', buttons: 1, ...mouse });
  await page.send('Input.dispatchMouseEvent', { type: 'mouseReleased', buttons: 0, ...mouse });
  const { backendNodeId } = await opened.catch(() => {
    throw new Error('the button opened no dialog of the input\'s own');
  });
  await page.send('DOM.setFileInputFiles', { backendNodeId, files: [file] });
}

async function until(condition, failure, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > end) throw new Error(failure);
    await new Promise((r) => setTimeout(r, 10));
  }
}

async function runScenario(browser, scenario) {
  const downloads = join(work, scenario.name, 'downloads');
  mkdirSync(downloads, { recursive: true });
  const { browserContextId } = await browser.send('Target.createBrowserContext', {});
  await browser.send('Browser.setDownloadBehavior', {
    behavior: 'allowAndName', browserContextId, downloadPath: downloads, eventsEnabled: true,
  });
  const begun = [];
  const completed = [];
  const requested = [];
  const listener = (m) => {
    if (m.method === 'Network.requestWillBeSent') requested.push(m.params.request.url);
    if (m.method === 'Browser.downloadWillBegin') begun.push(m.params);
    if (m.method === 'Browser.downloadProgress' && m.params.state === 'completed') completed.push(m.params);
  };
  browser.listeners.push(listener);
  const page = await browser.newPage(browserContextId);
  try {
    const [width, height] = scenario.window ?? [1280, 800];
    await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
    if (scenario.steps.some((step) => step.tap)) await page.send('Emulation.setTouchEmulationEnabled', { enabled: true });
    await page.send('Network.enable');
    await page.goto(pageUrl);
    // After the page's own listener: whether it kept the key from the browser.
    await page.evaluate(`window.keysSeen = [];
      window.addEventListener('keydown', (e) => keysSeen.push({ key: e.key, prevented: e.defaultPrevented })); 1`);
    if (scenario.byButton) await chooseWithTheButton(page, scenario.file);
    else await page.setFiles('#file', [scenario.file]);
    await page.until('window.vok.idle()');
    await expectScreen(page, scenario.start, 'first screen');
    if (scenario.window) await expectWholeGrid(page);
    for (const [i, step] of scenario.steps.entries()) {
      await play(page, step);
      if (step.key || step.alt) {
        const seen = await page.evaluate('JSON.stringify([keysSeen.filter((k) => k.key !== "Alt").pop(), scrollX, scrollY])');
        const [last, x, y] = JSON.parse(seen);
        if (!last?.prevented) throw new Error(`step ${i + 1}: the browser had ${JSON.stringify(last)} too`);
        if (x !== 0 || y !== 0) throw new Error(`step ${i + 1}: the page scrolled to ${x}, ${y}`);
      }
      await expectScreen(page, step.screen, `after step ${i + 1} ${JSON.stringify({ ...step, screen: undefined })}`);
      if (scenario.window) await expectWholeGrid(page);
    }
    // The page fetches nothing but itself: no font, no icon, no script.
    const fetched = requested.filter((url) => url !== pageUrl && !/^(data|blob):/.test(url));
    if (fetched.length > 0) throw new Error(`the page fetched ${fetched.join(', ')}`);
    if (!scenario.ends) return;
    await page.until('window.vok.state === "ended"');
    const status = await page.evaluate('window.vok.status');
    if (status !== scenario.status) throw new Error(`ended with status ${status}, want ${scenario.status}`);
    const told = await page.evaluate('document.getElementById("what").textContent');
    const again = await page.evaluate('!document.getElementById("again").hidden && !document.getElementById("told").hidden');
    if (!again) throw new Error('the page does not offer another file');
    if (scenario.written) {
      await until(() => completed.length > 0, 'no download completed');
      const done = completed[0];
      const name = begun[0]?.suggestedFilename;
      if (name !== scenario.fileName) throw new Error(`downloaded as ${name}, want ${scenario.fileName}`);
      const got = readFileSync(join(downloads, done.guid));
      const want = readFileSync(scenario.written);
      if (Buffer.compare(got, want) !== 0) {
        const at = [];
        for (let i = 0; i < Math.max(got.length, want.length) && at.length < 10; i++) {
          if (got[i] !== want[i]) at.push(`${i}: got ${got[i]} want ${want[i]}`);
        }
        throw new Error(`the downloaded file (${got.length} bytes) is not the model's (${want.length}):\n  ${at.join('\n  ')}`);
      }
      if (!/written/.test(told)) throw new Error(`the page says "${told}"`);
      // The link to download it again as readable on the black page as
      // body text must be: a contrast of 4.5 to 1 at least.
      const contrast = await page.evaluate(`(() => {
        const link = document.querySelector('#what a');
        if (!link) return null;
        const linear = (v) => (v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
        const [r, g, b] = getComputedStyle(link).color.match(/[0-9.]+/g).map(Number).map(linear);
        return (0.2126 * r + 0.7152 * g + 0.0722 * b + 0.05) / 0.05;
      })()`);
      if (contrast === null) throw new Error('the page offers no link to download it again');
      if (contrast < 4.5) throw new Error(`the link to download it again has a contrast of ${contrast.toFixed(1)} on black`);
    } else {
      // A download would have begun by the time the run ended.
      await new Promise((r) => setTimeout(r, 200));
      if (begun.length > 0 || readdirSync(downloads).length > 0) throw new Error('a file was downloaded');
      if (!/left as it was/.test(told)) throw new Error(`the page says "${told}"`);
    }
  } finally {
    browser.listeners = browser.listeners.filter((l) => l !== listener);
    await browser.send('Target.disposeBrowserContext', { browserContextId }).catch(() => {});
  }
}

// One of the model's runs that writes, its file chosen with the button.
const written = oracle.scenarios.find((s) => s.written && !s.window);
const scenarios = [...oracle.scenarios, { ...written, name: `${written.name}ChosenWithTheButton`, byButton: true }];

const browser = await Browser.launch(args.chromium);
let passed = 0;
let failed = 0;
try {
  for (const scenario of scenarios) {
    if (args.only && args.only !== scenario.name) continue;
    const start = Date.now();
    console.log(`[ RUN      ] Web.${scenario.name}`);
    try {
      await runScenario(browser, scenario);
      passed++;
      console.log(`[       OK ] Web.${scenario.name} (${Date.now() - start} ms)`);
    } catch (e) {
      failed++;
      console.log(e.message);
      console.log(`[  FAILED  ] Web.${scenario.name} (${Date.now() - start} ms)`);
    }
  }
} finally {
  await browser.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
