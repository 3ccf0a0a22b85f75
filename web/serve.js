// Serves the browser build's page (build-web/) on the loopback interface only,
// with the content types a browser needs for WebAssembly. No dependencies
// beyond Node itself.
//   node web/serve.js --root DIR [--port 8080] [--quiet]
// Only the page's own files are handed out, to GET and HEAD, and only to a
// request whose Host names this server: any other file in DIR, a symlink that
// leaves DIR, or a page on another site reaching 127.0.0.1 through a DNS name
// it controls (rebinding) gets a status and nothing else. No request stops it.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

// The page (index.html, page.js, the start screen's still.jpg) and what it
// loads: demo.js, which fetches demo.wasm and the preloaded run folder
// demo.data. web.sh copies exactly these into build-web/ (--files prints them).
const kFiles = new Map([
  ['index.html', 'text/html; charset=utf-8'],
  ['page.js', 'text/javascript; charset=utf-8'],
  ['still.jpg', 'image/jpeg'],
  ['demo.js', 'text/javascript; charset=utf-8'],
  ['demo.wasm', 'application/wasm'],
  ['demo.data', 'application/octet-stream'],
]);

const kUsage = `usage: node web/serve.js [--root DIR] [--port N] [--quiet]
       node web/serve.js --files
Serves the page's files (${[...kFiles.keys()].join(', ')}) from DIR
(build-web) on http://127.0.0.1:N/ (8080; 0 picks a free port).
  --quiet   print only "port N" once listening
  --files   print the names it serves, one a line, and exit
`;

function fail(message, status) {
  console.error(`serve.js: ${message}`);
  process.exit(status);
}

const options = { root: 'build-web', port: '8080', quiet: false };
const args = process.argv.slice(2);
for (let i = 0; i < args.length; i++) {
  const arg = args[i];
  if (arg === '-h' || arg === '--help') {
    process.stdout.write(kUsage);
    process.exit(0);
  } else if (arg === '--files') {
    process.stdout.write([...kFiles.keys()].join('\n') + '\n');
    process.exit(0);
  } else if (arg === '--quiet') {
    options.quiet = true;
  } else if (arg === '--root' || arg === '--port') {
    if (i + 1 >= args.length) fail(`${arg} needs a value`, 2);
    options[arg.slice(2)] = args[++i];
  } else {
    fail(`unknown option ${arg} (see --help)`, 2);
  }
}
const port = /^[0-9]{1,5}$/.test(options.port) ? Number(options.port) : -1;
if (port < 0 || port > 65535) fail(`bad --port ${options.port}`, 2);
let root;
try {
  // Symlinks are judged by where they lead, so the root is compared as the
  // file system names it.
  root = fs.realpathSync(path.resolve(options.root));
  if (!fs.statSync(root).isDirectory()) throw new Error('not a folder');
} catch (error) {
  fail(`cannot serve ${options.root}: ${error.code || error.message}`, 1);
}

function reply(response, status, text, headers = {}) {
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', ...headers });
  response.end(`${text}\n`);
}

