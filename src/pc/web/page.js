// The page around the program: the file in, the screen drawn, keys and the
// pointer passed on, the file out. One instance of the program a file: the
// core keeps its state in static storage.
'use strict';
(() => {
  const rows = 25;
  const columns = 80;
  const $ = (id) => document.getElementById(id);
  const screen = $('screen');
  const input = $('file');
  const lines = [];
  // The image as the page shows it: each cell's glyph and attribute.
  const glyphs = new Uint16Array(rows * columns).fill(0x20);
  const attributes = new Uint8Array(rows * columns).fill(7);
  const cursor = document.createElement('i');
  // What the tests and the benchmark read: how the run stands, and the
  // times from a file chosen to its first screen and from a key to its
  // screen, in milliseconds.
  const vok = (window.vok = { state: 'asking', firstScreenMs: null, keyMs: [] });
  let run = null;
  let emPerColumn = 0;
  // The program, compiled once as the page loads; each file has an
  // instance of its own.
  const compiled = typeof WebAssembly === 'object'
    ? WebAssembly.compile(Uint8Array.from(atob(vokWasm), (c) => c.charCodeAt(0)))
    : Promise.reject(new Error('no WebAssembly'));
  compiled.catch(() => {
    $('ask').textContent = 'This browser cannot run the page: it has no WebAssembly, or it is turned off.';
  });
  // Whether the program has done all it was given: it waits with nothing
  // queued, or it has ended.
  vok.idle = () => run !== null && (run.ended || (run.waiter !== null && run.queue.length === 0));

  for (let r = 0; r < rows; r++) {
    lines.push(screen.appendChild(document.createElement('div')));
  }
  cursor.id = 'cursor';
  cursor.hidden = true;
  cursor.setAttribute('aria-hidden', 'true');
  screen.appendChild(cursor);

  // The palette comes from the program, as every platform's does.
  function addPalette(module) {
    if (document.getElementById('palette')) return;
    const rgb = module.HEAPU8.subarray(module._web_palette(), module._web_palette() + 48);
    let css = '';
    for (let c = 0; c < 16; c++) {
      const hex = '#' + [...rgb.subarray(3 * c, 3 * c + 3)].map((v) => v.toString(16).padStart(2, '0')).join('');
      css += `#screen .f${c},#cursor.f${c}{color:${hex}}#screen .b${c}{background-color:${hex}}`;
    }
    const style = document.createElement('style');
    style.id = 'palette';
    style.textContent = css;
    document.head.appendChild(style);
  }

  // The whole 80 x 25 grid in the window, its font as large as fits: a
  // column is 1ch of the screen's font, measured once on a line of its own.
  function fit() {
    if (!emPerColumn) {
      const probe = document.createElement('div');
      probe.style.cssText = 'position:absolute;visibility:hidden;font-size:100px;width:80ch';
      screen.parentNode.insertBefore(probe, screen);
      probe.style.fontFamily = getComputedStyle(screen).fontFamily;
      emPerColumn = probe.offsetWidth / columns / 100;
      probe.remove();
    }
    const width = document.documentElement.clientWidth - 8;
    const height = window.innerHeight - $('bar').offsetHeight - 8;
    const size = Math.min(width / (columns * emPerColumn), height / (rows * 1.2));
    screen.style.fontSize = Math.max(2, Math.floor(size * 10) / 10) + 'px';
  }
  window.addEventListener('resize', fit);

  function className(attribute) {
    return `f${attribute & 15} b${(attribute >> 4) & 7}${attribute & 128 ? ' k' : ''}`;
  }

  // A row as text: one element for each run of cells in one attribute, so
  // that a screen is a few hundred elements for the browser to lay out.
  function drawLine(row) {
    const line = document.createDocumentFragment();
    for (let column = 0; column < columns;) {
      const attribute = attributes[row * columns + column];
      let end = column + 1;
      while (end < columns && attributes[row * columns + end] === attribute) end++;
      const span = document.createElement('span');
      span.className = className(attribute);
      span.textContent = String.fromCharCode(...glyphs.subarray(row * columns + column, row * columns + end));
      line.appendChild(span);
      column = end;
    }
    lines[row].replaceChildren(line);
  }

  // The cells the program says changed, redrawn row by row, and the cursor
  // as a blinking underline over its cell, in that cell's foreground colour.
  function draw(at, count, cursorRow, cursorColumn) {
    const words = run.module.HEAPU16;
    const changed = new Uint8Array(rows);
    for (let i = 0; i < count; i++) {
      const p = at + 3 * i;
      const cell = words[p];
      glyphs[cell] = words[p + 1];
      attributes[cell] = words[p + 2];
      changed[Math.floor(cell / columns)] = 1;
    }
    changed.forEach((yes, row) => { if (yes) drawLine(row); });
    if (cursorRow < 0) {
      cursor.hidden = true;
    } else {
      cursor.hidden = false;
      cursor.style.left = cursorColumn + 'ch';
      // Scan lines 13 and 14 of the cell's 16, as the PC's cursor.
      cursor.style.top = (cursorRow + 13 / 16) * 1.2 + 'em';
      cursor.className = `f${attributes[cursorRow * columns + cursorColumn] & 15}`;
    }
    if (vok.firstScreenMs === null) {
      // Laid out here rather than before the next frame, so that the figure
      // holds the browser's share too.
      screen.getBoundingClientRect();
      vok.firstScreenMs = performance.now() - run.chosenAt;
    }
    const now = performance.now();
    if (run.keyAt !== null) {
      vok.keyMs.push(now - run.keyAt);
      run.keyAt = null;
    }
  }

  function push(event) {
    run.queue.push(event);
    if (run.waiter) {
      const wake = run.waiter;
      run.waiter = null;
      wake();
    }
  }

  function write(at, bytes) {
    if (at + bytes.length > run.bytes.length) return 0;
    run.bytes.set(bytes, at);
    run.low = Math.min(run.low, at);
    run.high = Math.max(run.high, at + bytes.length);
    return bytes.length;
  }

  // In place, where the page was given the file itself: only while it is
  // still the file that was read (its length and time unchanged), and only
  // the bytes written. The browser replaces the file whole once the write
  // is complete, so a write cut short leaves it as it was.
  async function writeInPlace() {
    const handle = run.handle;
    try {
      const now = await handle.getFile();
      if (now.size !== run.size || now.lastModified !== run.lastModified) return -1;
      const mode = { mode: 'readwrite' };
      if ((await handle.queryPermission(mode)) !== 'granted' && (await handle.requestPermission(mode)) !== 'granted') {
        return -1;
      }
      const stream = await handle.createWritable({ keepExistingData: true });
      try {
        if (run.high > run.low) {
          await stream.write({ type: 'write', position: run.low, data: run.bytes.slice(run.low, run.high) });
        }
        await stream.close();
      } catch (e) {
        await stream.abort().catch(() => {});
        return -1;
      }
      run.written = 'in place';
      return 0;
    } catch (e) {
      return -1;
    }
  }

  function offerDownload() {
    const url = URL.createObjectURL(new Blob([run.bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = run.name;
    link.textContent = 'download it again';
    document.body.appendChild(link);
    link.click();
    link.remove();
    run.download = link;
    run.written = 'download';
    return 0;
  }

  async function sync() {
    return run.handle ? writeInPlace() : offerDownload();
  }

  function ended(status) {
    run.ended = true;
    vok.state = 'ended';
    vok.status = status;
    const name = run.name;
    let text;
    if (status === 0 && run.written === 'in place') text = `The colours were written into ${name}.`;
    else if (status === 0 && run.written === 'download') {
      text = `The colours were written: your browser saves the edited file as ${name} (only its colour block changed). Put it in the place of the old one.`;
    } else text = `${name} was left as it was.`;
    $('what').textContent = text;
    if (run.download) {
      $('what').append(' If it was not saved, ');
      $('what').appendChild(run.download);
      $('what').append('.');
    }
    $('told').hidden = false;
    // The program is done with the screen: a cursor left blinking there would
    // be a stray mark under the message.
    cursor.hidden = true;
    fit();
  }

  async function open(file, handle, chosenAt) {
    if (run && !run.ended) return;
    // What cannot be read (a folder dropped, a file gone since it was
    // chosen) is no file to open, as a directory named vok.exe is not.
    const bytes = await file.arrayBuffer().then((buffer) => new Uint8Array(buffer), () => null);
    run = {
      name: file.name, size: file.size, lastModified: file.lastModified, handle, bytes,
      queue: [], waiter: null, keyAt: null, chosenAt, ended: false, written: null, download: null,
      low: bytes ? bytes.length : 0, high: 0, module: null,
    };
    const current = run;
    vok.state = 'running';
    vok.firstScreenMs = null;
    vok.keyMs = [];
    $('ask').hidden = true;
    $('told').hidden = true;
    fit();
    screen.hidden = false;
    current.module = {
      vokFile: bytes,
      vokDraw: draw,
      vokTake: () => (current.queue.length ? current.queue.shift() : -1),
      vokWait: () => (current.queue.length ? Promise.resolve() : new Promise((wake) => {
        current.waiter = wake;
      })),
      vokWrite: write,
      vokSync: sync,
      vokEnded: ended,
      print: () => {},
      printErr: () => {},
      preRun: [function () { addPalette(current.module); }],
      instantiateWasm: (imports, receive) => {
        compiled.then((m) => WebAssembly.instantiate(m, imports)).then((instance) => receive(instance));
        return {};
      },
    };
    createVok(current.module);
  }

  // Where the browser can hand the page the file itself, F10 writes it in
  // place; the input's own dialog is the way that always works. Some
  // browsers have the picker and cannot show it (no desktop portal, no
  // window manager): it fails at once, before anyone could have seen and
  // dismissed a dialog, and the page still has the click, so the input's
  // own dialog opens in its place, and from then on.
  let picker = typeof window.showOpenFilePicker === 'function';
  const quickFailureMs = 1000;
  input.addEventListener('click', (e) => {
    if (!picker) return;
    e.preventDefault();
    const askedAt = performance.now();
    window.showOpenFilePicker().then(async ([handle]) => {
      const chosenAt = performance.now();
      open(await handle.getFile(), handle, chosenAt);
    }, (error) => {
      const cancelled = error && error.name === 'AbortError' && performance.now() - askedAt >= quickFailureMs;
      if (cancelled) return;
      picker = false;
      input.click();
    });
  });
  input.addEventListener('change', () => {
    if (input.files.length > 0) open(input.files[0], null, performance.now());
  });

  // A file dropped while the tool runs is refused, not left to the
  // browser, which would open it in the page's place.
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    const taking = !run || run.ended;
    e.dataTransfer.dropEffect = taking ? 'copy' : 'none';
    document.body.classList.toggle('dropping', taking);
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dropping');
    if ((run && !run.ended) || e.dataTransfer.items.length === 0) return;
    const chosenAt = performance.now();
    const item = e.dataTransfer.items[0];
    if (item.kind !== 'file') return;
    const file = item.getAsFile();
    const asking = item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : Promise.resolve(null);
    asking.then((handle) => open(file, handle && handle.kind === 'file' ? handle : null, chosenAt),
      () => open(file, null, chosenAt));
  });

  $('again').addEventListener('click', () => {
    run = null;
    vok.state = 'asking';
    screen.hidden = true;
    cursor.hidden = true;
    $('told').hidden = true;
    $('ask').hidden = false;
    input.value = '';
  });

  // Keys, as the program reads them; the browser keeps for itself only
  // what comes with Ctrl or Meta (copy, reload, a new tab).
  const encoder = new TextEncoder();
  function putText(module, at, text) {
    const bytes = encoder.encode(text).subarray(0, 31);
    module.HEAPU8.set(bytes, at);
    module.HEAPU8[at + bytes.length] = 0;
  }
  window.addEventListener('keydown', (e) => {
    if (!run || run.ended || !run.module._web_key_word || e.isComposing) return;
    const module = run.module;
    putText(module, module._web_key_text(), e.key);
    putText(module, module._web_code_text(), e.code);
    const modifiers = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0);
    const word = module._web_key_word(modifiers);
    if (word === 0) return;
    if (!e.ctrlKey && !e.metaKey) e.preventDefault();
    run.keyAt = performance.now();
    push((1 << 24) | word);
  });

  // The pointer at a cell of the image, or null off it.
  function cellAt(e) {
    const box = screen.getBoundingClientRect();
    const column = Math.floor(((e.clientX - box.left) / box.width) * columns);
    const row = Math.floor(((e.clientY - box.top) / box.height) * rows);
    return row >= 0 && row < rows && column >= 0 && column < columns ? { row, column } : null;
  }
  // The driver numbers the buttons left, right, middle.
  const driverButton = [0, 2, 1];
  screen.addEventListener('pointerdown', (e) => {
    const at = cellAt(e);
    if (!run || run.ended || !at || e.button > 2) return;
    push((2 << 24) | (driverButton[e.button] << 16) | (at.row << 8) | at.column);
  });
  window.addEventListener('pointerup', (e) => {
    if (run && !run.ended && e.button <= 2) push((3 << 24) | (driverButton[e.button] << 16));
  });
  let wheel = 0;
  screen.addEventListener('wheel', (e) => {
    if (!run || run.ended) return;
    e.preventDefault();
    const at = cellAt(e);
    if (!at) return;
    // A notch is about 100 pixels, 3 lines or a page; a touchpad's small
    // steps add up to one.
    wheel += e.deltaMode === 0 ? e.deltaY : e.deltaMode === 1 ? e.deltaY * 33 : e.deltaY * 100;
    if (Math.abs(wheel) < 40) return;
    const notches = Math.max(1, Math.round(Math.abs(wheel) / 100));
    const down = wheel > 0;
    wheel = 0;
    for (let i = 0; i < notches; i++) push((4 << 24) | ((down ? 1 : 2) << 16) | (at.row << 8) | at.column);
  }, { passive: false });
})();
