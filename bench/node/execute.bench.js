#!/usr/bin/env node
'use strict';
// Times RuntimeEngine.execute for a small program of value nodes (9 nodes, JSON in and out).
//   node bench/node/execute.bench.js [--rounds N] [--iterations N]
// "warm" runs the same program text every call, so the read-program cache answers;
// "cold" gives every call a program text of its own (a different id), so every call reads
// and checks its program. Each figure is the median of several rounds, in microseconds.
const { RuntimeEngine } = require('../..');

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
}
const ROUNDS = option('rounds', 7);
const ITERATIONS = option('iterations', 20000);

function programWithId(id) {
  return JSON.stringify({
    specVersion: '1.0',
    id,
    name: 'Checkout quote',
    inputs: [
      { name: 'tier', type: 'String' },
      { name: 'amount', type: 'Decimal' },
      { name: 'express', type: 'Boolean' },
    ],
    nodes: [
      { id: 'tier', type: 'InputRef', data: { input_name: 'tier' } },
      { id: 'amount', type: 'InputRef', data: { input_name: 'amount' } },
      { id: 'express', type: 'InputRef', data: { input_name: 'express' } },
      {
        id: 'discount',
        type: 'Match',
        data: {
          config: {
            cases: [
              { pattern: 'gold', value: { _type: 'Decimal', value: '0.15' } },
              { pattern: 'silver', value: { _type: 'Decimal', value: '0.05' } },
            ],
            default: { _type: 'Decimal', value: '0' },
          },
        },
      },
      { id: 'air', type: 'Const', data: { value: { carrier: 'air', days: 1 } } },
      { id: 'ground', type: 'Const', data: { value: { carrier: 'ground', days: 4 } } },
      { id: 'shipping', type: 'IfElse' },
      { id: 'quote', type: 'ObjectBuilder', data: { template: { currency: 'EUR' } } },
      { id: 'out', type: 'Output' },
    ],
    edges: [
      { id: 'e1', source: 'tier', target: 'discount', targetHandle: 'value' },
      { id: 'e2', source: 'express', target: 'shipping', targetHandle: 'condition' },
      { id: 'e3', source: 'air', target: 'shipping', targetHandle: 'then' },
      { id: 'e4', source: 'ground', target: 'shipping', targetHandle: 'else' },
      { id: 'e5', source: 'amount', target: 'quote', targetHandle: 'amount' },
      { id: 'e6', source: 'discount', target: 'quote', targetHandle: 'value' },
      { id: 'e7', source: 'shipping', target: 'quote', targetHandle: 'data' },
      { id: 'e8', source: 'quote', target: 'out', targetHandle: 'value' },
    ],
    outputNodeId: 'out',
  });
}

const INPUTS = JSON.stringify({
  tier: 'gold',
  amount: { _type: 'Decimal', value: '249.90' },
  express: true,
});
const CONTEXT = JSON.stringify({ now: '2024-03-01T12:00:00+00:00', causationId: 'bench' });

const engine = new RuntimeEngine();
const warmProgram = programWithId('quote');
// The cold texts differ in their id only; they are made before timing starts.
const [coldPrefix, coldSuffix] = programWithId('@ID@').split('@ID@');
let coldCounter = 0;

const check = JSON.parse(engine.execute(warmProgram, INPUTS, CONTEXT));
if (!check.success) throw new Error(`benchmark program failed: ${JSON.stringify(check.error)}`);

// Microseconds per call of one round of `iterations` calls.
function round(makeProgram, iterations) {
  const programs = new Array(iterations);
  for (let i = 0; i < iterations; i++) programs[i] = makeProgram();
  const start = process.hrtime.bigint();
  for (let i = 0; i < iterations; i++) engine.execute(programs[i], INPUTS, CONTEXT);
  const elapsed = process.hrtime.bigint() - start;
  return Number(elapsed) / 1000 / iterations;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function measure(name, makeProgram) {
  round(makeProgram, Math.max(1000, ITERATIONS >> 4));  // warm-up
  const rounds = [];
  for (let r = 0; r < ROUNDS; r++) rounds.push(round(makeProgram, ITERATIONS));
  const min = Math.min(...rounds);
  const max = Math.max(...rounds);
  console.log(
    `${name.padEnd(34)} ${median(rounds).toFixed(2).padStart(8)} us/call` +
      `   (min ${min.toFixed(2)}, max ${max.toFixed(2)}; ${ROUNDS} rounds x ${ITERATIONS})`,
  );
}

console.log(`node ${process.version}, program ${warmProgram.length} bytes, 9 nodes`);
measure('execute, cache warm (same text)', () => warmProgram);
measure('execute, cache cold (new text)', () => coldPrefix + `quote-${coldCounter++}` + coldSuffix);
