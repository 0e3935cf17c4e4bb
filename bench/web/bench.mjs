// The page's figures: its size, the time from a file chosen to its first
// screen, and from a key to its screen redrawn, as the page itself times
// them (performance.now in the page); and the layout the browser does
// after such a redraw, which the page's own figure leaves out.
//   node bench/web/bench.mjs --chromium PATH --page INDEX.HTML --target VOK.EXE [--runs N] [--keys N]
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';
import { Browser } from '../../tests/web/chromium.mjs';

const args = { runs: '21', keys: '400' };
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const runs = Number(args.runs);
const keyCount = Number(args.keys);

const html = readFileSync(args.page);
const sorted = (values) => [...values].sort((a, b) => a - b);
const quantile = (values, q) => sorted(values)[Math.min(values.length - 1, Math.floor(q * values.length))];
const figures = (values) =>
  `median ${quantile(values, 0.5).toFixed(2)} ms, 95th ${quantile(values, 0.95).toFixed(2)} ms, ` +
  `max ${Math.max(...values).toFixed(2)} ms (${values.length})`;

console.log(`page:          ${html.length} bytes (${gzipSync(html, { level: 9 }).length} gzipped)`);

const browser = await Browser.launch(args.chromium);
try {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(resolve(args.page)).href);
  // The first file chosen after the page loaded, then further ones through
  // "Open another file", each a fresh instance of the program.
  const firsts = [];
  for (let run = 0; run < runs; run++) {
    await page.setFiles('#file', [resolve(args.target)]);
    await page.until('window.vok.idle()');
    firsts.push(await page.evaluate('window.vok.firstScreenMs'));
    await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
    await page.until('window.vok.state === "ended"');
    await page.evaluate('document.getElementById("again").click()');
  }
  console.log(`first screen:  first file ${firsts[0].toFixed(2)} ms; all ${figures(firsts)}`);

  await page.setFiles('#file', [resolve(args.target)]);
  await page.until('window.vok.idle()');
  const layouts = [];
  const keys = [['ArrowDown', 40], ['PageDown', 34], ['Enter', 13], ['ArrowUp', 38]];
  for (let i = 0; i < keyCount; i++) {
    const [key, keyCode] = keys[i % keys.length];
    await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key, code: key, windowsVirtualKeyCode: keyCode });
    await page.until('window.vok.idle()');
    layouts.push(await page.evaluate(`(() => {
      const t = performance.now();
      document.getElementById('screen').getBoundingClientRect();
      return performance.now() - t;
    })()`));
  }
  const keyMs = await page.evaluate('window.vok.keyMs');
  console.log(`key to screen: ${figures(keyMs)}`);
  console.log(`then layout:   ${figures(layouts)}`);
} finally {
  await browser.close();
}
