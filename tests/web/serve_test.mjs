// web/serve.js against hostile requests: a table of raw requests (bad
// percent-encodings, NUL, traversal spellings, backslashes, long paths, odd
// methods, foreign Host headers) over a fixture folder holding what a served
// folder should never hand out (a symlink out of it, an unreadable file, a
// folder, a FIFO, a socket, a symlink loop, files that are not the page's).
// Each request must get its status line, and after each one the server must
// still serve the page. Also: a file cut short while it is sent, the
// command lines of serve.js and web.sh, and a quiet log.
// Needs neither Emscripten nor the web build.
//   node tests/web/serve_test.mjs
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
let passed = 0;
let failed = 0;
function check(ok, what, detail = '') {
  if (ok) passed++;
  else failed++;
  console.log(`${ok ? 'ok  ' : 'FAIL'}  ${what}${detail ? ': ' + detail : ''}`);
}

// --- the fixture ---
// tmp/site is served; tmp/outside is what a symlink out of it reaches.
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tzm-serve-'));
fs.chmodSync(tmp, 0o755);
const site = path.join(tmp, 'site');
const outside = path.join(tmp, 'outside');
fs.mkdirSync(path.join(site, 'lib'), { recursive: true });
fs.mkdirSync(path.join(site, 'cmake'));
fs.mkdirSync(outside);
const kPage = '<!doctype html><title>page</title>\n';
fs.writeFileSync(path.join(site, 'index.html'), kPage);
fs.writeFileSync(path.join(site, 'lib', 'page-source.js'), 'inside\n');
fs.writeFileSync(path.join(site, 'secret.txt'), 'not the page\n');
fs.writeFileSync(path.join(site, 'cmake', 'CMakeCache.txt'), 'CMAKE_HOME_DIRECTORY\n');
fs.writeFileSync(path.join(outside, 'secret.js'), 'outside\n');

// Root reads any file whatever its mode, so as root the server runs as
// nobody, from a copy it can read wherever the repository is; an unreadable
// file is then unreadable to it as it is to any user.
const asRoot = process.getuid() === 0;
let serveJs = path.join(repo, 'web', 'serve.js');
if (asRoot) {
  fs.copyFileSync(serveJs, path.join(tmp, 'serve.js'));
  serveJs = path.join(tmp, 'serve.js');
}

// Puts `kind` at the page file `name`, replacing what was there.
const sockets = [];
async function place(name, kind) {
  const file = path.join(site, name);
  fs.rmSync(file, { recursive: true, force: true });
  switch (kind) {
    case 'file': fs.writeFileSync(file, `${name}\n`); break;
    case 'empty': fs.writeFileSync(file, ''); break;
    case 'unreadable': fs.writeFileSync(file, 'private\n', { mode: 0o000 }); fs.chmodSync(file, 0o000); break;
    case 'symlink out': fs.symlinkSync('../outside/secret.js', file); break;
    case 'symlink out, absolute': fs.symlinkSync('/etc/passwd', file); break;
    case 'symlink out, dangling': fs.symlinkSync('../outside/none', file); break;
    case 'symlink to the folder': fs.symlinkSync('.', file); break;
    case 'symlink to the parent': fs.symlinkSync('..', file); break;
    case 'symlink inside': fs.symlinkSync('lib/page-source.js', file); break;
    case 'symlink loop': fs.symlinkSync(name, file); break;
    case 'folder': fs.mkdirSync(file); break;
    case 'fifo': {
      const made = spawnSync('mkfifo', [file]);
      if (made.status !== 0) throw new Error(`mkfifo ${file} failed`);
      break;
    }
    case 'socket': {
      const listener = net.createServer();
      await new Promise((resolve) => listener.listen(file, resolve));
      sockets.push(listener);
      break;
    }
    default: throw new Error(`no fixture kind ${kind}`);
  }
}

