// The site's static server: malformed request targets get 400 and the server goes on serving;
// nothing outside the site is ever read.
import assert from 'node:assert/strict';
import {mkdtempSync, mkdirSync, rmSync, writeFileSync} from 'node:fs';
import {Agent, get} from 'node:http';
import {connect} from 'node:net';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, it} from 'node:test';
import {setFlagsFromString} from 'node:v8';
import {runInNewContext} from 'node:vm';

import {startServer} from '../../programs/web/serve.mjs';

// The status of one raw request, its target sent exactly as given.
function statusOf(origin, target, method = 'GET') {
  const {hostname, port} = new URL(origin);
  return new Promise((done, fail) => {
    const socket = connect(Number(port), hostname, () =>
      socket.write(`${method} ${target} HTTP/1.1\r\nHost: ${hostname}\r\nConnection: close\r\n\r\n`));
    let reply = '';
    socket.on('data', chunk => reply += chunk.toString('latin1'));
    socket.on('end', () => done(Number(/^HTTP\/1\.1 (\d{3})/.exec(reply)?.[1] ?? 0)));
    socket.on('error', fail);
  });
}

// The heap in use once everything unreachable is collected.
setFlagsFromString('--expose-gc');
const collectGarbage = runInNewContext('gc');
function heapInUse() {
  collectGarbage();
  collectGarbage();
  return process.memoryUsage().heapUsed;
}

// The statuses of many GETs, a few at a time over kept-alive connections.
async function getMany(origin, targets, atOnce = 16) {
  const agent = new Agent({keepAlive: true, maxSockets: atOnce});
  const statuses = [];
  const one = target => new Promise((done, fail) => {
    get(origin + target, {agent}, response => {
      response.resume();
      response.on('end', () => done(response.statusCode));
    }).on('error', fail);
  });
  try {
    for (let i = 0; i < targets.length; i += atOnce)
      statuses.push(...await Promise.all(targets.slice(i, i + atOnce).map(one)));
  } finally {
    agent.destroy();
  }
  return statuses;
}

describe('serve.mjs', () => {
  let folder, server;
  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'whirl-serve-test-'));
    mkdirSync(join(folder, 'site', 'sub'), {recursive: true});
    writeFileSync(join(folder, 'site', 'index.html'), 'page');
    writeFileSync(join(folder, 'site', 'sub', 'a b.txt'), 'spaced');
    writeFileSync(join(folder, 'secret'), 'outside the site');
    server = await startServer(join(folder, 'site'));
  });
  after(async () => {
    await server?.close();
    rmSync(folder, {recursive: true, force: true});
  });

  const cases = [
    ['/', 200],
    ['/index.html?x=%zz#y', 200],
    ['/sub/a%20b.txt', 200],
    ['/%', 400],
    ['/%E0%A4%A', 400],
    ['/%zz', 400],
    ['..%2f', 400],
    ['/..%2fsecret', 400],
    ['%2e%2e', 400],
    ['/%2e%2e/secret', 400],
    ['/sub/../../secret', 400],
    ['/sub%5c..%5c..%5csecret', 400],
    ['/%00', 400],
    ['//etc/passwd', 404],
    ['/missing', 404],
    ['/sub', 404],
  ];
  for (const [target, status] of cases) {
    it(`answers ${status} to ${target} and then still serves the page`, async () => {
      assert.equal(await statusOf(server.origin, target), status);
      assert.equal(await statusOf(server.origin, '/'), 200);
    });
  }

  it('answers 405 to a method other than GET and HEAD', async () => {
    assert.equal(await statusOf(server.origin, '/', 'POST'), 405);
    assert.equal(await statusOf(server.origin, '/', 'HEAD'), 200);
  });

  // A server left running keeps nothing of what it has answered: 20,000 targets of 8 KB
  // (160 MB in all) leave its heap where it was, give or take what the runtime caches.
  it('keeps nothing per request', async () => {
    const target = n => `/index.html?${String(n).padStart(8, '0')}${'x'.repeat(8 * 1024)}`;
    await getMany(server.origin, Array.from({length: 500}, (_, n) => target(n)));
    const before = heapInUse();
    const statuses = await getMany(server.origin, Array.from({length: 20000}, (_, n) => target(n)));
    assert.ok(statuses.every(status => status === 200), 'every request was answered');
    const grown = heapInUse() - before;
    assert.ok(grown < 16 * 1024 * 1024, `the heap grew by ${(grown / 1048576).toFixed(1)} MB`);
  });
});
