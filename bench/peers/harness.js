'use strict';
// The side-by-side harness: every engine of a workload is timed in the same process in
// interleaved rounds (A B C ... A B C ...), after a warm-up, and each figure is the median of
// its rounds. Results are checked against the plain JavaScript answer before anything is
// timed. Peak memory is measured per engine in a child process of its own.

const { spawnSync } = require('node:child_process');
const path = require('node:path');

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// Compares two answers, treating tagged decimals and numbers as numbers equal to within a
// relative 1e-9 (floats against exact decimals).
function sameAnswer(a, b) {
  const number = (v) => (v !== null && typeof v === 'object' && v._type === 'Decimal' ? Number(v.value) : v);
  a = number(a);
  b = number(b);
  if (typeof a === 'number' && typeof b === 'number') {
    return a === b || Math.abs(a - b) <= 1e-9 * Math.max(Math.abs(a), Math.abs(b));
  }
  if (Array.isArray(a) || Array.isArray(b)) {
    return Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((x, i) => sameAnswer(x, b[i]));
  }
  if (a && b && typeof a === 'object' && typeof b === 'object') {
    const ka = Object.keys(a).sort();
    const kb = Object.keys(b).sort();
    return sameAnswer(ka, kb) && ka.every((k) => sameAnswer(a[k], b[k]));
  }
  return a === b;
}

// Times `run` (sync or async) for `iterations` calls; returns milliseconds per call.
async function timeCalls(run, iterations) {
  const start = process.hrtime.bigint();
  for (let i = 0; i < iterations; i++) {
    const out = run();
    if (out && typeof out.then === 'function') await out;
  }
  return Number(process.hrtime.bigint() - start) / 1e6 / iterations;
}

// Runs one workload: checks every engine's answer, then times them in interleaved rounds.
async function runWorkload(workload, { rounds, warmup, engines: only }) {
  const input = workload.makeInput();
  const reference = await workload.engines.plainjs.prepare(input).run();
  const rows = [];
  const runners = [];
  for (const [name, engine] of Object.entries(workload.engines)) {
    if (only && !only.includes(name)) continue;
    if (!engine) {
      rows.push({ engine: name, status: 'cannot express this workload' });
      continue;
    }
    let prepared;
    try {
      prepared = engine.prepare(input);
      const answer = await prepared.run();
      if (!sameAnswer(workload.project ? workload.project(answer) : answer, reference)) {
        rows.push({ engine: name, status: 'wrong answer' });
        console.error(`${workload.name}/${name}: wrong answer`, JSON.stringify(answer).slice(0, 300));
        continue;
      }
    } catch (error) {
      rows.push({ engine: name, status: `failed: ${error.message}` });
      continue;
    }
    const row = { engine: name, samples: [] };
    rows.push(row);
    runners.push({ row, run: prepared.run });
  }
  const floor = { engine: 'text floor', samples: [] };
  if (workload.textFloor) runners.push({ row: floor, run: workload.textFloor(input) });
  for (const { run } of runners) await timeCalls(run, Math.min(warmup, workload.iterations));
  for (let round = 0; round < rounds; round++) {
    for (const { row, run } of runners) row.samples.push(await timeCalls(run, workload.iterations));
  }
  for (const row of [...rows, floor]) {
    if (row.samples && row.samples.length) row.ms = median(row.samples);
  }
  return { workload, rows, floor: floor.ms };
}

// Peak resident memory (MiB) of a child process that runs one engine on one workload.
function peakMemory(workloadFile, engine) {
  const child = spawnSync(process.execPath, [path.join(__dirname, 'memory-probe.js'), workloadFile, engine], {
    encoding: 'utf8',
    timeout: 120000,
  });
  const value = Number(child.stdout.trim());
  return Number.isFinite(value) && value > 0 ? value : undefined;
}

module.exports = { median, sameAnswer, timeCalls, runWorkload, peakMemory };