// --- the server ---
function startServer(extra = []) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [serveJs, '--root', site, '--port', '0', '--quiet', ...extra], {
      stdio: ['ignore', 'pipe', 'pipe'], ...(asRoot ? { uid: 65534, gid: 65534 } : {}),
    });
    const log = { out: '', err: '' };
    child.stdout.on('data', (chunk) => {
      log.out += chunk;
      const match = /port (\d+)/.exec(log.out);
      if (match) resolve({ child, port: Number(match[1]), log });
    });
    child.stderr.on('data', (chunk) => { log.err += chunk; });
    child.on('error', reject);
    child.on('exit', (code, signal) => reject(new Error(`serve.js ended (${code ?? signal}): ${log.err.trim()}`)));
  });
}

// Sends raw bytes and collects the whole answer until the server closes the
// connection. A request that gets no answer at all fails its row after
// kNoAnswerMs instead of stopping the test; no row passes by waiting.
const kNoAnswerMs = 30000;
function raw(port, bytes) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    const timer = setTimeout(() => socket.destroy(new Error('no answer')), kNoAnswerMs);
    socket.on('connect', () => socket.write(bytes));
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', () => {});
    socket.on('close', () => {
      clearTimeout(timer);
      const all = Buffer.concat(chunks);
      const split = all.indexOf('\r\n\r\n');
      const head = (split < 0 ? all : all.subarray(0, split)).toString('latin1');
      const status = /^HTTP\/1\.[01] (\d{3}) /.exec(head);
      resolve({ status: status ? Number(status[1]) : 0, head, body: split < 0 ? Buffer.alloc(0) : all.subarray(split + 4) });
    });
  });
}
const get = (port, target, { method = 'GET', host = `127.0.0.1:${port}`, version = '1.1', extra = '' } = {}) =>
  raw(port, `${method} ${target} HTTP/${version}\r\n${host === null ? '' : `Host: ${host}\r\n`}` +
    `${extra}Connection: close\r\n\r\n`);

const { child: server, port, log } = await startServer();
let serverEnded = '';
server.on('exit', (code, signal) => { serverEnded = `serve.js ended (${code ?? signal})`; });

// The good request that must still work after every hostile one.
async function stillServes() {
  const answer = await get(port, '/index.html');
  return answer.status === 200 && answer.body.toString() === kPage;
}

