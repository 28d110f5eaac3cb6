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

// A program whose output nests `depth` arrays: a chain of Expr nodes, each wrapping its input.
function nestingProgram(depth) {
  const nodes = [{ id: 'in', type: 'InputRef', data: { input_name: 'x' } }];
  const edges = [];
  for (let i = 0; i < depth; i += 1) {
    nodes.push({ id: `w${i}`, type: 'Expr', data: { expression: '[a]' } });
    edges.push({ id: `e${i}`, source: nodes[i].id, target: `w${i}`, targetHandle: 'a' });
  }
  nodes.push({ id: 'out', type: 'Output' });
  edges.push({ id: 'last', source: nodes[depth].id, target: 'out', targetHandle: 'value' });
  return JSON.stringify({ specVersion: '1.0', id: 'deep', name: 'Deep', nodes, edges, outputNodeId: 'out' });
}

test('--pretty stays linear in the size of a deeply nested output', { skip }, () => {
  const program = scratchFile('deep.json', nestingProgram(997));
  const compact = korvel(['run', program, '--inputs', '-'], '{"x": "leaf"}');
  const pretty = korvel(['run', program, '--inputs', '-', '--pretty'], '{"x": "leaf"}');
  assert.equal(compact.status, 0, compact.stdout);
  assert.equal(pretty.status, 0);
  assert.deepEqual(JSON.parse(pretty.stdout).output, JSON.parse(compact.stdout).output);
  // Indenting every level would take about depth squared spaces (a million here).
  assert.ok(pretty.stdout.length < 200 * compact.stdout.length, `${pretty.stdout.length} bytes`);
  // The shallow levels are indented as usual.
  assert.match(pretty.stdout, /^\{\n {2}"success": true,\n {2}"output": \[\n {4}\[\n {6}\[/);
});

test('input files over the size limit are refused after reading just past it', { skip }, () => {
  const limit = /^korvel: '(.*)' is larger than the input limit of (\d+) bytes \(see --max-input-bytes\)$/;
  const program = fs.readFileSync(ECHO, 'utf8');
  const cases = [
    // An endless source is refused at the default limit of 64 MiB without reading it all.
    [['run', '/dev/zero'], '67108864'],
    [['validate', '/dev/zero', '--max-input-bytes', '1000'], '1000'],
    [['run', ECHO, '--max-input-bytes', String(program.length - 1)], String(program.length - 1)],
    [['run', ECHO, '--inputs', scratchFile('big-inputs.json', `{"x": "${'y'.repeat(5000)}"}`),
      '--max-input-bytes=4096'], '4096'],
    [['run', ECHO, '--inputs', '-', '--context', scratchFile('big-context.json', ' '.repeat(600)),
      '--max-input-bytes=512'], '512'],
  ];
  for (const [args, bytes] of cases) {
    const started = process.hrtime.bigint();
    const { status, stdout, stderr } = korvel(args, '{"x": 1}');
    assert.equal(status, 2, args.join(' '));
    assert.equal(stdout, '', args.join(' '));
    assert.equal(stderr.trimEnd().match(limit)?.[2], bytes, stderr);
    assert.ok(process.hrtime.bigint() - started < 10_000_000_000n, `${args.join(' ')}: quick`);
  }
  // A file exactly at the limit is read.
  const exact = korvel(['validate', ECHO, '--max-input-bytes', String(program.length)]);
  assert.equal(exact.stdout, 'valid\n');
  assert.match(korvel(['run', ECHO, '--max-input-bytes', 'much']).stderr, /--max-input-bytes takes/);
});

test('--memory-limit takes a whole number of bytes', { skip }, () => {
  const ok = korvel(['run', ECHO, '--inputs', '-', '--memory-limit', '100000000'], '{"x": 1}');
  assert.equal(ok.status, 0);
  const bad = korvel(['run', ECHO, '--memory-limit', '1e9']);
  assert.equal(bad.status, 2);
  assert.match(bad.stderr, /^korvel: --memory-limit takes a whole number of bytes, not '1e9'$/m);
  assert.match(korvel(['validate', ECHO, '--memory-limit', '5']).stderr, /unknown option/);
});
