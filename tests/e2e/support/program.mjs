// The real program in headless bridge mode (`reelharbour --bridge`), started for the tests:
// a temporary HOME and data folder, the sample packages copied into its plugins folder, the
// engine on a free port of its own, and every outside service pointed at loopback.
//
// The program runs in a process group of its own (it starts the engine, which stays in that
// group), so stopping it ends the engine too, even when the program itself has died.

import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { appendFileSync, existsSync } from 'node:fs';
import { copyFile, mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

/** The build folder under test: RH_E2E_BUILD_DIR (absolute or relative to the repository), else build/release. */
export function buildDir() {
  return path.resolve(REPO_ROOT, process.env.RH_E2E_BUILD_DIR || 'build/release');
}

/** A TCP port on 127.0.0.1 that was free a moment ago. */
/**
 * A port nothing holds now, for a program started later: drawn at random below the system's
 * ephemeral range (from 32768), so a socket the system places for the program's own servers or
 * the browser can never take it between this pick and the program's bind.
 */
export async function freePort() {
  for (let attempt = 0; attempt < 500; attempt += 1) {
    const port = 20000 + Math.floor(Math.random() * (32768 - 20000));
    const free = await new Promise((resolve) => {
      const server = net.createServer();
      server.once('error', () => resolve(false));
      server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
    });
    if (free) return port;
  }
  throw new Error('no free port');
}

// Process groups of programs still running, ended synchronously if this process goes down.
const running = new Set();

function killGroup(pgid, signal) {
  try {
    process.kill(-pgid, signal);
    return true;
  } catch {
    return false; // the group is gone
  }
}

process.once('exit', () => {
  for (const pgid of running) killGroup(pgid, 'SIGKILL');
});
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, () => {
    for (const pgid of running) killGroup(pgid, 'SIGKILL');
    process.exit(128 + os.constants.signals[signal]);
  });
}

const BRIDGE_LINE = /\[Bridge\] listening on (http:\/\/127\.0\.0\.1:(\d+)\/)#token=(\S+)/;
const LOG_LIMIT = 256 * 1024;

/**
 * Starts the program and resolves once its bridge listens.
 * options: packages (names of engine/samples/*.rh3 to install), siteUrl (the sample site).
 */
export async function startProgram({ packages, siteUrl, startTimeoutMs = 60_000 }) {
  const build = buildDir();
  const binary = path.join(build, 'src', 'reelharbour');
  if (!existsSync(binary)) throw new Error(`no program at ${binary}: build it first (make test-e2e)`);

  const home = await mkdtemp(path.join(process.env.RH_E2E_TMP || os.tmpdir(), 'rh-e2e-'));
  const plugins = path.join(home, '.reelharbour_desktop', 'plugins');
  await mkdir(plugins, { recursive: true });
  for (const name of packages) {
    const file = path.join(build, 'engine', 'samples', `${name}.rh3`);
    if (!existsSync(file)) throw new Error(`no sample package at ${file}: build the engine_samples target`);
    await copyFile(file, path.join(plugins, `${name}.rh3`));
  }

  const token = randomBytes(16).toString('hex');
  const engineDir = path.join(build, 'engine');
  // Outside services answer from the sample site (404), so nothing leaves this machine.
  const unreachable = `${siteUrl}/no-such-service`;
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    REELHARBOUR_BRIDGE_TOKEN: token,
    REELHARBOUR_ENGINE_PORT: String(await freePort()),
    REELHARBOUR_SAMPLE_SITE_URL: siteUrl,
    NO_PROXY: '127.0.0.1,localhost',
    no_proxy: '127.0.0.1,localhost',
  };
  if (existsSync(path.join(engineDir, 'engine.jar'))) env.REELHARBOUR_ENGINE_DIR = engineDir;
  for (const service of ['METADATA', 'SKIP_TIMES', 'SUBTITLES', 'SHORTLINK', 'RAW_HOST', 'ANIME_DEKHO']) {
    env[`REELHARBOUR_${service}_URL`] = unreachable;
  }
  delete env.USERPROFILE;

  const logFile = path.join(home, 'program.log');
  await writeFile(logFile, '');
  const child = spawn(binary, ['--bridge'], { cwd: home, env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  const pgid = child.pid;
  running.add(pgid);
  if (process.env.RH_E2E_PGIDS) appendFileSync(process.env.RH_E2E_PGIDS, `${pgid}\n`);

  let log = '';
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  let exitInfo = null;
  exited.then((info) => (exitInfo = info));

  const listening = new Promise((resolve, reject) => {
    let pending = '';
    const onData = (stream) => (chunk) => {
      const text = chunk.toString('utf8');
      appendFileSync(logFile, text);
      log = (log + text).slice(-LOG_LIMIT);
      if (stream !== 'out') return;
      pending += text;
      const match = BRIDGE_LINE.exec(pending);
      if (match) resolve({ url: match[1], port: Number(match[2]), token: match[3] });
    };
    child.stdout.on('data', onData('out'));
    child.stderr.on('data', onData('err'));
    exited.then((info) => reject(new Error(`the program ended before its bridge listened (${JSON.stringify(info)})`)));
  });

  const program = {
    home,
    logFile,
    token,
    log: () => log,
    exited: () => exitInfo,
    /** Calls a command over the bridge; resolves with the reply {ok, value} or {ok, error}. */
    invoke: (command, args = {}) => invoke(program.port, token, command, args),
    stop: () => stop(child, pgid, exited, home),
  };
  let timer;
  try {
    const started = await Promise.race([
      listening,
      new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`no bridge line within ${startTimeoutMs} ms`)), startTimeoutMs);
      }),
    ]);
    Object.assign(program, started, { pageUrl: `${started.url}#token=${started.token}` });
  } catch (e) {
    await program.stop();
    throw new Error(`${e.message}\n--- program output ---\n${log}`);
  } finally {
    clearTimeout(timer);
  }
  return program;
}

function invoke(port, token, command, args) {
  const body = JSON.stringify(args);
  return new Promise((resolve, reject) => {
    const req = http.request(
      {
        host: '127.0.0.1',
        port,
        method: 'POST',
        path: `/invoke/${encodeURIComponent(command)}`,
        headers: { 'X-Bridge-Token': token, 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) },
      },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          if (res.statusCode !== 200) return reject(new Error(`invoke ${command}: HTTP ${res.statusCode} ${text}`));
          try {
            resolve(JSON.parse(text));
          } catch (e) {
            reject(new Error(`invoke ${command}: unreadable reply ${text}`));
          }
        });
      },
    );
    req.on('error', reject);
    req.end(body);
  });
}

// SIGTERM to the program first (its exit hook stops the engine), then SIGKILL for whatever of
// its group is left.
async function stop(child, pgid, exited, home) {
  if (running.has(pgid)) {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      const timeout = new Promise((resolve) => setTimeout(resolve, 15_000, 'timeout'));
      await Promise.race([exited, timeout]);
    }
    killGroup(pgid, 'SIGKILL');
    running.delete(pgid);
    await exited;
  }
  if (!process.env.RH_E2E_KEEP) await rm(home, { recursive: true, force: true });
}

/** Polls `check` (which throws until it holds) every 200 ms until it passes or `timeoutMs` ends. */
export async function eventually(check, { timeoutMs = 30_000, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await check();
    } catch (e) {
      if (Date.now() > deadline) throw new Error(`${what} did not hold within ${timeoutMs} ms: ${e.message}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}