// --- the table ---
// Each row: what, the raw request (or the request target for a plain GET),
// the page file to put in place first, and the statuses allowed. Where Node's
// own parser refuses a request before the server sees it, 400 or 431 is its
// answer, and that is fine as long as one comes.
const long = 'a'.repeat(8000);
const rows = [
  // The page's own files are served; a path names one of them or nothing.
  { what: 'the page', target: '/', status: [200], body: kPage },
  { what: 'a query', target: '/index.html?row=300', status: [200], body: kPage },
  { what: 'a page file', target: '/demo.js', place: ['demo.js', 'file'], status: [200], body: 'demo.js\n' },
  { what: 'an empty page file', target: '/demo.data', place: ['demo.data', 'empty'], status: [200], body: '' },
  { what: 'a file that is not the page\'s', target: '/secret.txt', status: [404] },
  { what: 'the build\'s cache', target: '/cmake/CMakeCache.txt', status: [404] },
  { what: 'a file under the folder', target: '/lib/page-source.js', status: [404] },
  { what: 'another case', target: '/INDEX.HTML', status: [404] },
  { what: 'a slash after a file', target: '/index.html/', status: [404] },
  // Bad encodings and NUL.
  { what: 'a lone %', target: '/%', status: [400] },
  { what: '%ff (not UTF-8)', target: '/%ff', status: [400] },
  { what: 'a cut UTF-8 sequence', target: '/%E0%A4%A', status: [400] },
  { what: 'a NUL before a suffix', target: '/demo.js%00.html', status: [400] },
  { what: 'a NUL at the end', target: '/index.html%00', status: [400] },
  // Traversal, in every spelling.
  { what: 'encoded slashes', target: '/..%2f..%2fetc/passwd', status: [404] },
  { what: 'plain dot-dots', target: '/../../etc/passwd', status: [404] },
  { what: 'encoded dots', target: '/%2e%2e/%2e%2e/etc/passwd', status: [404] },
  { what: 'a double slash', target: '//etc/passwd', status: [404] },
  { what: 'dot-dots to a page name', target: '/lib/../index.html', status: [404] },
  { what: 'backslashes', target: '/..\\..\\etc\\passwd', status: [400, 404] },
  { what: 'encoded backslashes', target: '/..%5c..%5cetc%5cpasswd', status: [404] },
  { what: 'a long path', target: `/${long}`, status: [404] },
  { what: 'a path past the header limit', target: `/${long.repeat(20)}`, status: [400, 414, 431] },
  { what: 'an absolute URL', target: 'http://evil.example/index.html', status: [400] },
  { what: 'an asterisk', target: '*', status: [400] },
  // What the page files may turn out to be.
  { what: 'a symlink out of the folder', target: '/demo.js', place: ['demo.js', 'symlink out'], status: [403] },
  { what: 'an absolute symlink out', target: '/demo.js', place: ['demo.js', 'symlink out, absolute'], status: [403] },
  { what: 'a dangling symlink out', target: '/demo.js', place: ['demo.js', 'symlink out, dangling'], status: [404] },
  { what: 'a symlink to the folder itself', target: '/demo.js', place: ['demo.js', 'symlink to the folder'], status: [403] },
  { what: 'a symlink to the folder above', target: '/demo.js', place: ['demo.js', 'symlink to the parent'], status: [403] },
  { what: 'a symlink inside', target: '/page.js', place: ['page.js', 'symlink inside'], status: [200], body: 'inside\n' },
  { what: 'a symlink loop', target: '/page.js', place: ['page.js', 'symlink loop'], status: [404] },
  { what: 'an unreadable file', target: '/demo.wasm', place: ['demo.wasm', 'unreadable'], status: [403] },
  { what: 'a folder', target: '/demo.wasm', place: ['demo.wasm', 'folder'], status: [404] },
  { what: 'a FIFO', target: '/demo.data', place: ['demo.data', 'fifo'], status: [404] },
  { what: 'a socket', target: '/demo.data', place: ['demo.data', 'socket'], status: [404] },
  // Methods: GET and HEAD only.
  { what: 'HEAD', target: '/index.html', method: 'HEAD', status: [200], body: '' },
  ...['POST', 'PUT', 'DELETE', 'OPTIONS', 'TRACE', 'PATCH'].map((method) =>
    ({ what: method, target: '/index.html', method, status: [405], allow: true })),
  { what: 'CONNECT', request: (p) => `CONNECT 127.0.0.1:${p} HTTP/1.1\r\nHost: 127.0.0.1:${p}\r\n\r\n`, status: [400, 405] },
  { what: 'an unknown method', target: '/index.html', method: 'BREW', status: [400, 405] },
  { what: 'a lower-case method', target: '/index.html', method: 'get', status: [400, 405] },
  { what: 'an upgrade', target: '/index.html', extra: 'Upgrade: websocket\r\nConnection: Upgrade\r\n', status: [200, 400] },
  { what: 'garbage', request: () => 'hello\r\n\r\n', status: [400] },
  // Host: the address and port the server listens on, nothing else.
  { what: 'Host localhost', target: '/index.html', host: (p) => `localhost:${p}`, status: [200], body: kPage },
  { what: 'Host in capitals', target: '/index.html', host: (p) => `LOCALHOST:${p}`, status: [200], body: kPage },
  { what: 'a foreign Host (rebinding)', target: '/index.html', host: () => 'evil.example', status: [421] },
  { what: 'a foreign Host with our port', target: '/index.html', host: (p) => `evil.example:${p}`, status: [421] },
  { what: 'Host without the port', target: '/index.html', host: () => '127.0.0.1', status: [421] },
  { what: 'Host with another port', target: '/index.html', host: (p) => `127.0.0.1:${p === 1 ? 2 : 1}`, status: [421] },
  { what: 'Host with a suffix', target: '/index.html', host: (p) => `127.0.0.1:${p}.evil.example`, status: [421] },
  { what: 'Host as IPv6', target: '/index.html', host: (p) => `[::1]:${p}`, status: [421] },
  { what: 'an empty Host', target: '/index.html', host: () => '', status: [400, 421] },
  { what: 'no Host (HTTP/1.1)', target: '/index.html', host: () => null, status: [400, 421] },
  { what: 'no Host (HTTP/1.0)', target: '/index.html', host: () => null, version: '1.0', status: [421] },
  { what: 'a good Host then a foreign one', target: '/index.html',
    extra: 'Host: evil.example\r\n', status: [400, 421] },
  { what: 'a foreign Host then a good one', request: (p) =>
    `GET /index.html HTTP/1.1\r\nHost: evil.example\r\nHost: 127.0.0.1:${p}\r\nConnection: close\r\n\r\n`, status: [400, 421] },
  { what: 'HTTP/1.0 with a good Host', target: '/index.html', version: '1.0', status: [200], body: kPage },
];

