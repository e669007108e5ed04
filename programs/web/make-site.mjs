// Finishes the site at build time:
//  - index.html gets its Content-Security-Policy: only the page's own files, its inline script
//    and style by their hashes, WebAssembly compiled from its own files, nothing from elsewhere.
//  - sw.js gets the cache version, a hash of every other file of the site, and their list, so
//    that a new build replaces the cache of the old.
//  - Given the address where the site is served, the link preview's og:image and og:url are
//    absolute, as link-preview crawlers want them; without it og:image stays relative.
//   node make-site.mjs SOURCE SITE [URL]     SOURCE holds index.html and sw.js; SITE the other files;
//                                            URL the site's address, e.g. https://example.org/whirl/
import {createHash} from 'node:crypto';
import {readFileSync, readdirSync, statSync, writeFileSync} from 'node:fs';
import {join, relative} from 'node:path';

const [source, site, address = ''] = process.argv.slice(2);
if (!source || !site) {
  console.error('usage: node make-site.mjs SOURCE SITE [URL]');
  process.exit(2);
}

// The site's address as a folder: http or https, ending in a slash.
function siteAddress(text) {
  let url;
  try {
    url = new URL(text);
  } catch {
    url = null;
  }
  if (!url || (url.protocol !== 'https:' && url.protocol !== 'http:') || url.search || url.hash) {
    console.error(`make-site.mjs: the site's address '${text}' is not an http or https URL without ? or #`);
    process.exit(2);
  }
  if (!url.pathname.endsWith('/')) url.pathname += '/';
  return url.href;
}

const attribute = text => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

// og:image absolute, and og:url beside it, where the site's address is known.
function withAddress(html, url) {
  const image = '<meta property="og:image" content="preview.png">';
  if (!html.includes(image)) throw new Error(`index.html has no ${image} to make absolute`);
  return html.replace(image, `<meta property="og:url" content="${attribute(url)}">\n` +
                                 `<meta property="og:image" content="${attribute(new URL('preview.png', url).href)}">`);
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

let page = readFileSync(join(source, 'index.html'), 'utf8');
if (address) page = withAddress(page, siteAddress(address));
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
