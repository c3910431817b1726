// The sample web site that the sample packages read (engine/samples/site), served on loopback
// the same way the C++ tests serve it: every file under its own path, each page also without
// ".html" (index.html as "/"); the query string is ignored.

import { createServer } from 'node:http';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';

const TYPES = { '.html': 'text/html; charset=utf-8', '.json': 'application/json' };

async function collect(root, dir = root, routes = new Map()) {
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) {
      await collect(root, full, routes);
      continue;
    }
    if (!entry.isFile()) continue;
    const rel = '/' + path.relative(root, full).split(path.sep).join('/');
    const ext = path.extname(full);
    const file = { body: await readFile(full), type: TYPES[ext] ?? 'application/octet-stream' };
    routes.set(rel, file);
    if (ext === '.html') routes.set(rel === '/index.html' ? '/' : rel.slice(0, -'.html'.length), file);
  }
  return routes;
}

/**
 * Serves `siteRoot` on 127.0.0.1 at a port of the system's choosing; resolves with {url, close}.
 * `extra(pathname, req, res)`, when given, is asked first and answers the request itself when it
 * returns true (media streams that the site's pages link to, for instance).
 */
export async function serveSampleSite(siteRoot, { extra } = {}) {
  const routes = await collect(siteRoot);
  const server = createServer(async (req, res) => {
    const pathname = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
    if (extra && (await extra(pathname, req, res))) return;
    const file = routes.get(pathname);
    if (!file) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      return;
    }
    res.writeHead(200, { 'Content-Type': file.type, 'Content-Length': file.body.length }).end(file.body);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
