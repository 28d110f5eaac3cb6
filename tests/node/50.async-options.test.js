'use strict';
// executeAsync, executeWith and setLogSink: runs off the JavaScript thread with the results
// of execute, per-call limits and trace, option checks, and engine events in JavaScript.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { RuntimeEngine, setLogSink } = require('../..');
const { echoProgram, readExample, stable } = require('./helpers');

const engine = new RuntimeEngine();

// A program that sums 1..n with a Reduce over a range of inputs, to give runs some work.
function sumProgram() {
  return JSON.stringify({
    specVersion: '1.0', id: 'sum', name: 'Sum',
    inputs: [{ name: 'items', type: 'Array' }],
    nodes: [
      { id: 'items', type: 'InputRef', data: { input_name: 'items' } },
      { id: 'sum', type: 'Reduce', data: { expression: 'acc + item' } },
      { id: 'zero', type: 'Const', data: { value: 0 } },
      { id: 'out', type: 'Output' },
    ],
    edges: [
      { id: 'e1', source: 'items', target: 'sum', targetHandle: 'array' },
      { id: 'e2', source: 'zero', target: 'sum', targetHandle: 'initial' },
      { id: 'e3', source: 'sum', target: 'out', targetHandle: 'value' },
    ],
    outputNodeId: 'out',
  });
}

test('executeAsync resolves with the text execute returns', async () => {
  const { program, inputs, context } = readExample('invoice-totals');
  const sync = engine.execute(program, inputs, context);
  const promise = engine.executeAsync(program, inputs, context);
  assert.ok(promise instanceof Promise);
  assert.deepEqual(stable(await promise), stable(sync));
});

test('executeAsync rejects where execute throws, with the same code and message', async () => {
  const cases = [
    ['{', '{}', undefined],
    [echoProgram(), '[1]', undefined],
    [echoProgram(), '{}', '{"now": 5}'],
    [42, '{}', undefined],
  ];
  for (const [program, inputs, context] of cases) {
    let thrown;
    try {
      engine.execute(program, inputs, context);
    } catch (error) {
      thrown = error;
    }
    assert.ok(thrown, `execute(${program}) should throw`);
    await assert.rejects(engine.executeAsync(program, inputs, context), (error) => {
      assert.equal(error.constructor, thrown.constructor);
      assert.equal(error.code, thrown.code);
      assert.equal(error.message, thrown.message);
      return true;
    });
  }
  const { executeAsync } = RuntimeEngine.prototype;
  // The receiver is checked by the class itself, before any promise exists.
  assert.throws(() => executeAsync.call({}, echoProgram(), '{}'), TypeError);
});

test('a failed run resolves; it does not reject', async () => {
  const result = JSON.parse(await engine.executeAsync(echoProgram(), '{"x": 1}', null, { gasLimit: 5 }));
  assert.equal(result.success, false);
  assert.deepEqual(result.error, { type: 'GasExhausted', limit: 5, used: 10 });
});

test('1,000 runs in flight give the results of sequential runs, in their own order', async () => {
  const program = sumProgram();
  const inputs = Array.from({ length: 1000 }, (_, i) =>
    JSON.stringify({ items: Array.from({ length: (i % 50) + 1 }, (_, k) => k + i) }));
  const sequential = inputs.map((text) => JSON.parse(engine.execute(program, text)).output);
  const buffers = inputs.slice();
  const promises = buffers.map((text) => engine.executeAsync(program, text));
  buffers.fill('{"items": "reused"}');  // the texts were copied when each call returned
  const results = await Promise.all(promises);
  assert.deepEqual(results.map((text) => JSON.parse(text).output), sequential);
});

test('executeWith: limits and trace per call; execute keeps the defaults', () => {
  const program = echoProgram();
  const traced = JSON.parse(engine.executeWith(program, '{"x": 1}', null, { trace: true }));
  assert.equal(traced.success, true);
  assert.deepEqual(traced.trace.nodes.map((node) => node.nodeId), ['in', 'out']);
  const starved = JSON.parse(engine.executeWith(program, '{"x": 1}', undefined, { gasLimit: 15 }));
  assert.deepEqual(starved.error, { type: 'GasExhausted', limit: 15, used: 20 });
  const timed = JSON.parse(engine.executeWith(program, '{"x": 1}', null, { timeoutMs: 0 }));
  assert.equal(timed.error.type, 'Timeout', 'any run takes longer than 0 ms');
  assert.equal(timed.error.limit_ms, 0);
  // A text doubled 16 times (about 1.6 MB) fits the default budget, not one of 1 MiB.
  const doubling = JSON.stringify({
    specVersion: '1.0', id: 'double', name: 'Double', inputs: [{ name: 'xs', type: 'Array' }],
    nodes: [
      { id: 'xs', type: 'InputRef', data: { input_name: 'xs' } },
      { id: 'seed', type: 'Const', data: { value: 'twenty-five characters..' } },
      { id: 'grow', type: 'Reduce', data: { expression: 'acc + acc' } },
      { id: 'out', type: 'Output' },
    ],
    edges: [
      { id: 'e1', source: 'xs', target: 'grow', targetHandle: 'array' },
      { id: 'e2', source: 'seed', target: 'grow', targetHandle: 'initial' },
      { id: 'e3', source: 'grow', target: 'out', targetHandle: 'value' },
    ],
    outputNodeId: 'out',
  });
  const sixteen = JSON.stringify({ xs: Array.from({ length: 16 }, (_, i) => i) });
  assert.equal(JSON.parse(engine.execute(doubling, sixteen)).success, true);
  const squeezed = JSON.parse(engine.executeWith(doubling, sixteen, null, { memoryLimitBytes: 1 << 20 }));
  assert.deepEqual([squeezed.error.type, squeezed.error.limit_bytes, squeezed.error.node_id],
    ['Memory', 1 << 20, 'grow']);
  const plain = JSON.parse(engine.execute(program, '{"x": 1}'));
  assert.equal(plain.trace, undefined);
  assert.equal(JSON.parse(engine.executeWith(program, '{"x": 1}', null, undefined)).trace, undefined);
});

