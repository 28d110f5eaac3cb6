#!/usr/bin/env node
'use strict';
// Records per second of `korvel run --inputs-lines` on a small decision program (the peer
// benchmark's order discount: 8 nodes, a tier and five lines in), with 1 and 2 threads.
//   node bench/node/batch.bench.js [--lines N] [--rounds N]
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const option = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const LINES = option('lines', 1000000);
const ROUNDS = option('rounds', 3);
const cli = [path.join(root, 'build', 'release', 'cli', 'korvel'), path.join(root, 'build', 'dev', 'cli', 'korvel'),
  path.join(root, 'build', 'addon', 'cli', 'korvel')].find((file) => fs.existsSync(file));
if (!cli) throw new Error('build the korvel command first (cmake --build --preset release)');

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvel-batch-'));
const decision = require('../peers/workloads/decision.js');
const programFile = path.join(dir, 'program.json');
fs.writeFileSync(programFile, decision.programText);
const contextFile = path.join(dir, 'context.json');
fs.writeFileSync(contextFile, JSON.stringify({ now: '2024-06-01T12:00:00Z', causationId: 'batch' }));
const linesFile = path.join(dir, 'lines.jsonl');
const tiers = ['gold', 'silver', 'bronze'];
const out = fs.openSync(linesFile, 'w');
for (let i = 0; i < LINES; i += 10000) {
  let chunk = '';
  for (let k = i; k < Math.min(LINES, i + 10000); k++) {
    const input = decision.makeInput();
    input.tier = tiers[k % 3];
    input.items[0].qty = (k % 9) + 1;
    chunk += JSON.stringify(input) + '\n';
  }
  fs.writeSync(out, chunk);
}
fs.closeSync(out);

console.log(`${LINES} lines (${(fs.statSync(linesFile).size / 1e6).toFixed(0)} MB) with ${path.relative(root, cli)}`);
for (const threads of [1, 2]) {
  const rates = [];
  for (let round = 0; round < ROUNDS; round++) {
    const start = process.hrtime.bigint();
    const run = spawnSync(cli, ['run', programFile, '--context', contextFile, '--inputs-lines', linesFile,
      '--threads', String(threads)], { stdio: ['ignore', 'ignore', 'inherit'] });
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    if (run.status !== 0) throw new Error(`korvel exited ${run.status}`);
    rates.push(LINES / seconds);
  }
  rates.sort((a, b) => a - b);
  console.log(`threads ${threads}: median ${Math.round(rates[rates.length >> 1])} records/s ` +
    `(min ${Math.round(rates[0])}, max ${Math.round(rates[rates.length - 1])})`);
}
fs.rmSync(dir, { recursive: true });
