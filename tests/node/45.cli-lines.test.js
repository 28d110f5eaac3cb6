'use strict';
// `korvel run --inputs-lines`: one record per line in input order, a bad line's own error
// record, standard input, and the exit codes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { root, echoProgram } = require('./helpers');

const candidates = [
  process.env.KORVEL_CLI,
  path.join(root, 'build', 'dev', 'cli', 'korvel'),
  path.join(root, 'build', 'addon', 'cli', 'korvel'),
].filter(Boolean);
const cli = candidates.find((file) => fs.existsSync(file));
const skip = cli ? false : `no korvel binary (looked at ${candidates.join(', ')})`;

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'korvel-lines-'));
const ECHO = path.join(scratch, 'echo.json');
fs.writeFileSync(ECHO, echoProgram());
const CONTEXT = path.join(scratch, 'context.json');
fs.writeFileSync(CONTEXT, JSON.stringify({ now: '2024-03-01T10:00:00Z', causationId: 'batch' }));

function korvel(args, input) {
  return spawnSync(cli, args, { input, encoding: 'utf8', maxBuffer: 1 << 28 });
}
const records = (stdout) => stdout.trimEnd().split('\n').map((line) => JSON.parse(line));

test('every line in order, across parallel chunks', { skip }, () => {
  const count = 10000;  // more than one chunk
  const lines = Array.from({ length: count }, (_, i) => JSON.stringify({ x: `row-${i}` })).join('\n');
  const file = path.join(scratch, 'many.jsonl');
  fs.writeFileSync(file, lines + '\n');
  for (const threads of ['1', '2']) {
    const run = korvel(['run', ECHO, '--inputs-lines', file, '--context', CONTEXT, '--threads', threads]);
    assert.equal(run.status, 0, run.stderr);
    assert.equal(run.stderr, '', 'no progress line in a pipe');
    const outputs = records(run.stdout).map((record) => record.output);
    assert.deepEqual(outputs, Array.from({ length: count }, (_, i) => `row-${i}`));
  }
});

test('a bad line gets its own record and the batch goes on; exit 1', { skip }, () => {
  const input = ['{"x": 1}', 'not json', '', '[1, 2]', '{"y": 2}', '{"x": "last"}'].join('\n');
  const run = korvel(['run', ECHO, '--inputs-lines', '-', '--context', CONTEXT], input);
  assert.equal(run.status, 1, run.stderr);
  const out = records(run.stdout);
  assert.equal(out.length, 5, 'the blank line gives no record');
  assert.deepEqual(out[0].output, { _type: 'Decimal', value: '1' });
  assert.equal(out[1].success, false);
  assert.equal(out[1].line, 2);
  assert.equal(out[1].error.kind, 'InvalidJson');
  assert.match(out[1].error.message, /^Invalid inputs: /);
  assert.equal(out[2].line, 4);
  assert.equal(out[3].error.message, 'Missing required input: x');
  assert.equal(out[4].output, 'last');
});

test('bad command lines and unreadable inputs exit 2', { skip }, () => {
  const lines = path.join(scratch, 'one.jsonl');
  fs.writeFileSync(lines, '{"x": 1}\n');
  const cases = [
    [['run', ECHO, '--inputs-lines', lines, '--inputs', lines], /--inputs and --inputs-lines cannot be used together/],
    [['run', ECHO, '--threads', '2'], /--threads goes with --inputs-lines/],
    [['run', ECHO, '--inputs-lines', lines, '--threads', '0'], /--threads takes a whole number/],
    [['run', ECHO, '--inputs-lines', path.join(scratch, 'missing.jsonl')], /cannot read/],
    [['run', path.join(scratch, 'missing.json'), '--inputs-lines', lines], /cannot read/],
  ];
  for (const [args, message] of cases) {
    const run = korvel(args);
    assert.equal(run.status, 2, args.join(' '));
    assert.match(run.stderr, message);
  }
  const ok = korvel(['run', ECHO, '--inputs-lines', lines]);
  assert.equal(ok.status, 0);
});
