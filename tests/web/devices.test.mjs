// The web page on every screen: the fit in a table of viewports, touch on a phone, the link to a
// pattern, the picture and the clip, a hidden page, offline and installable. Pictures are
// compared with the native whirl-capture's files byte for byte.
//   WHIRL_SITE     the built site
//   WHIRL_CAPTURE  the native whirl-capture
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, it} from 'node:test';

import {startServer} from '../../programs/web/serve.mjs';
import {launchChromium} from './browser.mjs';
import {readIndexedPng} from './png.mjs';

const site = process.env.WHIRL_SITE;
const captureTool = process.env.WHIRL_CAPTURE;

const phone = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
const desktop = {width: 1024, height: 768, deviceScaleFactor: 1};
const palette = [
  [0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170], [170, 85, 0], [170, 170, 170],
  [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255], [255, 85, 85], [255, 85, 255], [255, 255, 85],
  [255, 255, 255],
];

async function waitFor(what, check, timeout = 10000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const result = await check();
    if (result) return result;
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
    await new Promise(wake => setTimeout(wake, 50));
  }
}

// whirl-capture's PNG for a clock and a key script, at the scale of the page's pictures.
function capturedPng(clock, script) {
  const folder = mkdtempSync(join(tmpdir(), 'whirl-web-test-'));
  try {
    const png = join(folder, 'shown.png');
    const run = spawnSync(captureTool, ['--clock', clock, '--keys', '-', '--png', png, '--scale', '2'], {input: script});
    assert.equal(run.status, 0, `whirl-capture failed: ${run.stderr}`);
    return readFileSync(png);
  } finally {
    rmSync(folder, {recursive: true, force: true});
  }
}

