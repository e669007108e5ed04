// The web page in a real browser: headless chromium reads the canvas's pixels and compares them
// with what the native whirl-capture shows for the same keys.
//   WHIRL_SITE     the built site (index.html, whirl.js, whirl.wasm)
//   WHIRL_CAPTURE  the native whirl-capture
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, it} from 'node:test';

import {startServer} from '../../programs/web/serve.mjs';
import {launchChromium} from './browser.mjs';
import {readIndexedPng} from './png.mjs';

const width = 640, height = 480, cellHeight = 16;
const site = process.env.WHIRL_SITE;
const captureTool = process.env.WHIRL_CAPTURE;
const chainColours = new Set([4, 5]);  // the start-up pattern's two arms
const textColour = 15;

// The surface that whirl-capture shows for a key script.
function capture(script) {
  const folder = mkdtempSync(join(tmpdir(), 'whirl-web-test-'));
  try {
    const png = join(folder, 'shown.png');
    const run = spawnSync(captureTool, ['--clock', '12:00:00.00', '--keys', '-', '--png', png], {input: script});
    assert.equal(run.status, 0, `whirl-capture failed: ${run.stderr}`);
    return readIndexedPng(readFileSync(png)).pixels;
  } finally {
    rmSync(folder, {recursive: true, force: true});
  }
}

// Runs in the page: the canvas (or the first picture painted on it) as the surface's colour
// indices, base64. A canvas that the picture fills at another size is read where each surface
// pixel's block begins.
function canvasIndices(which) {
  const image = which === 'first' ? window.firstPictureSeen : window.readCanvas(document.getElementById('screen'));
  if (!image) return null;
  const palette = [
    [0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170], [170, 85, 0],
    [170, 170, 170], [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255], [255, 85, 85],
    [255, 85, 255], [255, 255, 85], [255, 255, 255],
  ];
  const lookup = new Map(palette.map((rgb, index) => [rgb.join(','), index]));
  const indices = new Uint8Array(640 * 480);
  const d = image.data;
  for (let y = 0; y < 480; ++y)
    for (let x = 0; x < 640; ++x) {
      const at = Math.ceil(y * image.height / 480) * image.width + Math.ceil(x * image.width / 640);
      const index = lookup.get(`${d[4 * at]},${d[4 * at + 1]},${d[4 * at + 2]}`);
      indices[y * 640 + x] = index === undefined ? 255 : index;  // 255: a colour outside the palette
    }
  let text = '';
  for (let i = 0; i < indices.length; i += 8192) text += String.fromCharCode(...indices.subarray(i, i + 8192));
  return btoa(text);
}

// Before the page's own scripts: records the first picture painted, and reads the canvas through
// a copy, so that the test's reading leaves the page's own canvas as the page made it.
function watchCanvas() {
  window.policyViolations = [];
  document.addEventListener('securitypolicyviolation',
                            event => window.policyViolations.push(`${event.violatedDirective}: ${event.blockedURI}`));
  const copy = document.createElement('canvas');
  window.readCanvas = canvas => {
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d', {willReadFrequently: true});
    context.drawImage(canvas, 0, 0);
    return context.getImageData(0, 0, copy.width, copy.height);
  };
  // The bell's tones, as the page asks Web Audio for them.
  window.tonesStarted = [];
  const createOscillator = AudioContext.prototype.createOscillator;
  AudioContext.prototype.createOscillator = function() {
    const tone = createOscillator.call(this);
    const start = tone.start.bind(tone), stop = tone.stop.bind(tone);
    tone.start = when => {
      window.tonesStarted.push({type: tone.type, frequency: tone.frequency.value, from: this.currentTime});
      start(when);
    };
    tone.stop = when => {
      const started = window.tonesStarted[window.tonesStarted.length - 1];
      started.seconds = when - started.from;
      stop(when);
    };
    return tone;
  };
  // The first picture may take several puts, all in one task: the canvas as they left it.
  const put = CanvasRenderingContext2D.prototype.putImageData;
  let firstPut = false;
  CanvasRenderingContext2D.prototype.putImageData = function(...args) {
    put.apply(this, args);
    if (this.canvas === copy || firstPut) return;
    firstPut = true;
    queueMicrotask(() => { window.firstPictureSeen = window.readCanvas(this.canvas); });
  };
  window.watchNextPicture = () => {
    firstPut = false;
    window.firstPictureSeen = null;
  };
}

async function shown(page, which = 'now') {
  const encoded = await page.evaluate(canvasIndices, which);
  return encoded === null ? null : new Uint8Array(Buffer.from(encoded, 'base64'));
}

