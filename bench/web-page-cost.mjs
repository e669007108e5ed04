// What the web page costs in headless chromium: the size of the .wasm, the time from the start of
// the page's load to its first picture, and the processor time that the browser (all of its
// processes) uses while the page animates and while the detail prompt waits. Figures, not a test.
//   node bench/web-page-cost.mjs [SECONDS] [SITE]     10 seconds each, build-web/site
// Needs the site (./build.sh web) and the browser tests' modules (tests/web/node_modules).
import {readFileSync, readdirSync, statSync} from 'node:fs';
import {join} from 'node:path';

import {launchChromium} from '../tests/web/browser.mjs';
import {startServer} from '../programs/web/serve.mjs';

const seconds = Number(process.argv[2] || 10);
const site = process.argv[3] || 'build-web/site';
const loads = 5;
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

async function busy(chromium, what) {
  const pid = chromium.browser.process().pid;
  const start = treeTime(pid), began = Date.now();
  await new Promise(wake => setTimeout(wake, seconds * 1000));
  const share = (treeTime(pid) - start) / ((Date.now() - began) / 1000);
  console.log(`${what}: ${(100 * share).toFixed(1)}% of one core (browser and page, ${seconds} s)`);
}

const wasm = statSync(join(site, 'whirl.wasm')).size;
console.log(`whirl.wasm: ${wasm} bytes (${(wasm / 1024).toFixed(0)} KiB)`);

const server = await startServer(site);
const chromium = await launchChromium();
try {
  const page = await chromium.browser.newPage();
  const firsts = [];
  for (let i = 0; i < loads; ++i) {
    await page.goto(`${server.origin}/?load=${i}`, {waitUntil: 'load'});
    await page.waitForFunction(() => Module.firstPicture > 0, {timeout: 10000});
    firsts.push(await page.evaluate(() => Module.firstPicture));
  }
  firsts.sort((a, b) => a - b);
  console.log(`first picture: ${firsts[loads >> 1].toFixed(0)} ms after the load began ` +
              `(median of ${loads}, ${firsts[0].toFixed(0)}..${firsts[loads - 1].toFixed(0)})`);
  await busy(chromium, 'animating');
  await page.keyboard.press('Space');
  await new Promise(wake => setTimeout(wake, 500));
  await busy(chromium, 'at the detail prompt');
} finally {
  await chromium.close();
  await server.close();
}
