// Finishes the site at build time:
//  - index.html gets its Content-Security-Policy: only the page's own files, its inline script
//    and style by their hashes, WebAssembly compiled from its own files, nothing from elsewhere.
//  - sw.js gets the cache version, a hash of every other file of the site, and their list, so
//    that a new build replaces the cache of the old.
//   node make-site.mjs SOURCE SITE      SOURCE holds index.html and sw.js; SITE the other files
import {createHash} from 'node:crypto';
import {readFileSync, readdirSync, statSync, writeFileSync} from 'node:fs';
import {join, relative} from 'node:path';

const [source, site] = process.argv.slice(2);
if (!source || !site) {
  console.error('usage: node make-site.mjs SOURCE SITE');
  process.exit(2);
}

const sha256 = text => `'sha256-${createHash('sha256').update(text).digest('base64')}'`;

function inlineHashes(html, tag) {
  const hashes = [];
  for (const match of html.matchAll(new RegExp(`<${tag}>([\\s\\S]*?)</${tag}>`, 'g'))) hashes.push(sha256(match[1]));
  return hashes;
}

// frame-ancestors has no effect in a meta tag (the server sends it as a header).
function policyOf(html) {
  return [
    'default-src \'none\'',
    ['script-src \'self\' \'wasm-unsafe-eval\'', ...inlineHashes(html, 'script')].join(' '),
    ['style-src', ...inlineHashes(html, 'style')].join(' '),
    'img-src \'self\'',
    'connect-src \'self\'',
    'manifest-src \'self\'',
    'worker-src \'self\'',
    'base-uri \'none\'',
    'form-action \'none\'',
  ].join('; ');
}

function filesOf(folder) {
  const found = [];
  for (const name of readdirSync(folder).sort()) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) found.push(...filesOf(path));
    else found.push(path);
  }
  return found;
}

const page = readFileSync(join(source, 'index.html'), 'utf8');
const marker = '<meta name="policy">';
if (!page.includes(marker)) throw new Error(`index.html has no ${marker} to replace`);
const finished = page.replace(marker, `<meta http-equiv="Content-Security-Policy" content="${policyOf(page)}">`);
writeFileSync(join(site, 'index.html'), finished);

const cached = filesOf(site).map(path => relative(site, path)).filter(name => name !== 'sw.js');
const version = createHash('sha256');
for (const name of cached) version.update(name).update('\0').update(readFileSync(join(site, name))).update('\0');
const worker = readFileSync(join(source, 'sw.js'), 'utf8')
  .replace('@VERSION@', version.digest('hex').slice(0, 16))
  .replace('[/* @FILES@ */]', JSON.stringify(['./', ...cached.filter(name => name !== 'index.html')]));
writeFileSync(join(site, 'sw.js'), worker);
