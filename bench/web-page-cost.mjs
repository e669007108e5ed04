// What the web page costs in headless chromium: the size of the .wasm, the time from the start of
// the page's load to its first picture, and the processor time that the browser (all of its
// processes, and of that the page's own script) uses while the page animates and while the
// detail prompt waits; beside it, in the same run, a bare page that paints a whole 640 x 480
// canvas every animation frame, with the ratios to it (the goals: at most 1.15 while animating,
// at most 1.2 for the first picture). Figures, not a test.
//   node bench/web-page-cost.mjs [SECONDS] [SITE]     10 seconds each, build-web/site
//   WHIRL_LOADS: how many loads of each page time the first picture in a round (11)
//   WHIRL_ROUNDS: how many rounds of such loads (5): the first-picture ratio is their median, as
//   a round's own ratio swings by a tenth or more with the bare page's first frame
// Needs the site (./build.sh web) and the browser tests' modules (tests/web/node_modules).
import {mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

import {launchChromium} from '../tests/web/browser.mjs';
import {startServer} from '../programs/web/serve.mjs';

const seconds = Number(process.argv[2] || 10);
const site = process.argv[3] || 'build-web/site';
const loads = Number(process.env.WHIRL_LOADS || 11);
const rounds = Number(process.env.WHIRL_ROUNDS || 5);
const ticksPerSecond = 100;  // USER_HZ on Linux

// The processor time of a process and all of its descendants, in seconds, from /proc.
function treeTime(root) {
  const children = new Map();
  const times = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      times.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / ticksPerSecond);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  const waiting = [root];
  while (waiting.length) {
    const pid = waiting.pop();
    total += times.get(pid) || 0;
    waiting.push(...(children.get(pid) || []));
  }
  return total;
}

// The processor time of the whole browser, and of the page's own script (the program and its
// painting) as the browser's metrics count it.
async function busy(chromium, page, what) {
  const pid = chromium.browser.process().pid;
  const script = async () => (await page.metrics()).ScriptDuration;
  const start = treeTime(pid), startScript = await script(), began = Date.now();
  await new Promise(wake => setTimeout(wake, seconds * 1000));
  const elapsed = (Date.now() - began) / 1000;
  const share = (treeTime(pid) - start) / elapsed;
  const scriptShare = (await script() - startScript) / elapsed;
  console.log(`${what}: ${(100 * share).toFixed(1)}% of one core (browser and page, ${seconds} s), ` +
              `of which the page's script ${(100 * scriptShare).toFixed(1)}%`);
  return share;
}

// The bare page: every animation frame a whole new 640 x 480 picture, put on the canvas.
const barePage = `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>bare canvas</title>
<style>html, body { margin: 0; height: 100%; background: #000; } canvas { display: block; }</style></head>
<body><canvas id="screen" width="640" height="480"></canvas><script>
  var canvas = document.getElementById('screen'), context = canvas.getContext('2d', {alpha: false});
  var image = context.createImageData(640, 480), words = new Uint32Array(image.data.buffer), frame = 0;
  function paint() {
    ++frame;
    for (var i = 0; i < words.length; ++i) words[i] = 0xFF000000 | ((i + frame) & 0xFF) * 0x10101;
    context.putImageData(image, 0, 0);
    if (!window.firstPaint) window.firstPaint = performance.now();
    requestAnimationFrame(paint);
  }
  requestAnimationFrame(paint);
</script></body></html>
`;

// The first picture of the bare page and of the page, loaded in turn a few times each (so that a
// change of the machine's load falls on both alike): medians, in milliseconds after the load began.
async function firstPictures(page, bareUrl, url) {
  const bare = [], ours = [];
  for (let i = 0; i < loads; ++i) {
    for (const [into, address, when] of [[bare, bareUrl, () => window.firstPaint || 0],
                                         [ours, url, () => Module.firstPicture || 0]]) {
      await page.goto(`${address}?load=${i}`, {waitUntil: 'load'});
      await page.waitForFunction(when, {timeout: 10000, polling: 50});
      into.push(await page.evaluate(when));
    }
  }
  return {bare: summary(bare), first: summary(ours)};
}

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  return {median: sorted[sorted.length >> 1], low: sorted[0], high: sorted[sorted.length - 1]};
}

const wasm = statSync(join(site, 'whirl.wasm')).size;
console.log(`whirl.wasm: ${wasm} bytes (${(wasm / 1024).toFixed(0)} KiB)`);

const bareFolder = mkdtempSync(join(tmpdir(), 'whirl-bare-page-'));
writeFileSync(join(bareFolder, 'index.html'), barePage);
const server = await startServer(site);
const bareServer = await startServer(bareFolder);
const chromium = await launchChromium();
try {
  const page = await chromium.browser.newPage();
  // Each load from the network, as a first visit: not from the page's own cache.
  await page.setBypassServiceWorker(true);
  const ratios = [];
  for (let round = 0; round < rounds; ++round) {
    const {bare, first} = await firstPictures(page, `${bareServer.origin}/`, `${server.origin}/`);
    ratios.push(first.median / bare.median);
    console.log(`round ${round + 1}: bare canvas page's first paint ${bare.median.toFixed(1)} ms, ` +
                `first picture ${first.median.toFixed(1)} ms (medians of ${loads}), ` +
                `${ratios[round].toFixed(2)} x`);
  }
  await page.goto(`${bareServer.origin}/`, {waitUntil: 'load'});
  const bareBusy = await busy(chromium, page, 'bare canvas page, animating');
  await page.goto(`${server.origin}/`, {waitUntil: 'load'});
  await page.waitForFunction(() => Module.firstPicture || 0, {timeout: 10000, polling: 50});
  const pageBusy = await busy(chromium, page, 'animating');
  await page.keyboard.press('Space');
  await new Promise(wake => setTimeout(wake, 500));
  await busy(chromium, page, 'at the detail prompt');
  const spread = summary(ratios);
  console.log(`the page against the bare page: ${(pageBusy / bareBusy).toFixed(2)} x while animating (goal 1.15), ` +
              `${spread.median.toFixed(2)} x to the first picture (goal 1.2; median of ${rounds} rounds, ` +
              `${spread.low.toFixed(2)}..${spread.high.toFixed(2)})`);
} finally {
  await chromium.close();
  await server.close();
  await bareServer.close();
  rmSync(bareFolder, {recursive: true, force: true});
}
