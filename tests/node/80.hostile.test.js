'use strict';
// Hostile programs and inputs through the Node class and the CLI: each must end with an
// error value (or the right answer) within bounded time and memory, never take the process
// down. Every test has a time bound of its own; a hang fails it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { RuntimeEngine } = require('../..');
const { root } = require('./helpers');

const engine = new RuntimeEngine();
const bound = { timeout: 30000 };
const cli = [path.join(root, 'build', 'dev', 'cli', 'korvel'), path.join(root, 'build', 'addon', 'cli', 'korvel')]
  .find((file) => fs.existsSync(file));
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'korvel-hostile-'));

// A Reduce of `expression` over `xs`, from `initial`, followed by an Expr `after` on its
// result (as `a`), into the output.
function reduceProgram(expression, initial, after = 'a') {
  return JSON.stringify({
    specVersion: '1.0', id: 'hostile', name: 'Hostile',
    inputs: [{ name: 'xs', type: 'Array' }],
    nodes: [
      { id: 'xs', type: 'InputRef', data: { input_name: 'xs' } },
      { id: 'init', type: 'Const', data: { value: initial } },
      { id: 'grow', type: 'Reduce', data: { expression } },
      { id: 'after', type: 'Expr', data: { expression: after } },
      { id: 'out', type: 'Output' },
    ],
    edges: [
      { id: 'e1', source: 'xs', target: 'grow', targetHandle: 'array' },
      { id: 'e2', source: 'init', target: 'grow', targetHandle: 'initial' },
      { id: 'e3', source: 'grow', target: 'after', targetHandle: 'a' },
      { id: 'e4', source: 'after', target: 'out', targetHandle: 'value' },
    ],
    outputNodeId: 'out',
  });
}

function exprProgram(expression) {
  return JSON.stringify({
    specVersion: '1.0', id: 'expr', name: 'Expr',
    nodes: [{ id: 'e', type: 'Expr', data: { expression } }, { id: 'out', type: 'Output' }],
    edges: [{ id: 'e1', source: 'e', target: 'out', targetHandle: 'value' }],
    outputNodeId: 'out',
  });
}

const forty = JSON.stringify({ xs: Array.from({ length: 40 }, (_, i) => i) });
const run = (program, inputs = '{}') => JSON.parse(engine.execute(program, inputs));

test('a text doubled 40 times ends with the Memory error at its node', bound, () => {
  const result = run(reduceProgram('acc + acc', 'x'), forty);
  assert.equal(result.success, false);
  assert.equal(result.error.type, 'Memory');
  assert.equal(result.error.node_id, 'grow');
  assert.equal(result.error.limit_bytes, 256 * 1024 * 1024);
});

test('a value of 2^40 shared leaves: equality answers, hashing and text stop', bound, () => {
  const same = run(reduceProgram('[acc, acc]', 'x', 'equals(a, a) && a == [a[0], a[1]]'), forty);
  assert.deepEqual(same.output, true);
  for (const after of ['hash(a)', "'' + a", 'a']) {
    const result = run(reduceProgram('[acc, acc]', 'x', after), forty);
    assert.equal(result.success, false, after);
    assert.ok(['Memory', 'Timeout'].includes(result.error.type), `${after}: ${result.error.type}`);
  }
});

test('100,000 nested parentheses and 100,000-deep inputs are error values', bound, () => {
  const nested = run(exprProgram('('.repeat(100000) + '1' + ')'.repeat(100000)));
  assert.equal(nested.success, false);
  assert.ok(['Expression', 'Runtime', 'Validation'].includes(nested.error.type));
  assert.throws(() => engine.execute(exprProgram('1'), '{"x": ' + '['.repeat(100000) + ']'.repeat(100000) + '}'),
    { code: 'InvalidArg', message: /^Invalid inputs: / });
});

test('a backtracking regex and absurd dates are error values', bound, () => {
  const regex = run(exprProgram(`regexTest('^(a+)+\\\\1$', '${'a'.repeat(5000)}b')`));
  assert.equal(regex.success, false);
  assert.equal(regex.error.kind, 'InvalidArgument');
  assert.match(regex.error.message, /^Regex execution error: Error executing regex: Max (limit for backtracking count|stack size) exceeded/);
  const linear = run(exprProgram(`regexTest('(a+)+$', '${'a'.repeat(10000)}b')`));
  assert.deepEqual(linear.output, false);
  for (const expression of [
    "addTime(parseDate('2024-01-01T00:00:00Z'), 9000000000000000000, 'years')",
    "addTime(parseDate('2024-01-01T00:00:00Z'), 9000000000000000000, 'days')",
    "fromTimestamp(9223372036854775807)",
    "parseDate('99999999999-01-01T00:00:00Z')",
  ]) {
    const result = run(exprProgram(expression));
    assert.equal(result.success, false, expression);
    assert.equal(result.error.type, 'Runtime', expression);
  }
});

test('the CLI: the same attacks give a result record, exit 1, within the set limits', { ...bound, skip: !cli }, () => {
  const program = path.join(scratch, 'double.json');
  const inputs = path.join(scratch, 'forty.json');
  fs.writeFileSync(program, reduceProgram('acc + acc', 'x'));
  fs.writeFileSync(inputs, forty);
  const memory = spawnSync(cli, ['run', program, '--inputs', inputs, '--memory-limit', String(16 << 20)], {
    encoding: 'utf8',
  });
  assert.equal(memory.status, 1, memory.stderr);
  const record = JSON.parse(memory.stdout);
  assert.deepEqual([record.error.type, record.error.limit_bytes, record.error.node_id], ['Memory', 16 << 20, 'grow']);

  const slow = path.join(scratch, 'slow.json');
  fs.writeFileSync(slow, reduceProgram("acc + 'xxxxxxxxxx'", ''));
  const many = path.join(scratch, 'many.json');
  fs.writeFileSync(many, JSON.stringify({ xs: Array.from({ length: 1000000 }, () => 0) }));
  const timed = spawnSync(cli, ['run', slow, '--inputs', many, '--timeout', '1'], { encoding: 'utf8' });
  assert.equal(timed.status, 1, timed.stderr);
  const timeout = JSON.parse(timed.stdout).error;
  assert.ok(['Timeout', 'Memory'].includes(timeout.type), timeout.type);
});