// The request's path as a name from kFiles, or a status and why not. The path
// is never joined to the root before it is matched, so no spelling of ".."
// reaches the file system.
function fileOf(target) {
  // Origin form only: an absolute URL would name a host besides Host's.
  if (!target.startsWith('/')) return { status: 400, why: 'bad request target' };
  const cut = target.search(/[?#]/);
  let name;
  try {
    name = decodeURIComponent(cut < 0 ? target : target.slice(0, cut));
  } catch {
    return { status: 400, why: 'bad percent-encoding' };
  }
  if (name.includes('\0')) return { status: 400, why: 'NUL in the path' };
  name = name === '/' ? 'index.html' : name.slice(1);
  return kFiles.has(name) ? { name } : { status: 404, why: 'not found' };
}

function serve(request, response, port) {
  // Browsers send Host as the address typed, with the port unless it is 80.
  const hosts = [`127.0.0.1:${port}`, `localhost:${port}`];
  if (port === 80) hosts.push('127.0.0.1', 'localhost');
  const host = String(request.headers.host || '').toLowerCase();
  // Node keeps the first of several Host headers; a request with two is
  // malformed, and which one a proxy in front would have used is unknown.
  if (request.rawHeaders.filter((name, i) => i % 2 === 0 && name.toLowerCase() === 'host').length > 1) {
    return reply(response, 400, 'more than one Host');
  }
  // 421, not 403: the request is for a site this server is not, which is
  // what a rebinding page's request is; nothing about this server's files
  // is forbidden to the user who typed its address.
  if (!hosts.includes(host)) return reply(response, 421, 'this server answers only to ' + hosts[0]);
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    return reply(response, 405, 'GET or HEAD only', { Allow: 'GET, HEAD' });
  }
  const { name, status, why } = fileOf(request.url);
  if (!name) return reply(response, status, why);
  // A client may leave while the file is looked up; its file is then closed
  // at once rather than held by a stream no one reads.
  let gone = false;
  response.on('close', () => { gone = true; });

  fs.realpath(path.join(root, name), (error, real) => {
    if (error) return reply(response, error.code === 'EACCES' ? 403 : 404, `cannot open ${name}`);
    const inside = path.relative(root, real);
    if (inside === '' || inside === '..' || inside.startsWith('..' + path.sep) || path.isAbsolute(inside)) {
      return reply(response, 403, `${name} leads out of the served folder`);
    }
    // Non-blocking so that a FIFO does not hold a thread of Node's pool until
    // a writer comes; no-follow so that a symlink put there since realpath is
    // not followed. The opened descriptor is what fstat judges and what is
    // read, so no swap between the check and the read can change the file.
    const flags = fs.constants.O_RDONLY | fs.constants.O_NONBLOCK | fs.constants.O_NOFOLLOW;
    fs.open(real, flags, (openError, fd) => {
      if (openError) {
        const code = openError.code === 'EACCES' || openError.code === 'EPERM' ? 403 : 404;
        return reply(response, code, `cannot open ${name}`);
      }
      fs.fstat(fd, (statError, info) => {
        if (gone) return fs.close(fd, () => {});
        if (statError || !info.isFile()) {
          fs.close(fd, () => {});
          return reply(response, 404, `${name} is not a file`);
        }
        response.writeHead(200, {
          'Content-Type': kFiles.get(name),
          'Content-Length': info.size,
          'Cache-Control': 'no-cache',
        });
        if (request.method === 'HEAD' || info.size === 0) {
          fs.close(fd, () => {});
          return response.end();
        }
        const reader = fs.createReadStream(null, { fd, start: 0, end: info.size - 1 });
        // A read error or a file cut short while it is sent ends the
        // connection: the client sees fewer bytes than Content-Length
        // promised, instead of waiting for the rest or reading the next
        // response on a kept-alive connection as the rest of this file.
        reader.pipe(response, { end: false });
        reader.on('end', () => (reader.bytesRead === info.size ? response.end() : response.destroy()));
        reader.on('error', () => response.destroy());
        // A client that leaves early: close the file.
        response.on('close', () => reader.destroy());
      });
    });
  });
}

const server = http.createServer((request, response) => serve(request, response, server.address().port));
// Node answers CONNECT only through this event and otherwise drops the
// connection without a status.
server.on('connect', (request, socket) => {
  socket.on('error', () => {});
  socket.end('HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
});
server.on('error', (error) => fail(`cannot serve on 127.0.0.1:${port}: ${error.message}`, 1));
server.listen(port, '127.0.0.1', () => {
  const actual = server.address().port;
  if (!options.quiet) console.log(`Serving ${root} at http://127.0.0.1:${actual}/`);
  // Tests read the port from this line when they ask for port 0.
  if (options.quiet) console.log(`port ${actual}`);
});
