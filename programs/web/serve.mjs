// A static file server for the built site, on 127.0.0.1 only.
//   node programs/web/serve.mjs [FOLDER] [PORT]    serves FOLDER (default build-web/site), port 8000 by default
// The browser tests import startServer, which takes a free port. It keeps nothing of a request
// once answered, so that it can serve for as long as it runs.
import {createServer} from 'node:http';
import {readFile} from 'node:fs/promises';
import {extname, join, resolve, sep} from 'node:path';
import {pathToFileURL} from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
};

// What a page's meta tag cannot say: no other site may frame the page.
const headers = {'Content-Security-Policy': 'frame-ancestors \'none\'', 'X-Content-Type-Options': 'nosniff'};

// The file that a request target names inside root, or null when the target is malformed: not a
// path from the root, a bad percent escape, or a segment that would leave its folder.
export function fileOf(root, target) {
  if (!target.startsWith('/')) return null;
  const path = target.split(/[?#]/, 1)[0];
  const segments = [];
  for (const raw of path.split('/')) {
    let segment;
    try {
      segment = decodeURIComponent(raw);
    } catch {
      return null;  // "%", "%zz", or a cut UTF-8 sequence
    }
    if (segment === '.' || segment === '..' || /[/\\\0]/.test(segment)) return null;
    if (segment !== '') segments.push(segment);
  }
  if (path.endsWith('/')) segments.push('index.html');
  const file = join(root, ...segments);
  return file.startsWith(root + sep) ? file : null;
}

export function startServer(folder, port = 0) {
  const root = resolve(folder);
  const server = createServer(async (request, response) => {
    const answer = (status, type, body) => {
      response.writeHead(status, {...headers, 'Content-Type': type});
      response.end(request.method === 'HEAD' ? undefined : body);
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.setHeader('Allow', 'GET, HEAD');
      answer(405, 'text/plain', 'only GET and HEAD\n');
      return;
    }
    const file = fileOf(root, request.url);
    if (!file) {
      answer(400, 'text/plain', 'bad request target\n');
      return;
    }
    let body;
    try {
      body = await readFile(file);
    } catch {
      answer(404, 'text/plain', 'not found\n');
      return;
    }
    answer(200, types[extname(file)] || 'application/octet-stream', body);
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      const origin = `http://127.0.0.1:${server.address().port}`;
      done({origin, close: () => new Promise(closed => server.close(closed))});
    });
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const folder = process.argv[2] || 'build-web/site';
  const {origin} = await startServer(folder, Number(process.argv[3] || 8000));
  console.log(`Serving ${folder} at ${origin}/ (Ctrl+C stops)`);
}
