#!/usr/bin/env node
// The training run behind the addon's profile-guided build (see build-addon.js): runs the
// example programs and the benchmark workloads through the instrumented addon given as the
// argument, through `execute` and through prepared programs, so that the compiler learns
// which paths of the engine real programs take. Results are checked: a training run that
// fails stops the build rather than train on error paths.
//   node scripts/train-addon.js path/to/korvel_node.node
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const addon = require(path.resolve(process.argv[2]));
const engine = new addon.RuntimeEngine();
const CONTEXT = JSON.stringify({ now: '2024-06-01T12:00:00Z', causationId: 'training' });

function check(resultText, what) {
  const result = JSON.parse(resultText);
  if (!result.success) throw new Error(`training: ${what} failed: ${JSON.stringify(result.error)}`);
}

// Each example a few hundred times: its program, inputs and (when it has one) context.
const examples = path.join(root, 'examples');
const exampleFolders = fs.existsSync(examples) ? fs.readdirSync(examples, { withFileTypes: true }) : [];
for (const entry of exampleFolders) {
  if (!entry.isDirectory()) continue;
  const read = (file) => {
    const at = path.join(examples, entry.name, file);
    return fs.existsSync(at) ? fs.readFileSync(at, 'utf8') : undefined;
  };
  const program = read('program.json');
  if (program === undefined) continue;
  const inputs = read('inputs.json');
  const context = read('context.json') ?? CONTEXT;
  const prepared = engine.prepare(program);
  for (let i = 0; i < 300; i++) {
    check(engine.execute(program, inputs, context), entry.name);
    check(prepared.execute(inputs, context), entry.name);
  }
}

// The workloads at their benchmark sizes: many small decisions, a few large runs of the rest.
const workloads = path.join(root, 'bench', 'peers', 'workloads');
const calls = { decision: 20000, mapreduce: 3, pipeline: 3, text: 8 };
for (const [name, count] of Object.entries(calls)) {
  const file = path.join(workloads, `${name}.js`);
  if (!fs.existsSync(file)) continue;  // an installed package may leave the benchmarks out
  const workload = require(file);
  const inputs = JSON.stringify(workload.makeInput());
  const prepared = engine.prepare(workload.programText);
  for (let i = 0; i < count; i++) {
    check(prepared.execute(inputs, CONTEXT), name);
    if (i % 4 === 0) check(engine.execute(workload.programText, inputs, CONTEXT), name);
  }
}
