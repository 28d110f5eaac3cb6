'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { RuntimeEngine } = require('../..');
const { echoProgram, readExample, decimal, stable } = require('./helpers');

const engine = new RuntimeEngine();
const UUID_V7 = /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const CONTEXT = JSON.stringify({ now: '2024-03-01T12:00:00+02:00', causationId: 'req-1' });

test('runs with two arguments, a null or undefined context, or a context text', () => {
  const calls = [
    () => engine.execute(echoProgram(), '{"x": 1.50}'),
    () => engine.execute(echoProgram(), '{"x": 1.50}', null),
    () => engine.execute(echoProgram(), '{"x": 1.50}', undefined),
    () => engine.execute(echoProgram(), '{"x": 1.50}', CONTEXT),
  ];
  const ids = new Set();
  for (const call of calls) {
    const text = call();
    assert.equal(typeof text, 'string');
    const result = JSON.parse(text);
    assert.deepEqual(Object.keys(result), [
      'success',
      'output',
      'executionId',
      'durationMs',
      'gasUsed',
    ]);
    assert.equal(result.success, true);
    assert.deepEqual(result.output, decimal('1.5'));
    assert.match(result.executionId, UUID_V7);
    assert.ok(Number.isInteger(result.durationMs) && result.durationMs >= 0);
    assert.equal(result.gasUsed, 20);
    ids.add(result.executionId);
  }
  assert.equal(ids.size, calls.length, 'every run has its own execution id');
});

test('the result is compact JSON with values in their written form', () => {
  const inputs = '{"x": {"b": [1, true, null], "a": {"_type": "DateTime", "value": "2024-03-01T12:00:00+02:00"}}}';
  const text = engine.execute(echoProgram(), inputs);
  assert.ok(
    text.startsWith(
      '{"success":true,"output":{"a":{"_type":"DateTime","value":"2024-03-01T10:00:00+00:00"},' +
        '"b":[{"_type":"Decimal","value":"1"},true,null]},"executionId":"',
    ),
    text,
  );
});

test('strings cross the boundary unchanged as UTF-8', () => {
  // Results whose characters all lie below U+0100 go back as Latin-1, the rest as UTF-8.
  const texts = ['', 'plain', 'Grüße, 東京 🚚', 'nul \u0000 inside', 'quote " and \\ slash',
    'Grüße, Chloé', '\u0080 to \u00ff', 'ÿ then ā', 'é'.repeat(20) + '🚚', 'a'.repeat(17) + 'ü',
    'é'.repeat(20), `é${'a'.repeat(9)}ü${'b'.repeat(8)}ÿ${'c'.repeat(7)}\u0080`];
  for (const x of texts) {
    const result = JSON.parse(engine.execute(echoProgram(), JSON.stringify({ x })));
    assert.equal(result.output, x);
  }
});

test('a lone surrogate in an argument text arrives as U+FFFD, a pair as its character', () => {
  // Written into the JSON text itself (JSON.stringify would escape a lone surrogate).
  const texts = ['a\uD800b', '\uDC00', 'x\uD83D', '\uDE9A\uD83D', '\uD83D\uDE9A', 'é\uD800'.repeat(3)];
  for (const x of texts) {
    const result = JSON.parse(engine.execute(echoProgram(), `{"x": "${x}"}`));
    assert.equal(result.output, Buffer.from(x, 'utf8').toString('utf8'), JSON.stringify(x));
  }
});

test('large texts arrive whole, and the next small call is unaffected', () => {
  // Texts above about four million UTF-16 units are measured before they are copied.
  for (const repeat of [1000, 1_500_000]) {
    const x = 'é🚚a'.repeat(repeat);  // 4 UTF-16 units, 7 UTF-8 bytes
    const result = JSON.parse(engine.execute(echoProgram(), JSON.stringify({ x })));
    assert.equal(result.output.length, x.length);
    assert.equal(result.output, x);
    assert.equal(JSON.parse(engine.execute(echoProgram(), '{"x": "small"}')).output, 'small');
  }
});

test('a later duplicate input key replaces the earlier one', () => {
  const result = JSON.parse(engine.execute(echoProgram(), '{"x": 1, "x": "second"}'));
  assert.equal(result.output, 'second');
});

test('failed runs are results, not exceptions, and never carry a trace', () => {
  const cases = [
    {
      name: 'validation failure (unknown output node)',
      program: JSON.stringify({ ...JSON.parse(echoProgram()), outputNodeId: 'missing' }),
      inputs: '{"x": 1}',
      error: { type: 'Validation', kind: 'MissingOutputNode' },
      gasUsed: 0,
    },
    {
      name: 'missing required input',
      program: echoProgram(),
      inputs: '{}',
      error: { type: 'Validation', kind: 'InvalidInputDefinition', message: 'Missing required input: x' },
      gasUsed: 0,
    },
    {
      name: 'node failure',
      program: JSON.stringify({
        specVersion: '1.0',
        id: 'broken',
        name: 'Broken',
        nodes: [{ id: 'c', type: 'Const' }],
        edges: [],
        outputNodeId: 'c',
      }),
      inputs: '{}',
      error: { type: 'Runtime', kind: 'InternalError', message: 'Const missing value', node_id: 'c' },
      gasUsed: 10,
    },
  ];
  for (const c of cases) {
    const result = JSON.parse(engine.execute(c.program, c.inputs));
    assert.equal(result.success, false, c.name);
    assert.equal(Object.hasOwn(result, 'output'), false, c.name);
    assert.equal(Object.hasOwn(result, 'trace'), false, c.name);
    for (const [key, value] of Object.entries(c.error)) assert.equal(result.error[key], value, c.name);
    assert.equal(result.gasUsed, c.gasUsed, c.name);
    assert.match(result.executionId, UUID_V7, c.name);
  }
});

