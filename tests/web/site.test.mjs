// The site's finishing step: the link preview's addresses made absolute from the site's address,
// and an address that is not a site's refused with a message, the page left unwritten.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {describe, it} from 'node:test';

const source = join(dirname(fileURLToPath(import.meta.url)), '../../programs/web');

function finish(...address) {
  const site = mkdtempSync(join(tmpdir(), 'whirl-site-test-'));
  try {
    writeFileSync(join(site, 'whirl.js'), '');
    const run = spawnSync(process.execPath, [join(source, 'make-site.mjs'), source, site, ...address], {encoding: 'utf8'});
    const page = existsSync(join(site, 'index.html')) ? readFileSync(join(site, 'index.html'), 'utf8') : null;
    return {status: run.status, stderr: run.stderr, page};
  } finally {
    rmSync(site, {recursive: true, force: true});
  }
}

const meta = (page, property) => new RegExp(`<meta property="${property}" content="([^"]*)">`).exec(page)?.[1];

describe('make-site.mjs', () => {
  it('makes og:image absolute and adds og:url where the site\'s address is given', () => {
    for (const [address, url] of [['', undefined], ['https://example.org/toys/whirl', 'https://example.org/toys/whirl/'],
                                  ['http://127.0.0.1:8000/', 'http://127.0.0.1:8000/']]) {
      const {status, page} = finish(...(address ? [address] : []));
      assert.equal(status, 0);
      assert.equal(meta(page, 'og:url'), url, address);
      assert.equal(meta(page, 'og:image'), url ? `${url}preview.png` : 'preview.png', address);
      assert.match(page, /<meta http-equiv="Content-Security-Policy"/);
    }
  });

  it('refuses an address that is not an http or https folder', () => {
    for (const address of ['example.org/whirl/', 'ftp://example.org/', 'https://example.org/?a=1', 'javascript:1']) {
      const {status, stderr, page} = finish(address);
      assert.equal(status, 2, address);
      assert.match(stderr, /is not an http or https URL/, address);
      assert.equal(page, null, address);
    }
  });
});