for (const row of rows) {
  if (row.place) await place(...row.place);
  const answer = row.request ? await raw(port, row.request(port))
    : await get(port, row.target, { method: row.method, version: row.version, extra: row.extra,
      host: row.host ? row.host(port) : `127.0.0.1:${port}` });
  let ok = row.status.includes(answer.status);
  let detail = `status ${answer.status || 'none'}`;
  if (ok && row.body !== undefined && answer.body.toString() !== row.body) {
    ok = false;
    detail += `, body ${JSON.stringify(answer.body.toString().slice(0, 60))}`;
  }
  if (ok && row.allow && !/\r\nAllow: GET, HEAD\r?$/im.test(answer.head)) {
    ok = false;
    detail += ', no Allow header';
  }
  check(ok, row.what, detail);
  check(await stillServes(), `  still serves after: ${row.what}`, serverEnded);
}
for (const listener of sockets) listener.close();

// --- a file cut short while it is sent ---
// The client takes the headers, then stops reading while the file is cut to
// nothing; a second request is pipelined behind the first. The server must
// end the connection rather than finish the response short and go on to the
// next request on it, which the client would read as the rest of the file.
{
  const file = path.join(site, 'demo.data');
  fs.rmSync(file, { force: true });
  fs.writeFileSync(file, '');
  fs.truncateSync(file, 256 * 1024 * 1024); // sparse: no disk, far more than the socket buffers hold
  const received = await new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    let cut = false;
    const timer = setTimeout(() => socket.destroy(), kNoAnswerMs);
    socket.on('connect', () => socket.write(
      `GET /demo.data HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n` +
      `GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n\r\n`));
    socket.on('data', (chunk) => {
      chunks.push(chunk);
      if (!cut) {
        cut = true;
        socket.pause();
        fs.truncateSync(file, 0);
        setImmediate(() => socket.resume());
      }
    });
    socket.on('error', () => {});
    socket.on('close', () => { clearTimeout(timer); resolve(Buffer.concat(chunks)); });
  });
  const head = received.subarray(0, received.indexOf('\r\n\r\n')).toString('latin1');
  const statuses = received.toString('latin1').match(/HTTP\/1\.1 \d{3}/g) || [];
  check(/^HTTP\/1\.1 200 /.test(head) && /Content-Length: 268435456/i.test(head) && statuses.length === 1 &&
    received.length < 256 * 1024 * 1024, 'a file cut short ends its connection',
  `${statuses.length} status lines, ${received.length} bytes`);
  check(await stillServes(), '  still serves after: a file cut short', serverEnded);
  fs.rmSync(file, { force: true });
}

