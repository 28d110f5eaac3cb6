'use strict';
// The korvel command, built by the C++ build (scripts/test.sh builds it before these tests).
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { root, echoProgram, decimal } = require('./helpers');

const candidates = [
  process.env.KORVEL_CLI,
  path.join(root, 'build', 'dev', 'cli', 'korvel'),
  path.join(root, 'build', 'addon', 'cli', 'korvel'),
].filter(Boolean);
const cli = candidates.find((file) => fs.existsSync(file));
const skip = cli ? false : `no korvel binary (looked at ${candidates.join(', ')})`;

const example = (name, file) => path.join(root, 'examples', name, file);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'korvel-cli-'));
function scratchFile(name, text) {
  const file = path.join(scratch, name);
  fs.writeFileSync(file, text);
  return file;
}
const ECHO = scratchFile('echo.json', echoProgram());

function korvel(args, input) {
  const { status, stdout, stderr } = spawnSync(cli, args, { input, encoding: 'utf8' });
  return { status, stdout, stderr };
}

test('help and a missing command', { skip }, () => {
  const help = korvel(['--help']);
  assert.equal(help.status, 0);
  assert.match(help.stdout, /^Usage:\n  korvel run PROGRAM\.json/);
  const none = korvel([]);
  assert.equal(none.status, 2);
  assert.match(none.stderr, /^korvel: no command given/);
});

test('run prints the compact result record and exits 0', { skip }, () => {
  const { status, stdout } = korvel([
    'run',
    example('order-routing', 'program.json'),
    '--inputs',
    example('order-routing', 'inputs.json'),
    '--context',
    example('order-routing', 'context.json'),
  ]);
  assert.equal(status, 0);
  assert.equal(stdout.split('\n').length, 2, 'one line and its line break');
  const result = JSON.parse(stdout);
  assert.equal(result.success, true);
  assert.equal(result.output.id, 'SO-1042');
  assert.equal(Object.hasOwn(result, 'trace'), false);
});

test('--pretty indents the record two spaces a level', { skip }, () => {
  const { status, stdout } = korvel(
    ['run', ECHO, '--inputs', '-', '--pretty'],
    '{"x": {"list": [1, [], {}], "text": "a \\" quote, {braces} [and] : colons"}}',
  );
  assert.equal(status, 0);
  const result = JSON.parse(stdout);
  assert.equal(stdout, `${JSON.stringify(result, null, 2)}\n`);
  assert.deepEqual(result.output, {
    list: [decimal('1'), [], {}],
    text: 'a " quote, {braces} [and] : colons',
  });
});

test('a failed run prints its result and exits 1', { skip }, () => {
  const cases = [
    ['inputs default to {}', ['run', ECHO], 'Validation'],
    ['gas limit below the nodes', ['run', ECHO, '--inputs', '-', '--gas-limit', '15'], 'GasExhausted'],
  ];
  for (const [name, args, type] of cases) {
    const { status, stdout } = korvel(args, '{"x": 1}');
    assert.equal(status, 1, name);
    const result = JSON.parse(stdout);
    assert.equal(result.success, false, name);
    assert.equal(result.error.type, type, name);
  }
  const gas = JSON.parse(korvel(['run', ECHO, '--inputs=-', '--gas-limit=15'], '{"x": 1}').stdout);
  assert.deepEqual(gas.error, { type: 'GasExhausted', limit: 15, used: 20 });
  assert.equal(gas.gasUsed, 20);
});

test('--trace adds the trace of every node', { skip }, () => {
  const { status, stdout } = korvel(['run', ECHO, '--inputs', '-', '--trace'], '{"x": "t"}');
  assert.equal(status, 0);
  const { trace, executionId } = JSON.parse(stdout);
  assert.equal(trace.executionId, executionId);
  assert.equal(trace.programId, 'echo');
  assert.deepEqual(
    trace.nodes.map((node) => [node.nodeId, node.nodeType, node.output]),
    [
      ['in', 'InputRef', 't'],
      ['out', 'Output', 't'],
    ],
  );
});