test('the example programs produce their documented output', () => {
  const expected = {
    'order-routing': {
      currency: 'EUR',
      data: { carrier: 'dhl', warehouse: 'fra-1' },
      id: 'SO-1042',
      status: 'routed',
      total: decimal('149.90'),
      type: 'express',
    },
    'plan-entitlements': {
      data: { apiCallsPerDay: decimal('50000'), seats: decimal('25'), storageGb: decimal('250') },
      id: 'acct_7731',
      item: ['api-access', 'email-support', 'advanced-analytics'],
      name: 'team',
      status: 'active',
    },
  };
  for (const [name, output] of Object.entries(expected)) {
    const { program, inputs, context } = readExample(name);
    const result = JSON.parse(engine.execute(program, inputs, context));
    assert.equal(result.success, true, name);
    assert.deepEqual(result.output, output, name);
  }
});

test('the invoice-totals example computes exact money amounts with expressions', () => {
  const { program, inputs, context } = readExample('invoice-totals');
  const result = JSON.parse(engine.execute(program, inputs, context));
  assert.equal(result.success, true);
  const { output } = result;
  assert.deepEqual(output.net, decimal('1265.90'));
  assert.deepEqual(output.discount, decimal('63.2950'));
  assert.deepEqual(output.vat, decimal('240.521000'));
  assert.deepEqual(output.total, decimal('1443.126000'));
  assert.equal(output.reference, 'C-2231-gold');
  assert.deepEqual(
    output.lines.map((line) => [line.sku, line.amount.value, line.line.value]),
    [
      ['DESK-01', '698.00', '1'],
      ['CHAIR-07', '518.00', '2'],
      ['CABLE-3M', '49.90', '3'],
    ],
  );
  assert.equal(output.firstLargeLine.sku, 'DESK-01');
  assert.equal(result.gasUsed, 150);
});

test('the sales-report example filters, joins, ranks, groups and totals the deals', () => {
  const { program, inputs, context } = readExample('sales-report');
  const result = JSON.parse(engine.execute(program, inputs, context));
  assert.equal(result.success, true);
  const { output } = result;
  assert.deepEqual(output.deals, decimal('7'));
  assert.deepEqual(output.revenue, decimal('49210.00'));
  assert.deepEqual(output.averageDeal, decimal('7030.00'));
  const ids = (lines) => lines.map((line) => line.id);
  assert.deepEqual(ids(output.topDeals), ['SO-1004', 'SO-1001', 'SO-1002']);
  assert.deepEqual(output.largestDeal, {
    amount: decimal('15750.00'),
    id: 'SO-1004',
    region: 'West',
    rep: 'Dev Patel',
  });
  // Groups in key order, each ranked by amount; the deal of an unknown rep kept by the
  // left join under "Unassigned".
  assert.deepEqual(Object.keys(output.byRegion), ['North', 'South', 'Unassigned', 'West']);
  assert.deepEqual(
    Object.fromEntries(Object.entries(output.byRegion).map(([region, lines]) => [region, ids(lines)])),
    {
      North: ['SO-1001', 'SO-1007', 'SO-1005'],
      South: ['SO-1002'],
      Unassigned: ['SO-1009'],
      West: ['SO-1004', 'SO-1008'],
    },
  );
  assert.equal(output.byRegion.North[1].rep, 'Chloé Martin');
});

test('the order-routing example follows a pinned route and unknown regions', () => {
  const { program, inputs } = readExample('order-routing');
  const base = JSON.parse(inputs);
  const run = (changes) =>
    JSON.parse(engine.execute(program, JSON.stringify({ ...base, ...changes }))).output;
  assert.deepEqual(run({ pinnedRoute: { warehouse: 'ams-3', carrier: 'postnl' } }).data, {
    carrier: 'postnl',
    warehouse: 'ams-3',
  });
  assert.deepEqual(run({ region: 'LATAM', express: false }), {
    ...run({}),
    data: { carrier: 'none', warehouse: 'manual-review' },
    type: 'standard',
  });
});

test('repeating a call gives the same result: the read-program cache is invisible', () => {
  const invalid = JSON.stringify({ ...JSON.parse(echoProgram('cached')), outputNodeId: 'nope' });
  for (const program of [echoProgram('cached'), invalid]) {
    const first = engine.execute(program, '{"x": [1, 2]}', CONTEXT);
    const second = new RuntimeEngine().execute(program, '{"x": [1, 2]}', CONTEXT);
    assert.deepEqual(stable(second), stable(first));
  }
  const unreadable = '{"specVersion": "1.0"';
  const thrown = [];
  for (let i = 0; i < 2; i++) {
    try {
      engine.execute(unreadable, '{}');
    } catch (error) {
      thrown.push({ code: error.code, message: error.message });
    }
  }
  assert.equal(thrown.length, 2);
  assert.deepEqual(thrown[1], thrown[0]);
  // Programs that share an id but differ in content never share a cache entry.
  const constant = (value) =>
    JSON.stringify({
      specVersion: '1.0',
      id: 'same-id',
      name: 'Constant',
      nodes: [{ id: 'c', type: 'Const', data: { value } }],
      edges: [],
      outputNodeId: 'c',
    });
  for (const value of ['one', 'two', 'one']) {
    assert.equal(JSON.parse(engine.execute(constant(value), '{}')).output, value);
  }
  // A text that differs only in whitespace is a different cache key but the same program.
  const spaced = ` ${echoProgram('cached')}\n`;
  assert.deepEqual(
    stable(engine.execute(spaced, '{"x": [1, 2]}', CONTEXT)),
    stable(engine.execute(echoProgram('cached'), '{"x": [1, 2]}', CONTEXT)),
  );
});