// Requests that are refused are not worth a log line; only the port line.
check(log.err === '' && log.out.trim() === `port ${port}`, 'serve.js logs nothing but its port',
  JSON.stringify((log.err + log.out).slice(0, 200)));
server.kill('SIGTERM');

// --- command lines ---
// --help does nothing else (no listening, no build); an unknown option is one
// line naming it, status 2.
const node = process.execPath;
const commands = [
  { what: 'serve.js --help', argv: [node, serveJs, '--help'], status: 0, out: /^usage: /, err: /^$/ },
  { what: 'serve.js -h', argv: [node, serveJs, '-h', '--port', '1'], status: 0, out: /^usage: /, err: /^$/ },
  { what: 'serve.js --files', argv: [node, serveJs, '--files'], status: 0,
    out: /^index\.html\npage\.js\nstill\.jpg\ndemo\.js\ndemo\.wasm\ndemo\.data\n$/, err: /^$/ },
  { what: 'serve.js --bogus', argv: [node, serveJs, '--bogus'], status: 2, err: /^serve\.js: unknown option --bogus[^\n]*\n$/ },
  { what: 'serve.js --port abc', argv: [node, serveJs, '--port', 'abc'], status: 2, err: /^serve\.js: bad --port abc\n$/ },
  { what: 'serve.js --port 70000', argv: [node, serveJs, '--port', '70000'], status: 2, err: /^serve\.js: bad --port 70000\n$/ },
  { what: 'serve.js --port', argv: [node, serveJs, '--port'], status: 2, err: /^serve\.js: --port needs a value\n$/ },
  { what: 'serve.js --root (missing)', argv: [node, serveJs, '--root', path.join(tmp, 'none'), '--port', '0'],
    status: 1, err: /^serve\.js: cannot serve \S+none: ENOENT\n$/ },
  { what: 'serve.js --root (a file)', argv: [node, serveJs, '--root', path.join(site, 'index.html'), '--port', '0'],
    status: 1, err: /^serve\.js: cannot serve \S+index\.html: not a folder\n$/ },
  { what: 'web.sh --help', argv: [path.join(repo, 'web.sh'), '--help'], status: 0, out: /^usage: /, err: /^$/ },
  { what: 'web.sh -h', argv: [path.join(repo, 'web.sh'), '-h'], status: 0, out: /^usage: /, err: /^$/ },
  { what: 'web.sh serve --help', argv: [path.join(repo, 'web.sh'), 'serve', '--help'], status: 0, out: /^usage: /, err: /^$/ },
  { what: 'web.sh serve -h', argv: [path.join(repo, 'web.sh'), 'serve', '--port', '1', '-h'], status: 0, out: /^usage: /, err: /^$/ },
  { what: 'web.sh --bogus', argv: [path.join(repo, 'web.sh'), '--bogus'], status: 2, err: /^web\.sh: unknown option --bogus[^\n]*\n$/ },
  { what: 'web.sh serve --bogus', argv: [path.join(repo, 'web.sh'), 'serve', '--bogus'], status: 2,
    err: /^web\.sh: unknown option --bogus[^\n]*\n$/ },
  { what: 'web.sh serve --port x', argv: [path.join(repo, 'web.sh'), 'serve', '--port', 'x'], status: 2,
    err: /^web\.sh: --port needs a number\n$/ },
];
for (const c of commands) {
  const run = spawnSync(c.argv[0], c.argv.slice(1), { encoding: 'utf8', timeout: kNoAnswerMs });
  const ok = run.status === c.status && (!c.out || c.out.test(run.stdout)) && c.err.test(run.stderr);
  check(ok, c.what, `status ${run.status}, stderr ${JSON.stringify(run.stderr.slice(0, 120))}`);
}

fs.rmSync(tmp, { recursive: true, force: true });
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
