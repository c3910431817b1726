// A plugin repository on loopback, as the C++ tests serve it: /fixture/repo.json lists one
// plugin, the given package, served at /packages/{file} with its SHA-256 as the file hash.

import { createHash } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import path from 'node:path';

export async function serveRepository({ packageFile, pluginName, repositoryName = 'Fixture Repository' }) {
  const body = await readFile(packageFile);
  const fileName = path.basename(packageFile);
  let url = '';
  const server = createServer((req, res) => {
    const pathname = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
    if (pathname === `/packages/${fileName}`) {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length }).end(body);
      return;
    }
    if (pathname === '/fixture/repo.json') {
      const document = JSON.stringify({
        name: repositoryName,
        plugins: [
          {
            name: pluginName,
            url: `${url}/packages/${fileName}`,
            version: 1,
            fileHash: createHash('sha256').update(body).digest('hex'),
          },
        ],
      });
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(document);
      return;
    }
    res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  url = `http://127.0.0.1:${server.address().port}`;
  return {
    url,
    feedUrl: `${url}/fixture/repo.json`,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