test('options are checked by name, before anything runs', async () => {
  const bad = [
    [5, TypeError, 'options must be an object'],
    [{ gasLimit: '10' }, TypeError, 'options.gasLimit must be a number'],
    [{ gasLimit: -1 }, RangeError, 'options.gasLimit must be a whole number from 0 to 9007199254740991'],
    [{ gasLimit: 1.5 }, RangeError, 'options.gasLimit must be a whole number from 0 to 9007199254740991'],
    [{ timeoutMs: NaN }, RangeError, 'options.timeoutMs must be a whole number from 0 to 9007199254740991'],
    [{ timeoutMs: 2 ** 53 }, RangeError, 'options.timeoutMs must be a whole number from 0 to 9007199254740991'],
    [{ trace: 'yes' }, TypeError, 'options.trace must be a boolean'],
    [{ memoryLimitBytes: -5 }, RangeError, 'options.memoryLimitBytes must be a whole number from 0 to 9007199254740991'],
  ];
  for (const [options, type, message] of bad) {
    assert.throws(() => engine.executeWith('not even read', '{}', null, options), { name: type.name, message });
    await assert.rejects(engine.executeAsync('not even read', '{}', null, options), { name: type.name, message });
  }
});

test('setLogSink delivers events on the JavaScript thread, from async runs too', async () => {
  assert.throws(() => setLogSink(5), { name: 'TypeError' });
  assert.throws(() => setLogSink(() => {}, 'loud'), { name: 'RangeError' });
  const events = [];
  setLogSink((event) => events.push(event), 'debug');
  try {
    engine.execute(echoProgram(), '{"x": 1}');
    await engine.executeAsync(echoProgram(), '{"x": 2}');
    await new Promise((resolve) => setTimeout(resolve, 50));
  } finally {
    setLogSink(null);
  }
  const messages = events.map((event) => event.message);
  assert.equal(messages.filter((m) => m === 'Starting program execution').length, 2);
  assert.equal(messages.filter((m) => m === 'Executing node').length, 4);
  const start = events[0];
  assert.equal(start.level, 'info');
  assert.equal(start.target, 'korvel::engine');
  assert.match(start.fields.execution_id, /^[0-9a-f-]{36}$/);
  assert.deepEqual(start.span, {
    name: 'execute_with_options',
    fields: { program_id: 'echo', gas_limit: 1000000, timeout_secs: 5 },
  });
  // Removed: later runs send nothing.
  const before = events.length;
  engine.execute(echoProgram(), '{"x": 1}');
  await new Promise((resolve) => setTimeout(resolve, 20));
  assert.equal(events.length, before);
});

test('worker threads run their own engines, sync and async', async () => {
  const script = `
    const { parentPort, workerData } = require('node:worker_threads');
    const { RuntimeEngine } = require(workerData.root);
    const engine = new RuntimeEngine();
    (async () => {
      const outputs = [];
      for (let i = 0; i < 20; i++) {
        outputs.push(JSON.parse(engine.execute(workerData.program, JSON.stringify({ x: i }))).output);
        outputs.push(JSON.parse(await engine.executeAsync(workerData.program, JSON.stringify({ x: -i }))).output);
      }
      parentPort.postMessage(outputs);
    })();`;
  const root = path.resolve(__dirname, '..', '..');
  const runs = [0, 1, 2].map(() => new Promise((resolve, reject) => {
    const worker = new Worker(script, { eval: true, workerData: { root, program: echoProgram() } });
    worker.once('message', resolve);
    worker.once('error', reject);
  }));
  for (const outputs of await Promise.all(runs)) {
    assert.equal(outputs.length, 40);
    assert.deepEqual(outputs.slice(0, 2), [{ _type: 'Decimal', value: '0' }, { _type: 'Decimal', value: '0' }]);
    assert.deepEqual(outputs[3], { _type: 'Decimal', value: '-1' });
  }
});

test('prepare: a program read once gives the results and errors of execute', () => {
  const { PreparedProgram } = require('../..');
  const { program, inputs, context } = readExample('invoice-totals');
  const prepared = engine.prepare(program);
  assert.ok(prepared instanceof PreparedProgram);
  assert.deepEqual(stable(prepared.execute(inputs, context)), stable(engine.execute(program, inputs, context)));
  // A program that reads but does not validate fails the same way on every run.
  const invalid = JSON.stringify({ ...JSON.parse(echoProgram()), outputNodeId: 'nowhere' });
  assert.deepEqual(stable(engine.prepare(invalid).execute('{"x": 1}')), stable(engine.execute(invalid, '{"x": 1}')));
  for (const [run, same] of [
    [() => engine.prepare('{'), () => engine.execute('{', '{}')],
    [() => prepared.execute('[1]'), () => engine.execute(program, '[1]')],
    [() => prepared.execute(inputs, '{"now": 1}'), () => engine.execute(program, inputs, '{"now": 1}')],
    [() => prepared.execute(7), () => engine.execute(program, 7)],
  ]) {
    let expected;
    try {
      same();
    } catch (error) {
      expected = error;
    }
    assert.throws(run, { code: expected.code, message: expected.message });
  }
  assert.throws(() => new PreparedProgram().execute('{}'), /made by RuntimeEngine.prototype.prepare/);
});
