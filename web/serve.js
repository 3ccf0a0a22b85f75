// Serves build-web/ on the loopback interface only, with the content types a
// browser needs for WebAssembly. No dependencies beyond Node itself.
//   node web/serve.js --root DIR [--port 8080] [--quiet]
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const args = process.argv.slice(2);
function option(name, fallback) {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
}
const root = path.resolve(option('--root', 'build-web'));
const port = Number(option('--port', '8080'));
const quiet = args.includes('--quiet');
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error(`serve.js: bad port ${option('--port')}`);
  process.exit(2);
}
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png',
};

const server = http.createServer((request, response) => {
  const url = new URL(request.url, 'http://localhost');
  let name = decodeURIComponent(url.pathname);
  if (name.endsWith('/')) name += 'index.html';
  const file = path.join(root, path.normalize(name));
  if (!file.startsWith(root + path.sep)) {
    response.writeHead(403).end();
    return;
  }
  fs.stat(file, (error, info) => {
    if (error || !info.isFile()) {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end(`not found: ${name}\n`);
      return;
    }
    response.writeHead(200, {
      'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Content-Length': info.size,
      'Cache-Control': 'no-cache',
    });
    fs.createReadStream(file).pipe(response);
  });
});
server.on('error', (error) => {
  console.error(`serve.js: cannot serve on 127.0.0.1:${port}: ${error.message}`);
  process.exit(1);
});
server.listen(port, '127.0.0.1', () => {
  const actual = server.address().port;
  if (!quiet) console.log(`Serving ${root} at http://127.0.0.1:${actual}/`);
  // Tests read the port from this line when they ask for port 0.
  if (quiet) console.log(`port ${actual}`);
});
