// Starts the auth stand-in (tests/servers/auth_standin.py) as a child process for page tests,
// and drives its control endpoint. The stand-in prints one line, "ready", once it listens.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { fileURLToPath } from 'node:url';

const SCRIPT = fileURLToPath(new URL('../servers/auth_standin.py', import.meta.url));
const PYTHON = process.env.VORN_PYTHON ?? '/usr/bin/python3';
const READY_TIMEOUT_MS = 20000;

export async function freePort(host = '127.0.0.1') {
  const server = createServer();
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, host, resolve);
  });
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

export class AuthStandin {
  constructor({ host = '127.0.0.1', port = null, args = [] } = {}) {
    this.host = host;
    this.port = port;
    this.args = args;
    this.child = null;
    this.output = '';
  }

  get url() {
    return `http://${this.host}:${this.port}`;
  }

  // Starts the process (again on the same port after a stop) and waits for its "ready" line.
  async start() {
    this.port ??= await freePort(this.host);
    const child = spawn(PYTHON, [SCRIPT, '--host', this.host, '--port', String(this.port), ...this.args], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.child = child;
    child.stderr.on('data', (chunk) => (this.output += chunk));
    await new Promise((resolve, reject) => {
      let line = '';
      const fail = (why) => {
        clearTimeout(timer);
        reject(new Error(`auth stand-in did not start (${why}): ${this.output.trim()}`));
      };
      const timer = setTimeout(() => {
        child.kill('SIGTERM');
        fail('no ready line');
      }, READY_TIMEOUT_MS);
      child.stdout.on('data', (chunk) => {
        line += chunk;
        if (line.includes('\n')) {
          clearTimeout(timer);
          if (line.trim() === 'ready') resolve();
          else fail(`said ${JSON.stringify(line.trim())}`);
        }
      });
      child.once('exit', (code) => fail(`exited with ${code}`));
    });
    return this;
  }

  // Ends the process with SIGTERM and resolves with its exit status.
  async stop() {
    const child = this.child;
    if (!child) return null;
    this.child = null;
    if (child.exitCode !== null || child.signalCode !== null) return child.exitCode;
    const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
    child.kill('SIGTERM');
    return exited;
  }

  async control(fields) {
    const response = await fetch(`${this.url}/__control`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(fields),
    });
    if (!response.ok) throw new Error(`control failed with ${response.status}`);
    return response.json();
  }

  async report() {
    return (await fetch(`${this.url}/__control`)).json();
  }
}
