#!/usr/bin/env node
'use strict';
// How long a 100,000-record Map blocks the event loop: the longest gap a 1 ms timer sees
// while `execute` runs, against while `executeAsync` runs (median of several runs each).
//   node bench/node/event-loop.bench.js [--rounds N]
const { RuntimeEngine } = require('../..');
const mapreduce = require('../peers/workloads/mapreduce.js');

const at = process.argv.indexOf('--rounds');
const ROUNDS = at > 0 ? Number(process.argv[at + 1]) : 7;
const engine = new RuntimeEngine();
const program = JSON.stringify({
  specVersion: '1.0', id: 'map100k', name: 'Map of 100,000 records',
  inputs: [{ name: 'records', type: 'Array' }],
  nodes: [
    { id: 'records', type: 'InputRef', data: { input_name: 'records' } },
    { id: 'amounts', type: 'Map', data: { expression: 'item.price * item.qty' } },
    { id: 'out', type: 'Output' },
  ],
  edges: [
    { id: 'e1', source: 'records', target: 'amounts', targetHandle: 'array' },
    { id: 'e2', source: 'amounts', target: 'out', targetHandle: 'value' },
  ],
  outputNodeId: 'out',
});
const inputs = JSON.stringify(mapreduce.makeInput());

// The longest gap (ms) between the ticks of a 1 ms timer while `work` runs: how long the
// event loop could not answer anything else.
async function longestDelay(work) {
  let last = performance.now();
  let longest = 0;
  const ticker = setInterval(() => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
  }, 1);
  await new Promise((resolve) => setTimeout(resolve, 20));
  longest = 0;
  const start = performance.now();
  await new Promise((resolve, reject) => setTimeout(() => Promise.resolve(work()).then(resolve, reject), 0));
  const totalMs = performance.now() - start;
  await new Promise((resolve) => setTimeout(resolve, 20));
  clearInterval(ticker);
  return { blockedMs: longest, totalMs };
}

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

(async () => {
  engine.execute(program, inputs);  // warm the caches
  const rows = { execute: [], executeAsync: [] };
  for (let round = 0; round < ROUNDS; round++) {
    rows.execute.push(await longestDelay(async () => engine.execute(program, inputs)));
    rows.executeAsync.push(await longestDelay(() => engine.executeAsync(program, inputs)));
  }
  for (const [name, samples] of Object.entries(rows)) {
    console.log(`${name}: longest event-loop delay ${median(samples.map((s) => s.blockedMs)).toFixed(1)} ms ` +
      `(run ${median(samples.map((s) => s.totalMs)).toFixed(1)} ms), median of ${ROUNDS}`);
  }
})();