// The key script of a link's fragment, as its items are documented.
function scriptOfLink(fragment) {
  let clock = null, script = '';
  for (const item of fragment.replace(/^#/, '').split('&')) {
    const [name, value] = item.split('=');
    if (name === 'clock') clock = decodeURIComponent(value);
    else if (name === 'patterns') script += 'key Enter\n'.repeat(Number(value));
    else if (name === 'mode') script += 'key Tab\n'.repeat(Number(value));
    else if (name === 'detail') script += `key Space\ntext ${value}\nkey Enter\n`;
    else if (name === 'whole') continue;
    else assert.fail(`unexpected item ${item} in ${fragment}`);
  }
  return {clock, script};
}

describe('the web page on every screen', {skip: !site || !captureTool ? 'WHIRL_SITE and WHIRL_CAPTURE are not set' : false},
         () => {
  let server, chromium, downloads;
  const opened = [];

  before(async () => {
    server = await startServer(site);
    chromium = await launchChromium();
    downloads = mkdtempSync(join(tmpdir(), 'whirl-web-downloads-'));
    const session = await chromium.browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  });

  after(async () => {
    await chromium?.close();
    await server?.close();
    if (downloads) rmSync(downloads, {recursive: true, force: true});
  });

  // A page of the site at a viewport, its errors and policy violations recorded, once it has
  // painted its first picture. `prepare` sets the page up before it loads.
  async function open(path = '/', viewport = desktop, prepare = async () => {}) {
    const page = await chromium.browser.newPage();
    page.problems = [];
    page.on('console', message => {
      if (message.type() === 'error' || message.type() === 'warn') page.problems.push(`console: ${message.text()}`);
    });
    page.on('pageerror', error => page.problems.push(`page error: ${error.message}`));
    page.on('request', request => {
      const url = request.url();
      if (!url.startsWith(server.origin + '/') && !url.startsWith('blob:') && !url.startsWith('data:'))
        page.problems.push(`request elsewhere: ${url}`);
    });
    await page.evaluateOnNewDocument(() => {
      window.policyViolations = [];
      document.addEventListener('securitypolicyviolation',
                                event => window.policyViolations.push(`${event.violatedDirective} ${event.blockedURI}`));
    });
    await page.setViewport(viewport);
    await prepare(page);
    await page.goto(server.origin + path, {waitUntil: 'load'});
    await page.waitForFunction(() => Module.firstPicture > 0, {timeout: 10000});
    opened.push(page);
    return page;
  }

  async function done(page) {
    assert.deepEqual(await page.evaluate(() => window.policyViolations), []);
    assert.deepEqual(page.problems, []);
    await page.close();
  }

  // The picture that the page offers for download after F2 or its button.
  async function picture(page, take) {
    const before = await page.evaluate(() => Module.lastPicture?.number ?? 0);
    await take();
    const taken = await waitFor('the picture', () =>
      page.evaluate(before => Module.lastPicture?.number > before && Module.lastPicture, before));
    const file = join(downloads, taken.name);
    await waitFor(`the download ${taken.name}`, () => existsSync(file) && readFileSync(file).length > 0);
    const bytes = readFileSync(file);
    rmSync(file);
    return {...taken, bytes};
  }

  // Where the canvas and the lines below it stand, and what the page's rule asks of them.
  const layout = page => page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const box = canvas.getBoundingClientRect();
    let lowest = box.bottom;
    for (const element of document.body.children)
      if (element.id !== 'stage' && element.tagName !== 'SCRIPT' && getComputedStyle(element).display !== 'none')
        lowest = Math.max(lowest, element.getBoundingClientRect().bottom);
    const shown = id => getComputedStyle(document.getElementById(id)).display !== 'none';
    // The controls beside the picture (a touch screen on its side) or below it.
    const controls = document.getElementById('controls').getBoundingClientRect();
    const beside = controls.left >= box.right - 0.01 && controls.top < box.bottom;
    return {
      left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width, height: box.height,
      lowest, ratio: devicePixelRatio, viewWidth: visualViewport.width, viewHeight: visualViewport.height,
      beside, roomWidth: beside ? controls.left : visualViewport.width,
      buttons: [...document.querySelectorAll('#bar button')].filter(button => getComputedStyle(button).display !== 'none')
        .map(button => {
          const r = button.getBoundingClientRect();
          return {id: button.id, left: r.left, top: r.top, right: r.right, bottom: r.bottom, height: r.height};
        }),
      backing: [canvas.width, canvas.height],
      scrolls: document.documentElement.scrollHeight > innerHeight || document.documentElement.scrollWidth > innerWidth,
      touchBar: shown('key-enter') && shown('key-space') && shown('key-tab') && shown('key-esc') && shown('full-screen'),
      keyboardKeys: getComputedStyle(document.querySelector('#keys .keyboard-only')).display !== 'none',
    };
  });

  const whole = value => Math.abs(value - Math.round(value)) < 0.05;

  // `kind`: 'whole' for a 640 x 480 canvas at a whole factor of device pixels, 'filled' for a
  // canvas of device pixels that the picture fills.
  function checkFit(shape, name, viewport, kind) {
    const {ratio} = shape;
    const where = `${name}: ${JSON.stringify(shape)}`;
    assert.ok(shape.left >= -0.01 && shape.top >= -0.01, where);
    assert.ok(shape.right <= shape.viewWidth + 0.01 && shape.lowest <= shape.viewHeight + 0.01, where);
    assert.equal(shape.scrolls, false, where);
    assert.ok(whole(shape.left * ratio) && whole(shape.top * ratio) && whole(shape.width * ratio) &&
              whole(shape.height * ratio), `not on device pixels: ${where}`);
    const scale = shape.width * ratio / 640;
    const roomHeight = shape.beside ? shape.viewHeight : shape.viewHeight - (shape.lowest - shape.bottom);
    const roomWidth = shape.roomWidth;
    assert.ok(shape.right <= roomWidth + 0.01, `over the controls: ${where}`);
    if (kind === 'whole') {
      assert.ok(whole(scale) && scale >= 1 - 1e-3, `scale ${scale}: ${where}`);
      assert.deepEqual(shape.backing, [640, 480], where);
      const next = Math.round(scale) + 1;
      assert.ok(640 * next / ratio > roomWidth || 480 * next / ratio > roomHeight, `${next} would fit: ${where}`);
    } else {
      // Drawn by the page's own scaler: the canvas's pixels are device pixels.
      assert.deepEqual(shape.backing, [Math.round(shape.width * ratio), Math.round(shape.height * ratio)], where);
      const [across, down] = shape.backing;
      assert.ok(Math.abs(across * 480 - down * 640) <= 640, `out of shape: ${where}`);
      assert.ok(across >= Math.floor(roomWidth * ratio) - 1 || down >= Math.floor(roomHeight * ratio) - 1,
                `smaller than it need be: ${where}`);
    }
    assert.equal(shape.touchBar, Boolean(viewport.hasTouch), where);
    assert.equal(shape.keyboardKeys, !viewport.hasTouch, where);
    // Buttons for a finger: 44 px tall, beside the picture on a touch screen on its side and
    // below it otherwise, within the view and never over the picture.
    assert.equal(shape.beside, Boolean(viewport.hasTouch) && viewport.width > viewport.height, `beside: ${where}`);
    for (const button of shape.buttons) {
      if (viewport.hasTouch) assert.ok(button.height >= 44 - 0.01, `${button.id} is ${button.height} px tall: ${where}`);
      assert.ok(button.right <= shape.viewWidth + 0.01 && button.bottom <= shape.viewHeight + 0.01, `${button.id} outside: ${where}`);
      const over = button.left < shape.right && button.right > shape.left && button.top < shape.bottom && button.bottom > shape.top;
      assert.ok(!over, `${button.id} over the picture: ${where}`);
    }
  }

  it('fits the whole picture in every viewport, at the largest whole scale or filling it, and re-fits', async () => {
    // A phone in portrait would have the picture at scale 1, a third of its width: it is filled;
    // so is any screen where the whole scale would leave it under three quarters of the width of
    // the largest 4:3 picture (1280 x 800: 640 of about 990).
    const viewports = [
      ['phone', phone, 'filled'],
      ['phone turned', {...phone, width: 844, height: 390}, 'whole'],
      ['phone at 2.625x', {...phone, width: 412, height: 915, deviceScaleFactor: 2.625}, 'filled'],
      ['tablet at 2x', {...phone, width: 768, height: 1024, deviceScaleFactor: 2}, 'whole'],
      ['320 x 240', {width: 320, height: 240}, 'filled'],
      ['700 x 500', {width: 700, height: 500}, 'filled'],
      ['1024 x 540', {width: 1024, height: 540}, 'whole'],
      ['1024 x 768', {width: 1024, height: 768}, 'filled'],
      ['1280 x 800', {width: 1280, height: 800}, 'filled'],
      ['1366 x 768', {width: 1366, height: 768}, 'filled'],
      ['1920 x 1080', {width: 1920, height: 1080}, 'whole'],
      ['1280 x 800 at 2x', {width: 1280, height: 800, deviceScaleFactor: 2}, 'whole'],
    ];
    // The link's whole=1 keeps whole scales wherever one fits.
    const wholeOnly = [
      ['1280 x 800, whole scales only', {width: 1280, height: 800}, 'whole'],
      ['1366 x 768, whole scales only', {width: 1366, height: 768}, 'whole'],
      ['320 x 240, whole scales only', {width: 320, height: 240}, 'filled'],
      ['phone, whole scales only', phone, 'whole'],
    ];
    for (const [path, table] of [['/', viewports], ['/#whole=1', wholeOnly]]) {
      const page = await open(path, table[0][1]);
      for (const [name, viewport, kind] of table) {
        // Without a reload where the kind of device stays: a turn of the phone, a resized window.
        await page.setViewport(viewport);
        await page.waitForFunction(() => Module.firstPicture > 0, {timeout: 10000});
        // The fit follows the resize within a frame or two.
        await waitFor(`the fit at ${name}`, async () => {
          try {
            checkFit(await layout(page), name, viewport, kind);
            return true;
          } catch {
            return false;
          }
        }).catch(() => {});
        checkFit(await layout(page), name, viewport, kind);
      }
      await done(page);
    }
  });

  // A phone in portrait, and a window at 2x whose canvas (about 1900 x 1400 device pixels, over
  // 10 MB) takes most of the program's first memory.
  it('fills a phone in portrait, and a large window at 2x, with every pixel a block of whole device pixels', async () => {
    const large = {width: 959, height: 780, deviceScaleFactor: 2};
    for (const [viewport, fits] of [[phone, size => size.width === 1170 && size.height === 877],
                                    [large, size => size.width > 1706 && Math.abs(size.width * 480 - size.height * 640) <= 640]]) {
      const page = await open('/#clock=12:00:00.05&patterns=3', viewport);
      const touch = Boolean(viewport.hasTouch);
      if (touch) await page.tap('#key-space');
      else await page.keyboard.press('Space');
      await waitFor('the prompt', () => page.evaluate(() => Module.waiting));
      // The picture stands at the prompt: the page's picture of it against the canvas.
      const taken = await picture(page, () => touch ? page.tap('#picture') : page.keyboard.press('F2'));
      // The picture holds each surface pixel as a 2 x 2 block.
      const surface = readIndexedPng(taken.bytes);
      assert.deepEqual([surface.width, surface.height], [1280, 960]);
      await new Promise(wake => setTimeout(wake, 100));
      const canvas = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        const rgb = new Uint8Array(data.length / 4 * 3);
        for (let i = 0, j = 0; i < data.length; i += 4, j += 3) rgb.set(data.subarray(i, i + 3), j);
        let text = '';
        for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode(...rgb.subarray(i, i + 0x8000));
        return {width: canvas.width, height: canvas.height, rgb: btoa(text)};
      });
      const backing = `${canvas.width} x ${canvas.height}`;
      assert.ok(fits(canvas), backing);
      const rgb = Buffer.from(canvas.rgb, 'base64');
      let lit = 0;
      for (let y = 0; y < canvas.height; ++y)
        for (let x = 0; x < canvas.width; ++x) {
          // Device pixel (x, y) shows surface pixel (x * 640 / width, y * 480 / height), unblended.
          const index = surface.pixels[Math.floor(y * 480 / canvas.height) * 2 * 1280 + Math.floor(x * 640 / canvas.width) * 2];
          const at = 3 * (y * canvas.width + x);
          const [r, g, b] = palette[index];
          if (rgb[at] !== r || rgb[at + 1] !== g || rgb[at + 2] !== b)
            assert.fail(`${backing}: device pixel (${x}, ${y}) is ${[...rgb.subarray(at, at + 3)]}, not colour ${index}`);
          if (index) ++lit;
        }
      assert.ok(lit > 1000, 'the picture shows the pattern and the prompt');
      await done(page);
    }
  });

  it('takes taps on a phone: the bar\'s buttons, the picture as Enter, digits in the detail field', async () => {
    const page = await open('/#clock=12:00:00.00', phone);
    await page.tap('#key-tab');
    await page.tap('#key-space');
    await page.waitForSelector('#detail:not([hidden])', {timeout: 5000});
    assert.equal(await page.evaluate(() => document.activeElement.id), 'detail');
    // As a phone's keyboard types: input events without key codes.
    for (const digit of '3021') await page.keyboard.sendCharacter(digit);
    await page.focus('#detail');
    const backspace = await page.$eval('#detail', field => {
      field.dispatchEvent(new InputEvent('beforeinput', {inputType: 'deleteContentBackward', cancelable: true}));
      return field.value;
    });
    assert.equal(backspace, '', 'the field keeps nothing; the program\'s editor holds the line');
    await page.keyboard.sendCharacter('\n');
    await page.waitForSelector('#detail[hidden]', {timeout: 5000});
    const box = await page.$eval('#screen', canvas => {
      const r = canvas.getBoundingClientRect();
      return {x: r.x + r.width / 2, y: r.y + r.height / 2};
    });
    await page.touchscreen.tap(box.x, box.y);
    await waitFor('the new pattern', () => page.evaluate(() => /patterns=1$/.test(Module.link)));
    const taken = await picture(page, () => page.tap('#picture'));
    assert.equal(taken.link, '#clock=12:00:00.00&mode=1&detail=302&patterns=1');
    const expected = capturedPng('12:00:00.00', `key Tab\nkey Space\ntext 3021\nkey Backspace\nkey Enter\nkey Enter\nframes ${taken.framesSinceLink}\n`);
    assert.ok(taken.bytes.equals(expected), `the picture after ${taken.framesSinceLink} frames differs from whirl-capture's`);
    await done(page);
  });

  // Phones' keyboards differ: text may come inserted, composed or pasted, Enter as a key, a line
  // break or a "\n"; and everything may be typed before the program has begun the prompt, so that
  // it never waits for a key. Each way must give the program's editor every key in order, and the
  // field must stand until the line is accepted and not after.
  it('hands every way of typing into the detail field to the program\'s editor', async () => {
    const page = await open('/#clock=12:00:00.00', phone);
    const beforeInput = (inputType, data) => page.$eval('#detail', (field, inputType, data) => {
      const transfer = inputType === 'insertFromPaste' ? new DataTransfer() : null;
      transfer?.setData('text/plain', data);
      field.dispatchEvent(new InputEvent('beforeinput', {inputType, data: transfer ? null : data, dataTransfer: transfer,
                                                         cancelable: true}));
    }, inputType, data);
    const cdp = await page.createCDPSession();
    const ways = [
      ['all of it typed within the tap, before the prompt', '27', async () => {
        await page.$eval('#key-space', button => {
          button.click();
          document.getElementById('detail').dispatchEvent(
            new InputEvent('beforeinput', {inputType: 'insertText', data: '27\n', cancelable: true}));
        });
      }],
      ['digits inserted, Enter as a key press', '31', async () => {
        await page.tap('#key-space');
        await waitFor('the prompt', () => page.evaluate(() => Module.waiting));
        for (const digit of '31') await page.keyboard.sendCharacter(digit);
        await page.keyboard.press('Enter');
      }],
      ['digits composed, Enter as a line break', '45', async () => {
        await page.tap('#key-space');
        await cdp.send('Input.imeSetComposition', {text: '4', selectionStart: 1, selectionEnd: 1});
        await cdp.send('Input.imeSetComposition', {text: '45', selectionStart: 2, selectionEnd: 2});
        await cdp.send('Input.insertText', {text: '45'});
        await beforeInput('insertLineBreak', null);
      }],
      ['digits pasted, Enter inserted as "\\n"', '123', async () => {
        await page.tap('#key-space');
        await beforeInput('insertFromPaste', '123');
        await page.keyboard.sendCharacter('\n');
      }],
    ];
    let script = '';
    for (const [way, digits, type] of ways) {
      await type();
      await waitFor(`the line accepted: ${way}`, () => page.evaluate(digits => Module.link.endsWith(`detail=${digits}`), digits));
      await page.waitForSelector('#detail[hidden]', {timeout: 5000});
      assert.equal(await page.$eval('#detail', field => field.value), '', `${way}: the field keeps nothing`);
      script += `key Space\ntext ${digits}\nkey Enter\n`;
    }
    // A new pattern, so that the picture does not depend on the drift between the prompts.
    await page.keyboard.press('Enter');
    // A key typed: this phone has a keyboard as well, and the key line names both.
    const lines = await page.$$eval('#keys > span', spans => spans.map(span => getComputedStyle(span).display !== 'none'));
    assert.deepEqual(lines, [true, true, false], 'the keys, the taps, no gamepad');
    await waitFor('the new pattern', () => page.evaluate(() => /patterns=1$/.test(Module.link)));
    const taken = await picture(page, () => page.tap('#picture'));
    assert.ok(taken.bytes.equals(capturedPng('12:00:00.00', script + `key Enter\nframes ${taken.framesSinceLink}\n`)),
              'the picture differs from whirl-capture\'s');
    await done(page);
  });

  // Steps counted across a pause hold still: a step is counted as it starts, and one started
  // before the pause is held at its end.
  async function stepsHeld(page, what) {
    const held = await page.evaluate(() => Module.programSteps);
    await new Promise(wake => setTimeout(wake, 800));
    assert.equal(await page.evaluate(() => Module.programSteps), held, `steps ran ${what}`);
    return held;
  }

  it('opens standing still where less motion is asked for; Pause and F3 hold the steps, Play goes on', async () => {
    const page = await open('/#clock=12:00:00.00', desktop, page =>
      page.emulateMediaFeatures([{name: 'prefers-reduced-motion', value: 'reduce'}]));
    await waitFor('the first step', () => page.evaluate(() => Module.programSteps >= 1));
    assert.equal(await page.$eval('#pause', button => button.textContent), 'Play');
    const first = await stepsHeld(page, 'before Play');
    assert.equal(first, 1, 'the first picture stands');
    await page.click('#pause');
    await waitFor('steps after Play', async () => await page.evaluate(() => Module.programSteps) > first);
    assert.equal(await page.$eval('#pause', button => button.textContent), 'Pause');
    await page.keyboard.press('F3');
    await waitFor('paused', () => page.evaluate(() => Module.paused));
    const paused = await stepsHeld(page, 'while paused');
    await page.keyboard.press('F3');
    await waitFor('steps after F3', async () => await page.evaluate(() => Module.programSteps) > paused);
    // F3 never reached the program: its link holds no command.
    assert.equal(await page.evaluate(() => Module.link), '#clock=12:00:00.00');
    await done(page);
  });

  it('takes a gamepad\'s buttons as the program\'s keys, and says so', async () => {
    const page = await open('/#clock=12:00:00.00', phone, page => page.evaluateOnNewDocument(() => {
      const pad = {index: 0, id: 'test pad', mapping: 'standard', connected: true,
                   buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
      let connected = false;
      navigator.getGamepads = () => [connected ? pad : null, null, null, null];
      // Down for two animation frames and up again, as a thumb presses it.
      window.pressButton = index => new Promise(done => {
        connected = true;
        pad.buttons[index].pressed = true;
        requestAnimationFrame(() => requestAnimationFrame(() => {
          pad.buttons[index].pressed = false;
          requestAnimationFrame(() => requestAnimationFrame(done));
        }));
      });
      window.connectPad = () => {
        connected = true;
        window.dispatchEvent(new Event('gamepadconnected'));
      };
    }));
    const shown = id => page.$eval(`#keys .${id}`, span => getComputedStyle(span).display !== 'none');
    assert.equal(await shown('gamepad-only'), false);
    await page.evaluate(() => window.connectPad());
    await waitFor('the gamepad\'s line', () => shown('gamepad-only'));
    const press = index => page.evaluate(index => window.pressButton(index), index);
    await press(3);  // Y: Tab
    await press(1);  // B: nothing outside the prompt
    await press(2);  // X: Space
    await waitFor('the prompt', () => page.evaluate(() => Module.waiting));
    for (const digit of '2041') await page.keyboard.sendCharacter(digit);
    await press(1);  // B: Backspace
    await press(0);  // A: Enter
    await waitFor('the detail', () => page.evaluate(() => Module.link.endsWith('detail=204')));
    await press(0);  // A: a new pattern
    await waitFor('the new pattern', () => page.evaluate(() => /patterns=1$/.test(Module.link)));
    const taken = await picture(page, () => page.tap('#picture'));
    assert.equal(taken.link, '#clock=12:00:00.00&mode=1&detail=204&patterns=1');
    const expected = capturedPng('12:00:00.00', `key Tab\nkey Space\ntext 2041\nkey Backspace\nkey Enter\nkey Enter\nframes ${taken.framesSinceLink}\n`);
    assert.ok(taken.bytes.equals(expected), `the picture after ${taken.framesSinceLink} frames differs from whirl-capture's`);
    await done(page);
  });

  it('keeps the screen awake while it animates in full screen, and lets go when paused or out of it', async () => {
    const page = await open('/', desktop, page => page.evaluateOnNewDocument(() => {
      window.wakeLocks = [];
      Object.defineProperty(navigator, 'wakeLock', {value: {
        request: type => {
          const lock = new EventTarget();
          lock.type = type;
          lock.released = false;
          lock.release = () => {
            lock.released = true;
            lock.dispatchEvent(new Event('release'));
            return Promise.resolve();
          };
          window.wakeLocks.push(lock);
          return Promise.resolve(lock);
        },
      }});
    }));
    const locks = () => page.evaluate(() => window.wakeLocks.map(lock => lock.released ? 'released' : 'held'));
    assert.deepEqual(await locks(), [], 'no lock outside full screen');
    await page.keyboard.down('Alt');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Alt');
    await waitFor('full screen', () => page.evaluate(() => !!document.fullscreenElement));
    await waitFor('a lock', async () => (await locks()).join() === 'held');
    await page.keyboard.press('F3');
    await waitFor('the lock let go at the pause', async () => (await locks()).join() === 'released');
    await page.keyboard.press('F3');
    await waitFor('a lock again at Play', async () => (await locks()).join() === 'released,held');
    await page.evaluate(() => document.exitFullscreen());
    await waitFor('the lock let go out of full screen', async () => (await locks()).join() === 'released,released');
    await done(page);
  });

  it('offers the picture, the clip and the link to the share sheet where the device has one', async () => {
    const page = await open('/#clock=12:00:00.05&patterns=2', phone, page => page.evaluateOnNewDocument(() => {
      window.shared = [];
      navigator.canShare = data => Boolean(data && data.files);
      navigator.share = async data => {
        if (data.url) window.shared.push({url: data.url});
        for (const file of data.files || []) {
          const bytes = new Uint8Array(await file.arrayBuffer());
          let text = '';
          for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
          window.shared.push({name: file.name, type: file.type, bytes: btoa(text)});
        }
      };
    }));
    const shared = count => waitFor(`${count} shared`, () => page.evaluate(count =>
      window.shared.length >= count && window.shared, count));
    await page.tap('#picture');
    const [picture] = await shared(1);
    const frames = await page.evaluate(() => Module.lastPicture.framesSinceLink);
    assert.deepEqual([picture.name, picture.type], [`whirl-frame-${frames}.png`, 'image/png']);
    assert.ok(Buffer.from(picture.bytes, 'base64').equals(capturedPng('12:00:00.05', `key Enter\nkey Enter\nframes ${frames}\n`)),
              'the shared picture is whirl-capture\'s');
    await page.tap('#clip');
    await new Promise(wake => setTimeout(wake, 1200));
    await page.tap('#clip');
    const [, clip] = await shared(2);
    assert.deepEqual([clip.name, clip.type], ['whirl.webm', 'video/webm']);
    await page.tap('#link');
    const [, , link] = await shared(3);
    assert.equal(link.url, `${server.origin}/#clock=12:00:00.05&patterns=2`);
    assert.equal(existsSync(join(downloads, picture.name)), false, 'nothing downloaded as well');
    await done(page);
  });

  it('opens a link as whirl-capture runs its keys, and Link gives one that reopens the same pattern', async () => {
    // The start's detail again is kept too: its prompt cleared the start-up lines.
    const detailAgain = '#clock=04:36:30.86&detail=150';
    const again150 = await open('/' + detailAgain);
    const kept = await picture(again150, () => again150.keyboard.press('F2'));
    assert.equal(kept.link, detailAgain);
    const replayed = scriptOfLink(detailAgain);
    assert.ok(kept.bytes.equals(capturedPng(replayed.clock, replayed.script + `frames ${kept.framesSinceLink}\n`)));
    await done(again150);

    const fragment = '#clock=12:00:00.05&patterns=3&detail=300&mode=1';
    const page = await open('/' + fragment);
    const first = await picture(page, () => page.keyboard.press('F2'));
    const {clock, script} = scriptOfLink(fragment);
    assert.equal(first.link, fragment);
    assert.ok(first.bytes.equals(capturedPng(clock, script + `frames ${first.framesSinceLink}\n`)));

    for (const key of ['Tab', 'Enter', 'Tab', 'Enter']) {
      await page.keyboard.press(key);
      await new Promise(wake => setTimeout(wake, 150));
    }
    await page.click('#link');
    const link = await waitFor('the link', () => page.evaluate(() => Module.lastLink));
    assert.equal(new URL(link).hash, '#clock=12:00:00.05&patterns=3&detail=300&mode=2&patterns=1&mode=1&patterns=1');
    await waitFor('the link shown', async () => (await page.$eval('#note', note => note.textContent)).endsWith(link));
    const here = await picture(page, () => page.click('#picture'));
    const again = await open(new URL(link).pathname + new URL(link).hash);
    const there = await picture(again, () => again.keyboard.press('F2'));
    const replay = scriptOfLink(new URL(link).hash);
    assert.ok(here.bytes.equals(capturedPng(replay.clock, replay.script + `frames ${here.framesSinceLink}\n`)));
    assert.ok(there.bytes.equals(capturedPng(replay.clock, replay.script + `frames ${there.framesSinceLink}\n`)));
    await done(again);
    await done(page);
  });

  it('leaves out a malformed link with a note and runs as without one', async () => {
    for (const [fragment, note] of [['#clock=25:00:00.00', /clock '25:00:00.00'/], ['#speed=3', /'speed' is not known/],
                                    ['#detail=%zz', /not name=value/]]) {
      const page = await open('/' + fragment);
      assert.match(await page.$eval('#note', element => element.textContent), note);
      const picture = await page.evaluate(() => Module.framesCompleted);
      await waitFor('frames', async () => await page.evaluate(() => Module.framesCompleted) > picture);
      await done(page);
    }
  });

  it('records a clip that chromium plays, its last frame the picture held at the prompt', async () => {
    const page = await open('/');
    await page.keyboard.press('Space');
    await new Promise(wake => setTimeout(wake, 300));
    await page.click('#clip');
    await new Promise(wake => setTimeout(wake, 1500));
    await page.click('#clip');
    const file = join(downloads, 'whirl.webm');
    await waitFor('the clip', () => existsSync(file) && readFileSync(file).length > 1000);
    await new Promise(wake => setTimeout(wake, 300));
    // Its header says how long it is, as players and sites need.
    const probe = spawnSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', file],
                            {encoding: 'utf8'});
    assert.equal(probe.status, 0, `ffprobe: ${probe.stderr}`);
    const seconds = Number(probe.stdout.trim());
    assert.ok(seconds >= 1.3 && seconds < 5, `the clip's duration: ${probe.stdout.trim()}`);
    const clip = readFileSync(file).toString('base64');
    rmSync(file);
    const held = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const copy = document.createElement('canvas');
      copy.width = canvas.width;
      copy.height = canvas.height;
      const context = copy.getContext('2d');
      context.drawImage(canvas, 0, 0);
      return {width: copy.width, height: copy.height, data: Array.from(context.getImageData(0, 0, copy.width, copy.height).data)};
    });
    const player = await chromium.browser.newPage();
    try {
      const decoded = await player.evaluate(async clip => {
        const bytes = Uint8Array.from(atob(clip), c => c.charCodeAt(0));
        const video = document.createElement('video');
        video.muted = true;
        video.src = URL.createObjectURL(new Blob([bytes], {type: 'video/webm'}));
        await new Promise((loaded, failed) => {
          video.onloadeddata = loaded;
          video.onerror = () => failed(new Error(`cannot play the clip: ${video.error?.message}`));
        });
        if (!Number.isFinite(video.duration)) throw new Error(`the player finds no duration: ${video.duration}`);
        await video.play();
        await new Promise(wake => setTimeout(wake, 500));
        video.pause();
        const canvas = document.createElement('canvas');
        canvas.width = video.videoWidth;
        canvas.height = video.videoHeight;
        const context = canvas.getContext('2d');
        context.drawImage(video, 0, 0);
        return {width: canvas.width, height: canvas.height,
                data: Array.from(context.getImageData(0, 0, canvas.width, canvas.height).data)};
      }, clip);
      // The canvas as the page fits it: at 1024 x 768 the picture fills 928 x 696 of it.
      assert.deepEqual([held.width, held.height], [928, 696]);
      assert.deepEqual([decoded.width, decoded.height], [held.width, held.height]);
      // A lossy code: close, not equal.
      let difference = 0;
      for (let i = 0; i < held.data.length; i += 4)
        for (let c = 0; c < 3; ++c) difference += Math.abs(held.data[i + c] - decoded.data[i + c]);
      const mean = difference / (held.data.length / 4 * 3);
      assert.ok(mean < 6, `the decoded frame differs by ${mean.toFixed(2)} on average`);
    } finally {
      await player.close();
    }
    await done(page);
  });

  it('runs no program step while hidden, and goes on when shown again', async () => {
    const page = await open('/');
    const steps = () => page.evaluate(() => Module.programSteps);
    const other = await chromium.browser.newPage();
    await other.bringToFront();
    await waitFor('the hidden page', () => page.evaluate(() => document.visibilityState === 'hidden'));
    await new Promise(wake => setTimeout(wake, 1200));  // a sleep in progress when hidden may end
    const hidden = await steps();
    await new Promise(wake => setTimeout(wake, 1500));
    assert.equal(await steps(), hidden, 'steps ran while the page was hidden');
    await page.bringToFront();
    await other.close();
    await waitFor('steps again', async () => await steps() > hidden);
    await done(page);
  });

  it('starts where the server does not call whirl.wasm application/wasm', async () => {
    const page = await chromium.browser.newPage();
    const problems = [];
    page.on('pageerror', error => problems.push(error.message));
    await page.setBypassServiceWorker(true);
    await page.setRequestInterception(true);
    page.on('request', async request => {
      if (!request.url().endsWith('/whirl.wasm')) return request.continue();
      const body = Buffer.from(await (await fetch(request.url())).arrayBuffer());
      await request.respond({status: 200, contentType: 'application/octet-stream', body});
    });
    await page.goto(server.origin + '/', {waitUntil: 'load'});
    await page.waitForFunction(() => Module.firstPicture > 0, {timeout: 10000});
    assert.deepEqual(problems, []);
    assert.equal(await page.$eval('#ended', ended => ended.hidden), true);
    await page.close();
  });

  it('opens without the network once loaded, from a cache of this build, and has a valid manifest', async () => {
    const page = await open('/');
    await page.evaluate(() => navigator.serviceWorker.ready);
    await waitFor('the worker in control', () => page.evaluate(() => navigator.serviceWorker.controller !== null));
    const caches = await page.evaluate(() => caches.keys());
    assert.equal(caches.length, 1);
    assert.match(caches[0], /^whirl-[0-9a-f]{16}$/);
    const session = await page.createCDPSession();
    const manifest = await session.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
    assert.match(manifest.url, /manifest\.webmanifest$/);
    const parsed = JSON.parse(manifest.data);
    assert.equal(parsed.name, 'WHIRL');
    assert.equal(parsed.background_color, '#000000');
    for (const icon of parsed.icons) assert.ok(existsSync(join(site, icon.src)), icon.src);
    await page.setOfflineMode(true);
    try {
      await page.reload({waitUntil: 'load'});
      await page.waitForFunction(() => Module.firstPicture > 0, {timeout: 10000});
    } finally {
      await page.setOfflineMode(false);
    }
    await done(page);
  });
});
