// Checks types/vorn.d.ts, the declarations of the bridge for page developers, with the
// TypeScript compiler pinned in the lockfile: a page using every command and the event compiles,
// and misuses of the bridge do not.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../../', import.meta.url));
const tsc = join(root, 'node_modules', '.bin', 'tsc');
const declarations = join(root, 'types', 'vorn.d.ts');
const examples = join(root, 'tests', 'pages', 'types');

// Compiles the declarations with page scripts, as strictly as a careful project would.
function compile(...scripts) {
  const run = spawnSync(
    tsc,
    ['--noEmit', '--strict', '--target', 'es2022', '--lib', 'es2022,dom', '--pretty', 'false',
     declarations, ...scripts],
    { encoding: 'utf8' },
  );
  assert.equal(run.error, undefined, `tsc did not run: ${run.error}`);
  return { status: run.status, output: run.stdout + run.stderr };
}

test('a page that uses every command and the event compiles', () => {
  const { status, output } = compile(join(examples, 'every_command.ts'));
  assert.equal(output, '');
  assert.equal(status, 0);
});

test('a wrong argument type does not compile', () => {
  const { status, output } = compile(join(examples, 'wrong_argument.ts'));
  assert.notEqual(status, 0);
  assert.match(output, /wrong_argument\.ts\(4,\d+\): error TS2769: No overload matches this call/);
});

test('other misuses of the bridge do not compile', (t) => {
  const folder = mkdtempSync(join(tmpdir(), 'vorn-types-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  // Each script is a module of its own, so that one case's error cannot hide in another's.
  const cases = [
    ['an unknown command', `window.__NATIVE__?.invoke('Greet', { name: 'x' });`, 'TS2769'],
    ['greet without its name', `window.__NATIVE__?.invoke('greet');`, 'TS2345'],
    ['open_oauth_url with a misspelt key',
     `window.__NATIVE__?.invoke('open_oauth_url', { uri: 'x' });`, 'TS2769'],
    ['a wrong result type',
     `const n: Promise<number> | undefined = window.__NATIVE__?.invoke('get_app_version');`, 'TS2322'],
    ['the oauth-callback payload as a number',
     `window.__NATIVE__?.event.listen('oauth-callback', (e) => { const n: number = e.payload; });`,
     'TS2322'],
    ['the bridge used without checking that it is there', `__NATIVE__.invoke('get_app_version');`,
     'TS18048'],
  ];
  const scripts = cases.map(([, line], index) => {
    const script = join(folder, `misuse${index}.ts`);
    writeFileSync(script, `export {};\n${line}\n`);
    return script;
  });
  const { status, output } = compile(...scripts);
  assert.notEqual(status, 0);
  cases.forEach(([name, , code], index) => {
    assert.match(output, new RegExp(`misuse${index}\\.ts\\(2,\\d+\\): error ${code}`),
                 `${name}:\n${output}`);
  });
});