test('--log writes engine events as JSON lines on standard error', { skip }, () => {
  const { status, stderr } = korvel(['run', ECHO, '--inputs', '-', '--log', 'debug'], '{"x": 1}');
  assert.equal(status, 0);
  const events = stderr.trim().split('\n').map((line) => JSON.parse(line));
  assert.deepEqual(
    events.map((event) => event.message),
    [
      'Starting program execution',
      'Executing node',
      'Node executed successfully',
      'Executing node',
      'Node executed successfully',
      'Program execution completed successfully',
    ],
  );
  for (const event of events) {
    assert.equal(event.target, 'korvel::engine');
    assert.equal(event.span.name, 'execute_with_options');
    assert.equal(event.span.program_id, 'echo');
  }
  assert.deepEqual(events[1].fields, { node_id: 'in', node_type: 'InputRef' });
  const info = korvel(['run', ECHO, '--inputs', '-', '--log', 'error'], '{"x": 1}');
  assert.equal(info.stderr, '', 'a successful run has no error events');
});

test('bad command lines and unreadable inputs exit 2 with one line on stderr', { skip }, () => {
  const missing = path.join(scratch, 'missing.json');
  const cases = [
    [['launch', ECHO], /^korvel: unknown command 'launch'/],
    [['run'], /^korvel: run needs a PROGRAM\.json file$/],
    [['run', ECHO, ECHO], /^korvel: unexpected argument/],
    [['run', ECHO, '--gas-limit', 'lots'], /^korvel: --gas-limit takes a whole number/],
    [['run', ECHO, '--gas-limit', '-1'], /^korvel: --gas-limit takes a whole number/],
    [['run', ECHO, '--gas-limit', '18446744073709551610'], /^korvel: --gas-limit takes/],
    [['run', ECHO, '--timeout', '18446744073709552'], /^korvel: --timeout takes whole seconds/],
    [['run', ECHO, '--timeout'], /^korvel: --timeout needs a value$/],
    [['run', ECHO, '--log', 'loud'], /^korvel: --log takes error, warn, info, debug or trace/],
    [['run', ECHO, '--fast'], /^korvel: unknown option '--fast' for run$/],
    [['run', ECHO, '--pretty=yes'], /^korvel: --pretty takes no value$/],
    [['validate', ECHO, '--trace'], /^korvel: unknown option '--trace' for validate$/],
    [['run', '-', '--inputs', '-'], /cannot both come from standard input/],
    [['run', missing], /^korvel: cannot read '.*missing\.json': No such file or directory$/],
    [['run', ECHO, '--inputs', scratch], /^korvel: cannot read '.*': Is a directory$/],
    [['run', scratchFile('bad.json', '{"nodes": [')], /^korvel: Invalid program: /],
    [['run', ECHO, '--inputs', scratchFile('list.json', '[]')], /^korvel: Invalid inputs: /],
    [['run', ECHO, '--context', scratchFile('ctx.json', '{}')], /^korvel: Invalid context: /],
  ];
  for (const [args, message] of cases) {
    const { status, stdout, stderr } = korvel(args);
    assert.equal(status, 2, args.join(' '));
    assert.equal(stdout, '', args.join(' '));
    assert.match(stderr.trimEnd(), message, args.join(' '));
    assert.equal(stderr.split('\n').length, 2, `${args.join(' ')}: one line`);
  }
});

test('validate prints valid or the error', { skip }, () => {
  const invalid = scratchFile(
    'invalid.json',
    JSON.stringify({ ...JSON.parse(echoProgram()), outputNodeId: 'nowhere' }),
  );
  const cases = [
    [example('plan-entitlements', 'program.json'), 0, /^valid\n$/],
    [invalid, 1, /^Validation error: \[MissingOutputNode\] /],
    [scratchFile('broken.json', '{'), 1, /^Invalid program: /],
  ];
  for (const [file, status, output] of cases) {
    const result = korvel(['validate', file]);
    assert.equal(result.status, status, file);
    assert.match(result.stdout, output, file);
  }
});
