// The browser build's page in headless Chromium (Debian's, driven by
// playwright-core), served from 127.0.0.1:
//   - ?row=R at several rows matches demo-render's native frame at 640x360
//     within the golden frames' tolerance;
//   - the start screen names the production and shows the download's bytes;
//   - after a click the music clock advances and the row moves; the player's
//     controls carry their labels, show on movement and hide when still;
//     Space pauses (the clock stops) and plays, the arrows move a beat, M
//     mutes, a click on the seek bar moves the row, and "Copy link" gives a
//     ?from= link that opens at that row;
//   - a row past the end is named with the last row, with no GL emulation
//     notice among the causes;
//   - the canvas's pixels follow a resized window (and the device pixel
//     ratio, within the cap), and so does the GL viewport;
//   - no page asks for anything outside its own origin, and the console
//     shows no errors;
//   - with WebGL turned off the page says so in words.
// Prints figures (download size, load to first frame, frame time, the clock)
// and ends with "N passed, N failed".
//   node page_test.mjs --site build-web --render build/tools/demo-render --run build/demo
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const site = path.resolve(option('--site', path.join(repo, 'build-web')));
const render = option('--render', path.join(repo, 'build/tools/demo-render'));
const runFolder = option('--run', path.join(repo, 'build/demo'));
// --part page: everything but the frame comparison; --part frames: only the
// stills against demo-render; default both.
const part = option('--part', 'all');
const require = createRequire(path.join(repo, 'web', 'package.json'));
const { chromium } = require('playwright-core');

const kRows = [40, 300, 800, 1420, 2950];
// Rows where the film-grain layer is on. Its grain is a hash of sin() at
// arguments up to about 1e5 radians, where no two GL implementations agree
// (Mesa's software rasteriser and Chromium's SwiftShader differ in the range
// reduction and in fused multiply-adds), so its pattern is noise against
// noise. These rows are compared on the means of 16x16 squares, which holds
// the layer's strength, colour, flicker and everything under it to the same
// rule while leaving the grain's pattern out.
const kGrainRows = new Set([2950]);
const kRowsPerSecond = 23.2;
const kWidth = 640;
const kHeight = 360;
let passed = 0;
let failed = 0;
function check(ok, what, detail = '') {
  if (ok) {
    passed++;
    console.log(`ok    ${what}${detail ? ': ' + detail : ''}`);
  } else {
    failed++;
    console.log(`FAIL  ${what}${detail ? ': ' + detail : ''}`);
  }
}

const chromiumArgs = ['--headless=new', '--no-sandbox', '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run', '--disable-quic', '--autoplay-policy=user-gesture-required'];

async function launch(extra = [], options = {}) {
  // A fresh profile each time: nothing cached between runs.
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tzm-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium', headless: true, args: [...chromiumArgs, ...extra],
    viewport: { width: kWidth, height: kHeight }, ...options,
  });
  return { context, profile };
}

function startServer() {
  return new Promise((resolve, reject) => {
    const server = spawn(process.execPath,
      [path.join(repo, 'web', 'serve.js'), '--root', site, '--port', '0', '--quiet'],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    server.stdout.on('data', (chunk) => {
      const match = /port (\d+)/.exec(String(chunk));
      if (match) resolve({ server, origin: `http://127.0.0.1:${match[1]}` });
    });
    server.on('exit', (code) => reject(new Error(`serve.js exited with ${code}`)));
  });
}

// Watches a page: console errors, uncaught exceptions and requests that leave
// the origin.
function watch(page, origin, problems) {
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`uncaught: ${e.message}`));
  page.on('request', (r) => {
    const url = r.url();
    if (!url.startsWith(origin + '/') && !url.startsWith('data:')) problems.push(`request outside the origin: ${url}`);
  });
}

// Waits, at most timeout ms, until fn(arg) holds in the page; false if it
// never did. Conditions, never sleeps sized for a frame rate.
async function until(page, fn, arg, timeout = 20000) {
  try {
    await page.waitForFunction(fn, arg, { timeout, polling: 50 });
    return true;
  } catch (error) {
    return false;
  }
}