async function waitFor(what, check, timeout = 5000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const result = await check();
    if (result) return result;
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
    await new Promise(wake => setTimeout(wake, 50));
  }
}

// The pixels of text rows first..last (1-based) where the two pictures differ, ignoring pixels
// that either shows in a chain colour: the chain moves on between the two moments.
function differences(got, expected, firstRow, lastRow) {
  const found = [];
  for (let y = (firstRow - 1) * cellHeight; y < lastRow * cellHeight; ++y)
    for (let x = 0; x < width; ++x) {
      const a = got[y * width + x], b = expected[y * width + x];
      if (a !== b && !chainColours.has(a) && !chainColours.has(b)) found.push(`(${x}, ${y}): ${a}, expected ${b}`);
    }
  return found;
}

function countColour(pixels, colour, firstRow, lastRow) {
  let count = 0;
  for (let i = (firstRow - 1) * cellHeight * width; i < lastRow * cellHeight * width; ++i) count += pixels[i] === colour;
  return count;
}

const same = (a, b) => a.length === b.length && a.every((value, i) => value === b[i]);

describe('the web page', {skip: !site || !captureTool ? 'WHIRL_SITE and WHIRL_CAPTURE are not set' : false}, () => {
  let server, chromium, page;
  const problems = [];

  before(async () => {
    server = await startServer(site);
    chromium = await launchChromium();
    page = await chromium.browser.newPage();
    page.on('console', message => {
      if (message.type() === 'error' || message.type() === 'warn') problems.push(`console: ${message.text()}`);
    });
    page.on('pageerror', error => problems.push(`page error: ${error.message}`));
    page.on('requestfailed', request => problems.push(`request failed: ${request.url()}`));
    page.on('request', request => {
      const url = request.url();
      if (!url.startsWith(server.origin + '/') && !url.startsWith('data:')) problems.push(`request elsewhere: ${url}`);
    });
    await page.evaluateOnNewDocument(watchCanvas);
    await page.goto(server.origin + '/', {waitUntil: 'load'});
  });

  after(async () => {
    await chromium?.close();
    await server?.close();
  });

  it('shows the start-up lines and the hub as whirl-capture\'s first frame does', async () => {
    assert.equal(await page.title(), 'WHIRL');
    const first = await waitFor('the first picture', () => shown(page, 'first'));
    const expected = capture('frames 1\n');
    assert.deepEqual(differences(first, expected, 1, 30).slice(0, 10), []);
    assert.ok(countColour(first, textColour, 1, 6) > 1000, 'the start-up lines are painted');
    assert.equal(countColour(first, textColour, 7, 30), 0, 'no text below the start-up lines');
    // The hub: blue only where whirl-capture shows it.
    assert.equal(countColour(first, 1, 1, 30), countColour(expected, 1, 1, 30));
  });

  it('animates', async () => {
    const before = await shown(page);
    await waitFor('a change of the picture', async () => !same(await shown(page), before));
  });

  it('holds the picture at Space, with the detail dialogue of whirl-capture on rows 7 and 8', async () => {
    await page.keyboard.press('Space');
    const expected = capture('key Space\n');
    const held = await waitFor('the detail dialogue', async () => {
      const now = await shown(page);
      return differences(now, expected, 7, 8).length === 0 ? now : null;
    });
    assert.ok(countColour(held, textColour, 7, 8) > 200, 'the dialogue is painted');
    await new Promise(wake => setTimeout(wake, 300));
    assert.ok(same(await shown(page), held), 'the picture stays as it is while the prompt waits');
  });

  it('rings the bell at Ctrl+G in the prompt: one short tone of about 800 Hz', async () => {
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyG');
    await page.keyboard.up('Control');
    const tones = await waitFor('the tone', () => page.evaluate(() => window.tonesStarted.length && window.tonesStarted));
    assert.equal(tones.length, 1);
    assert.equal(tones[0].frequency, 800);
    assert.ok(tones[0].seconds > 0.1 && tones[0].seconds < 0.3, `the tone lasts ${tones[0].seconds} s`);
  });

  it('resumes after 300 and Enter, on a cleared screen', async () => {
    await page.keyboard.type('300');
    await page.keyboard.press('Enter');
    const cleared = await waitFor('the cleared screen', async () => {
      const now = await shown(page);
      return countColour(now, textColour, 1, 29) === 0 ? now : null;
    });
    await waitFor('the animation', async () => !same(await shown(page), cleared));
  });

  it('clears the chain at Tab and draws the trace point by point', async () => {
    await page.keyboard.press('Tab');
    const trace = await waitFor('a few trace points', async () => {
      const now = await shown(page);
      const lit = now.filter(value => value !== 0);
      return lit.length >= 3 && lit.length < 400 ? lit : null;
    });
    assert.equal(new Set(trace).size, 1, 'every trace point has the base colour');
  });

  // On the browser's screen of 1024 x 768, which a whole scale would leave with 640 x 480 in its
  // middle, the picture fills it.
  it('switches full screen on and off at Alt+Enter, the picture filling the screen', async () => {
    const fullScreen = () => page.evaluate(() => document.fullscreenElement?.id ?? null);
    const fit = () => page.$eval('#screen', canvas => {
      const box = canvas.getBoundingClientRect();
      return [box.width * devicePixelRatio, box.height * devicePixelRatio, canvas.width, canvas.height].join(' x ');
    });
    await page.keyboard.down('Alt');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Alt');
    await waitFor('full screen', async () => await fullScreen() === 'stage');
    await waitFor('the picture filling the screen', async () => await fit() === '1024 x 768 x 1024 x 768');
    await page.keyboard.down('Alt');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Alt');
    await waitFor('the window again', async () => await fullScreen() === null);
  });

  it('ends at Esc, blanks the canvas and offers a fresh run that starts over', async () => {
    await page.keyboard.press('Escape');
    await page.waitForSelector('#ended:not([hidden])', {timeout: 5000});
    assert.match(await page.$eval('#ended', element => element.textContent), /The program has ended/);
    assert.ok((await shown(page)).every(value => value === 0), 'the canvas is black');
    // The new run draws into the image that held the last run's pictures, here made a colour
    // outside the palette: no picture of the new run may show any of it.
    const stepsBefore = await page.evaluate(() => {
      const image = WhirlPage.image;
      new Uint32Array(image.data.buffer, image.data.byteOffset, image.width * image.height).fill(0xFF123456);
      window.watchNextPicture();
      return Module.programSteps;
    });
    await page.click('#again');
    const expected = capture('frames 1\n');
    const first = await waitFor('the first picture again', () => shown(page, 'first'));
    assert.deepEqual(differences(first, expected, 1, 30).slice(0, 10), []);
    await waitFor('the start-up lines again', async () => {
      const now = await shown(page);
      return differences(now, expected, 1, 6).length === 0 && countColour(now, textColour, 1, 6) > 1000;
    });
    await waitFor('a few steps', () => page.evaluate(before => Module.programSteps > before + 20, stepsBefore));
    assert.equal(countColour(await shown(page), 255, 1, 30), 0, 'no colour outside the palette');
    assert.equal(await page.$eval('#ended', element => element.hidden), true);
  });

  it('ends through Ctrl+C at the prompt with the break text and the key wait of whirl-capture', async () => {
    await page.keyboard.press('Space');
    await page.keyboard.type('12');
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyC');
    await page.keyboard.up('Control');
    const expected = capture('key Space\ntext 12\nkey Ctrl+C\n');
    await waitFor('the break text and the key wait', async () => {
      const now = await shown(page);
      return differences(now, expected, 7, 10).length === 0;
    });
    assert.equal(await page.$eval('#ended', element => element.hidden), true, 'the program waits for its key');
    await page.keyboard.press('KeyX');
    await page.waitForSelector('#ended:not([hidden])', {timeout: 5000});
  });

  it('keeps to its Content-Security-Policy: nothing refused', async () => {
    const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', meta => meta.content);
    assert.match(policy, /default-src 'none'/);
    assert.match(policy, /script-src 'self' 'wasm-unsafe-eval' 'sha256-/);
    assert.deepEqual(await page.evaluate(() => window.policyViolations), []);
  });

  it('logs no error and asks nothing from elsewhere', () => {
    assert.deepEqual(problems, []);
  });

  it('says why when the program cannot start, and its button loads the page again', async () => {
    const failing = await chromium.browser.newPage();
    try {
      await failing.setBypassServiceWorker(true);
      await failing.setRequestInterception(true);
      let refuse = true;
      failing.on('request', request => {
        if (refuse && request.url().endsWith('.wasm')) request.abort();
        else request.continue();
      });
      await failing.goto(server.origin + '/', {waitUntil: 'load'});
      await failing.waitForSelector('#ended:not([hidden])', {timeout: 5000});
      assert.match(await failing.$eval('#ending', element => element.textContent), /The program stopped/);
      refuse = false;
      await Promise.all([failing.waitForNavigation(), failing.click('#again')]);
      await failing.waitForFunction(() => Module.firstPicture > 0, {timeout: 10000});
    } finally {
      await failing.close();
    }
  });
});