// Two display frames: the demo's loop (one turn a frame) has had a turn.
function twoFrames(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

const rowNow = (page) => page.evaluate(() => Module._tzm_web_row());

// Shows the controls the way a viewer does: the pointer moves over the page.
async function wakeControls(page) {
  await page.mouse.move(kWidth / 2, kHeight / 3);
  await page.mouse.move(kWidth / 2 + 5, kHeight / 3 + 5);
  return until(page, () => !document.getElementById('controls').classList.contains('hidden'), null, 5000);
}

// Compares two PNG images (base64) decoded by the browser itself, with the
// golden frames' rule: at most 1.5 % of channels off by more than 24, and a
// mean difference under 2 per channel. With block > 1 the rule applies to the
// means of block x block squares instead of single pixels.
async function comparePngs(page, a, b, block = 1) {
  return page.evaluate(async ([pa, pb, block]) => {
    async function pixels(b64) {
      const image = new Image();
      image.src = 'data:image/png;base64,' + b64;
      await image.decode();
      const c = document.createElement('canvas');
      c.width = image.width;
      c.height = image.height;
      const g = c.getContext('2d');
      g.drawImage(image, 0, 0);
      return { w: image.width, h: image.height, data: g.getImageData(0, 0, image.width, image.height).data };
    }
    const x = await pixels(pa);
    const y = await pixels(pb);
    if (x.w !== y.w || x.h !== y.h) return { sizeA: [x.w, x.h], sizeB: [y.w, y.h] };
    let different = 0;
    let total = 0;
    let count = 0;
    const area = block * block;
    for (let by = 0; by + block <= x.h; by += block) {
      for (let bx = 0; bx + block <= x.w; bx += block) {
        for (let c = 0; c < 3; c++) {
          let sx = 0;
          let sy = 0;
          for (let yy = by; yy < by + block; yy++) {
            for (let xx = bx; xx < bx + block; xx++) {
              const i = (yy * x.w + xx) * 4 + c;
              sx += x.data[i];
              sy += y.data[i];
            }
          }
          const d = Math.abs(sx - sy) / area;
          total += d;
          if (d > 24) different++;
          count++;
        }
      }
    }
    return { different, fraction: different / count, mean: total / count };
  }, [a, b, block]);
}

function stats(values) {
  const n = values.length;
  const mean = values.reduce((s, v) => s + v, 0) / Math.max(1, n);
  const sd = Math.sqrt(values.reduce((s, v) => s + (v - mean) * (v - mean), 0) / Math.max(1, n));
  return { n, mean, sd, min: Math.min(...values), max: Math.max(...values) };
}

const { server, origin } = await startServer();
const problems = [];
const launched = [];
try {
  // --- figures: download size ---
  const sizes = ['demo.wasm', 'demo.js', 'demo.data', 'index.html', 'page.js', 'still.jpg']
    .map((f) => fs.statSync(path.join(site, f)).size);
  const totalMB = sizes.reduce((s, v) => s + v, 0) / 1e6;
  console.log(`figure download: ${totalMB.toFixed(2)} MB (wasm ${(sizes[0] / 1e6).toFixed(2)}, js ${(sizes[1] / 1e6).toFixed(2)}, data ${(sizes[2] / 1e6).toFixed(2)})`);

  // --- the native frames ---
  // Drawn as the demo plays (no multisampling), as the browser draws them.
  const reference = fs.mkdtempSync(path.join(os.tmpdir(), 'tzm-web-ref-'));
  const nativeStart = Date.now();
  execFileSync(render, ['--dir', runFolder, '--rows', kRows.join(','), '--out', reference,
    '--size', `${kWidth}x${kHeight}`, '--samples', '0'], { stdio: ['ignore', 'ignore', 'inherit'] });
  console.log(`figure native demo-render: ${kRows.length} rows at ${kWidth}x${kHeight} in ${Date.now() - nativeStart} ms (start-up included)`);

  const browser = await launch();
  launched.push(browser);
  const { context } = browser;

  // --- stills ---
  for (const row of kRows) {
    const page = await context.newPage();
    watch(page, origin, problems);
    await page.goto(`${origin}/index.html?row=${row}`);
    await page.waitForFunction(() => window.tzmState && window.tzmState() !== 'loading', null, { timeout: 60000 });
    const state = await page.evaluate(() => window.tzmState());
    if (state !== 'still') {
      check(false, `?row=${row} shows the frame`, `page state ${state}: ${await page.innerText('#screen')}`);
      await page.close();
      continue;
    }
    const box = await page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return [r.x, r.y, r.width, r.height, document.documentElement.scrollWidth, document.documentElement.scrollHeight];
    });
    check(box.join() === `0,0,${kWidth},${kHeight},${kWidth},${kHeight}`,
      `?row=${row}: the canvas fills the ${kWidth}x${kHeight} window`, box.join(' '));
    const shot = (await page.screenshot()).toString('base64');
    const native = fs.readFileSync(path.join(reference, `row-${row}.png`)).toString('base64');
    const grain = kGrainRows.has(row);
    const result = await comparePngs(page, shot, native, grain ? 16 : 1);
    if (part !== 'page') check(result.fraction !== undefined && result.fraction <= 0.015 && result.mean < 2.0,
      `?row=${row} matches demo-render's frame${grain ? ' (16x16 means: film grain)' : ''}`, JSON.stringify(result));
    if (row === kRows[0]) {
      const first = await page.evaluate(() => window.tzmFirstFrame);
      console.log(`figure load to first frame: ${first.toFixed(0)} ms from navigation (localhost, fresh profile)`);
      // Where it went: the downloads, then the session's start-up steps.
      const where = await page.evaluate(() => {
        const names = ['window', 'targets', 'audio', 'stream', 'tracks', 'shader', 'images', 'meshes'];
        const files = performance.getEntriesByType('resource')
          .filter((e) => /demo\.(js|wasm|data)$/.test(e.name))
          .map((e) => `${e.name.split('/').pop()} ${e.responseEnd.toFixed(0)}`);
        const steps = (Module.tzmSteps || []).map(([s, t]) => `${names[s] || s} ${t.toFixed(0)}`);
        return `downloaded: ${files.join(', ')}; steps ended: ${steps.join(', ')} (ms from navigation)`;
      });
      console.log(`figure load breakdown: ${where}`);
      // The frame's cost in the browser: draws of the same row, each made to
      // finish by a one-pixel read.
      const ms = await page.evaluate((r) => {
        const gl = Module.ctx;
        const px = new Uint8Array(4);
        const times = [];
        for (let i = 0; i < 30; i++) {
          const t0 = performance.now();
          Module._tzm_web_draw(r + i * 0.1);
          gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
          times.push(performance.now() - t0);
        }
        times.sort((a, b) => a - b);
        return times[15];
      }, 1420);
      console.log(`figure browser frame time: ${ms.toFixed(2)} ms median at ${kWidth}x${kHeight}, row 1420 (SwiftShader)`);
    }
    await page.close();
  }

  // --- playing: a click starts the music and the rows move ---
  if (part !== 'frames') {
    const page = await context.newPage();
    watch(page, origin, problems);
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(() => window.tzmState && window.tzmState() !== 'loading', null, { timeout: 60000 });
    const text = await page.innerText('#screen');
    check(/click or press a key to start/i.test(text), 'the start screen asks for a gesture', text.replace(/\n+/g, ' '));
    // The production, by name, in the tab and on the screen, over the still.
    const title = await page.title();
    const still = await page.evaluate(() => getComputedStyle(document.getElementById('screen')).backgroundImage);
    check(/HAT TRICK/.test(title) && /KOV/.test(title) && /HAT TRICK/.test(text) && /KOV/.test(text) &&
      /still\.jpg/.test(still), 'the start screen names the production over a still', `title "${title}", ${still}`);
    // The bar went by the data package's bytes, to all of them.
    const bar = await page.evaluate(() => {
      const p = document.getElementById('progress');
      return [Number(p.dataset.loaded), Number(p.dataset.total), p.getAttribute('aria-valuenow')];
    });
    const dataBytes = fs.statSync(path.join(site, 'demo.data')).size;
    check(bar[0] === dataBytes && bar[1] === dataBytes && bar[2] === '100',
      'the progress bar counted the download\'s bytes to the end', `${bar.join(' ')} of ${dataBytes}`);
    await page.click('#screen');
    // One sample per display frame for 4 s: the music's row, and when.
    const samples = await page.evaluate(() => new Promise((resolve) => {
      const out = [];
      const begin = performance.now();
      function tick(now) {
        out.push([now, Module._tzm_web_row()]);
        if (now - begin < 4000) requestAnimationFrame(tick);
        else resolve(out);
      }
      requestAnimationFrame(tick);
    }));
    const rows = samples.map((s) => s[1]);
    const moved = rows[rows.length - 1] - rows[0];
    check(moved > 23.2 * 2, 'after the click the music row moves', `from ${rows[0].toFixed(2)} to ${rows[rows.length - 1].toFixed(2)} in 4 s`);
    const state = await page.evaluate(() => window.tzmState());
    check(state === 'playing', 'the page is playing', state);
    // The clock's figures, as clockbench gives them for the desktop.
    const steps = [];
    let fresh = 0;
    for (let i = 1; i < samples.length; i++) {
      const d = samples[i][1] - samples[i - 1][1];
      if (d !== 0) {
        fresh++;
        steps.push(((d / 23.2) * 1000) - (samples[i][0] - samples[i - 1][0]));
      }
    }
    const started = samples.findIndex((s) => s[1] > 0);
    const last = samples[samples.length - 1];
    const s = stats(steps);
    const wall = (last[0] - samples[started][0]) / 1000;
    const music = (last[1] - samples[started][1]) / 23.2;
    console.log(`figure clock: ${samples.length} display frames, ${(fresh / (samples.length - 1) * 100).toFixed(1)} % with a new position; ` +
      `step jitter (music step minus frame interval) sd ${s.sd.toFixed(2)} ms, range ${s.min.toFixed(2)}..${s.max.toFixed(2)} ms; ` +
      `drift ${((music - wall) * 1000).toFixed(1)} ms over ${wall.toFixed(2)} s`);
    const intervals = stats(samples.slice(1).map((x, i) => x[0] - samples[i][0]));
    console.log(`figure display frame interval: mean ${intervals.mean.toFixed(2)} ms, sd ${intervals.sd.toFixed(2)} ms`);

    // --- the controls ---
    const shown = await wakeControls(page);
    const labels = [['button', 'Pause'], ['slider', 'Seek'], ['slider', 'Volume'], ['button', 'Mute'],
      ['button', 'Full screen'], ['button', 'Copy link']];
    const found = [];
    for (const [role, name] of labels) {
      found.push(`${name} ${await page.getByRole(role, { name, exact: true }).count()}`);
    }
    check(shown && found.every((f) => / 1$/.test(f)), 'pointer movement shows the controls, each with its label',
      found.join(', '));
    // Still: the controls go (the pointer rests outside them), and a key brings them back.
    await page.mouse.move(kWidth / 2, 10);
    const hid = await until(page, () => document.getElementById('controls').classList.contains('hidden'));
    await page.keyboard.press('Shift');
    const back = await until(page, () => !document.getElementById('controls').classList.contains('hidden'), null, 5000);
    check(hid && back, 'the controls hide when all is still and come back on a key', `hid ${hid}, back ${back}`);

    // Space: the clock stops (the row holds over half a second) and runs on.
    await page.keyboard.press('Space');
    const pausedLabel = await until(page, () => document.getElementById('play').getAttribute('aria-label') === 'Play', null, 5000);
    await twoFrames(page);
    const held = await rowNow(page);
    await page.waitForTimeout(500);
    const stillHeld = await rowNow(page);
    check(pausedLabel && held === stillHeld, 'Space pauses: the clock stops and the button offers Play',
      `row ${held} then ${stillHeld} half a second later`);
    await page.keyboard.press('Space');
    const runs = await until(page, (r) => Module._tzm_web_row() > r + 1, held);
    const playLabel = await page.getAttribute('#play', 'aria-label');
    check(runs && playLabel === 'Pause', 'Space plays on from there', `row ${(await rowNow(page)).toFixed(2)}, button ${playLabel}`);

    // Escape is the browser's key for leaving full screen: the demo plays on.
    const beforeEscape = await rowNow(page);
    await page.keyboard.press('Escape');
    const playsOn = await until(page, (r) => Module._tzm_web_row() > r + 1, beforeEscape);
    const stateAfterEscape = await page.evaluate(() => window.tzmState());
    check(playsOn && stateAfterEscape === 'playing', 'Escape does not end the demo',
      `row ${(await rowNow(page)).toFixed(2)}, page state ${stateAfterEscape}`);

    // Paused, the arrows move one beat (8 rows) each way, exactly.
    await page.keyboard.press('Space');
    await until(page, () => window.tzmPaused(), null, 5000);
    await twoFrames(page);
    const before = await rowNow(page);
    await page.keyboard.press('ArrowRight');
    const right = await until(page, (r) => Math.abs(Module._tzm_web_row() - (r + 8)) < 0.01, before, 5000);
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    const left = await until(page, (r) => Math.abs(Module._tzm_web_row() - (r - 8)) < 0.01, before, 5000);
    check(right && left, 'Right and Left move a beat of 8 rows', `from ${before.toFixed(2)} to ${(await rowNow(page)).toFixed(2)}`);

    // M mutes the output and brings it back at the slider's volume.
    const gain = () => page.evaluate(() => AL.currentCtx.gain.gain.value);
    await page.keyboard.press('m');
    const mutedGain = await gain();
    const mutedLabel = await page.getAttribute('#mute', 'aria-label');
    await page.keyboard.press('m');
    const loudGain = await gain();
    check(mutedGain === 0 && loudGain === 1 && mutedLabel === 'Unmute', 'M mutes and unmutes the music',
      `gain ${mutedGain} then ${loudGain}, button ${mutedLabel}`);

    // A click three quarters along the seek bar moves the music there.
    await wakeControls(page);
    const seekBox = await page.locator('#seek').boundingBox();
    await page.mouse.move(seekBox.x + seekBox.width * 0.75, seekBox.y + seekBox.height / 2);
    await page.mouse.down();
    await page.mouse.up();
    const length = await page.evaluate(() => Module._tzm_web_length());
    const landed = await until(page, () => Math.abs(Module._tzm_web_row() - Number(document.getElementById('seek').value)) < 0.05 &&
      Module._tzm_web_row() > 2000, null, 5000);
    const sought = await rowNow(page);
    check(landed && Math.abs(sought / length - 0.75) < 0.05, 'a click on the seek bar moves the row there',
      `row ${sought.toFixed(2)} of ${length}`);
    // The section markers sit on the bar.
    const marks = await page.evaluate(() => [...document.querySelectorAll('#markers span')].map((m) => m.title.split(' ')[0]));
    check(marks.join() === 'build,drop,breakdown,build2,drop2,outro', 'the seek bar marks the sections', marks.join());

    // "Copy link": a ?from= link to the row shown, on the clipboard.
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
    await wakeControls(page);
    await page.getByRole('button', { name: 'Copy link', exact: true }).click();
    const copied = await until(page, () => document.getElementById('copy').hasAttribute('data-copied'), null, 5000);
    const link = copied ? await page.evaluate(() => navigator.clipboard.readText()) : await page.inputValue('#link');
    const linkRow = Number((/\?from=(\d+)$/.exec(link) || [])[1]);
    check(copied && linkRow === Math.floor(sought), '"Copy link" puts a ?from= link to this row on the clipboard', link);
    await page.close();

    if (linkRow >= 0) {
      const again = await context.newPage();
      watch(again, origin, problems);
      await again.goto(link);
      await again.waitForFunction(() => window.tzmState && window.tzmState() !== 'loading', null, { timeout: 60000 });
      const waitingRow = await rowNow(again);
      await again.keyboard.press('Space');
      await until(again, () => window.tzmFirstRow !== undefined);
      const firstRow = await again.evaluate(() => window.tzmFirstRow);
      // The first frame after the gesture is at the link's row (to the PCM
      // frame the seek lands on), plus what played until the first display
      // frame (generously bounded).
      check(waitingRow === linkRow && firstRow > linkRow - 0.01 && firstRow < linkRow + kRowsPerSecond * 10,
        'the link opens at its row', `waiting at ${waitingRow}, first frame at ${firstRow.toFixed(2)}`);
      // Where the clipboard is refused, the link waits in a field to copy by hand.
      await again.evaluate(() => { navigator.clipboard.writeText = () => Promise.reject(new Error('refused')); });
      await wakeControls(again);
      await again.getByRole('button', { name: 'Copy link', exact: true }).click();
      const inField = await until(again, () => {
        const field = document.getElementById('link');
        return /\?from=\d+$/.test(field.value) && getComputedStyle(field).display !== 'none';
      }, null, 5000);
      check(inField, 'a refused clipboard leaves the link in a field to copy', await again.inputValue('#link'));
      await again.close();
    }
  }

  // --- past the end, and bad rows: our words and their cause, not the
  // emulation's notices ---
  if (part !== 'frames') {
    const cases = [
      { query: '?row=99999', expect: /past the end: the last row is 3061/ },
      { query: '?from=99999', expect: /past the end: the last row is 3061/ },
      { query: '?row=1e400', expect: /must be a number/ },
    ];
    for (const c of cases) {
      const page = await context.newPage();
      await page.goto(`${origin}/index.html${c.query}`);
      await until(page, () => window.tzmState && window.tzmState() === 'failed', null, 60000);
      const message = await page.innerText('#message');
      const details = await page.innerText('#details');
      check(c.expect.test(message) && !/warning|emulation/i.test(details), `${c.query} says why`,
        `${message} | ${details.replace(/\n+/g, ' | ')}`);
      await page.close();
    }
  }

  // --- the canvas follows the window ---
  if (part !== 'frames') {
    const page = await context.newPage();
    watch(page, origin, problems);
    await page.goto(`${origin}/index.html?row=800`);
    await until(page, () => window.tzmState && window.tzmState() === 'still', null, 60000);
    const sizes = [[1024, 576], [900, 400], [kWidth, kHeight]];
    for (const [w, h] of sizes) {
      await page.setViewportSize({ width: w, height: h });
      // The pixels match the canvas's box on the page (device pixel ratio 1
      // here), and the frame drawn since fills them.
      const followed = await until(page, () => {
        const c = document.getElementById('canvas');
        const r = c.getBoundingClientRect();
        const v = Module.ctx.getParameter(Module.ctx.VIEWPORT);
        const fits = r.width <= window.innerWidth && r.height <= window.innerHeight &&
          (window.innerWidth - r.width <= 1 || window.innerHeight - r.height <= 1);
        return fits && c.width === r.width && c.height === r.height && v[2] === c.width && v[3] === c.height;
      }, null, 10000);
      const got = await page.evaluate(() => {
        const c = document.getElementById('canvas');
        return `canvas ${c.width}x${c.height}, viewport ${[...Module.ctx.getParameter(Module.ctx.VIEWPORT)].join(',')}`;
      });
      check(followed, `a ${w}x${h} window gets a canvas of its size`, got);
    }
    await page.close();

    // A dense screen: two device pixels a CSS pixel would make 2560x1440;
    // the cap of 1920x1080 pixels keeps the frame affordable.
    const dense = await launch([], { viewport: { width: 1280, height: 720 }, deviceScaleFactor: 2 });
    launched.push(dense);
    const densePage = await dense.context.newPage();
    watch(densePage, origin, problems);
    await densePage.goto(`${origin}/index.html?row=800`);
    await until(densePage, () => window.tzmState && window.tzmState() === 'still', null, 60000);
    const denseSize = await densePage.evaluate(() => {
      const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect();
      return `canvas ${c.width}x${c.height} in a ${r.width}x${r.height} box at ratio ${window.devicePixelRatio}`;
    });
    check(/^canvas 1920x1080 in a 1280x720 box at ratio 2$/.test(denseSize),
      'at two device pixels a CSS pixel the canvas is capped at 1920x1080', denseSize);
    await densePage.close();
  }

  // --- a link to a moment: ?from=R plays from row R after the gesture ---
  if (part !== 'frames') {
    const page = await context.newPage();
    watch(page, origin, problems);
    await page.goto(`${origin}/index.html?from=1000`);
    await page.waitForFunction(() => window.tzmState && window.tzmState() !== 'loading', null, { timeout: 60000 });
    await page.keyboard.press('Space');
    await page.waitForTimeout(1500);
    const row = await page.evaluate(() => Module._tzm_web_row());
    // 1.5 s is 35 rows; a generous bound for a slow first second.
    check(row > 1000 && row < 1000 + 23.2 * 6, '?from=1000 plays from row 1000 after a key press', `row ${row.toFixed(2)} 1.5 s later`);
    await page.close();
  }

  check(problems.length === 0, 'no console errors and no request outside the origin', problems.join(' | '));

  // --- without WebGL ---
  if (part !== 'frames') {
    const nogl = await launch(['--disable-webgl', '--disable-3d-apis']);
    launched.push(nogl);
    const page = await nogl.context.newPage();
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(() => window.tzmState && window.tzmState() === 'failed', null, { timeout: 20000 }).catch(() => {});
    const text = await page.innerText('#screen');
    check(/needs WebGL/.test(text), 'without WebGL the page says so', text.replace(/\n+/g, ' '));
  }
} catch (error) {
  check(false, 'the page tests ran to the end', String(error && error.stack || error));
} finally {
  for (const b of launched) {
    await b.context.close().catch(() => {});
    fs.rmSync(b.profile, { recursive: true, force: true });
  }
  server.kill();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
