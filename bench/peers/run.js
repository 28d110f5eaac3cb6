#!/usr/bin/env node
'use strict';
// The peer benchmark: korvel side by side with zen-engine, jsonata, json-logic-js,
// quickjs-emscripten and plain JavaScript on the workloads in workloads/, in one process with
// interleaved rounds and medians. Prints a table and writes results.md and chart.svg here.
// With --runs N each workload is measured N times over; the tables show the run whose korvel
// time is the median, and a summary gives each run's ratios to the fastest peer and to the
// text floor with their spread.
//   node bench/peers/run.js [--runs N] [--rounds N] [--warmup N] [--only a,b] [--engines x,y]
//                           [--no-memory]
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { runWorkload, peakMemory } = require('./harness');
const { loadQuickJs } = require('./workloads/common');

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
}
const runs = Number(option('runs', 3));
const rounds = Number(option('rounds', 7));
const warmup = Number(option('warmup', 2));
const only = option('only', null)?.split(',');
const engines = option('engines', null)?.split(',');
const measureMemory = !process.argv.includes('--no-memory');

const WORKLOADS = ['decision', 'mapreduce', 'pipeline', 'text'];
const PEERS = ['zen', 'jsonata', 'jsonlogic', 'quickjs'];
const ENGINE_NAMES = { korvel: 'korvel (prepared)', korvelExecute: 'korvel (execute)', zen: 'zen-engine', jsonata: 'jsonata', jsonlogic: 'json-logic-js',
  quickjs: 'quickjs-emscripten', plainjs: 'plain JavaScript' };

function formatTime(ms) {
  if (ms === undefined) return '';
  if (ms < 1) return `${(ms * 1000).toFixed(1)} µs`;
  return `${ms.toFixed(2)} ms`;
}

function table(result) {
  const korvel = result.rows.find((row) => row.engine === 'korvel')?.ms;
  const plain = result.rows.find((row) => row.engine === 'plainjs')?.ms;
  const lines = [
    `### ${result.workload.title}`,
    '',
    '| engine | ops/s | time per op | vs plain JS | vs korvel | peak RSS |',
    '|---|---:|---:|---:|---:|---:|',
  ];
  for (const row of result.rows) {
    const name = ENGINE_NAMES[row.engine] || row.engine;
    if (row.ms === undefined) {
      lines.push(`| ${name} | ${row.status} | | | | |`);
      continue;
    }
    lines.push(`| ${name} | ${(1000 / row.ms).toFixed(row.ms < 1 ? 0 : 1)} | ${formatTime(row.ms)} | ` +
      `${plain ? (row.ms / plain).toFixed(2) + '×' : ''} | ${korvel ? (row.ms / korvel).toFixed(2) + '×' : ''} | ` +
      `${row.rssMiB ? row.rssMiB.toFixed(0) + ' MiB' : ''} |`);
  }
  if (result.floor !== undefined) {
    lines.push(`| text floor | ${(1000 / result.floor).toFixed(0)} | ${formatTime(result.floor)} | | ` +
      `${korvel ? (result.floor / korvel).toFixed(2) + '×' : ''} | |`);
  }
  return lines.join('\n');
}

// The two ratios the engine is judged by in one run of a workload: the fastest peer's time
// over korvel's (how many times faster korvel is) and korvel's time over the text floor.
function ratios(result) {
  const korvel = result.rows.find((row) => row.engine === 'korvel')?.ms;
  const peers = result.rows.filter((row) => PEERS.includes(row.engine) && row.ms !== undefined);
  const fastest = peers.reduce((best, row) => (!best || row.ms < best.ms ? row : best), null);
  return {
    korvel,
    fastest: fastest && ENGINE_NAMES[fastest.engine],
    speedup: fastest && korvel ? fastest.ms / korvel : undefined,
    floor: result.floor !== undefined && korvel ? korvel / result.floor : undefined,
  };
}

const spread = (values) => `${values.map((v) => v.toFixed(2)).join(' / ')} (${Math.min(...values).toFixed(2)}–${Math.max(...values).toFixed(2)})`;

// One line per workload over all its runs: the ratios of each run and their range.
function summary(perWorkload) {
  const lines = [
    `### Targets over ${runs} run${runs === 1 ? '' : 's'}`,
    '',
    '| workload | fastest peer | korvel faster by (≥ 2×) | korvel / text floor (≤ 2×) |',
    '|---|---|---:|---:|',
  ];
  for (const results of perWorkload) {
    const each = results.map(ratios);
    const speedups = each.map((r) => r.speedup).filter((v) => v !== undefined);
    const floors = each.map((r) => r.floor).filter((v) => v !== undefined);
    lines.push(`| ${results[0].workload.name} | ${each[0].fastest || 'none'} | ` +
      `${speedups.length ? spread(speedups) + '×' : ''} | ${floors.length ? spread(floors) + '×' : ''} |`);
  }
  return lines.join('\n');
}

// A horizontal bar chart of time per op relative to korvel (log scale), one group per workload.
function chart(results) {
  const colors = { korvel: '#0969da', korvelExecute: '#54aeff', zen: '#8250df', jsonata: '#bf8700', jsonlogic: '#1a7f37', quickjs: '#cf222e', plainjs: '#57606a' };
  const barHeight = 14;
  const left = 150;
  const width = 700;
  let y = 30;
  const parts = [];
  const scale = (ratio) => Math.max(2, ((Math.log10(ratio) + 1) / 3) * (width - left - 130));
  for (const result of results) {
    const korvel = result.rows.find((row) => row.engine === 'korvel')?.ms;
    parts.push(`<text x="0" y="${y}" font-weight="bold">${result.workload.title.replace(/&/g, '&amp;').replace(/</g, '&lt;')}</text>`);
    y += 8;
    for (const row of result.rows) {
      if (row.ms === undefined || !korvel) continue;
      const ratio = row.ms / korvel;
      y += barHeight + 4;
      parts.push(`<text x="${left - 6}" y="${y - 3}" text-anchor="end">${ENGINE_NAMES[row.engine]}</text>`);
      parts.push(`<rect x="${left}" y="${y - barHeight}" width="${scale(ratio).toFixed(1)}" height="${barHeight}" fill="${colors[row.engine] || '#999'}"/>`);
      parts.push(`<text x="${left + scale(ratio) + 4}" y="${y - 3}">${ratio.toFixed(2)}×</text>`);
    }
    y += 24;
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${y}" font-family="sans-serif" font-size="12">\n` +
    `<text x="0" y="14" fill="#57606a">time per op relative to korvel (log scale; shorter is faster)</text>\n${parts.join('\n')}\n</svg>\n`;
}

(async () => {
  await loadQuickJs();
  const results = [];
  const perWorkload = [];
  for (const name of WORKLOADS) {
    if (only && !only.includes(name)) continue;
    const file = path.join(__dirname, 'workloads', `${name}.js`);
    if (!fs.existsSync(file)) continue;
    const workload = require(file);
    const all = [];
    for (let run = 0; run < runs; run++) all.push(await runWorkload(workload, { rounds, warmup, engines }));
    const byKorvel = [...all].sort((a, b) => (ratios(a).korvel ?? 0) - (ratios(b).korvel ?? 0));
    const result = byKorvel[(byKorvel.length - 1) >> 1];
    if (measureMemory) {
      for (const row of result.rows) if (row.ms !== undefined) row.rssMiB = peakMemory(file, row.engine);
    }
    results.push(result);
    perWorkload.push(all);
    console.log(table(result) + '\n');
  }
  const header = `Node ${process.version}, ${os.cpus().length} × ${os.cpus()[0].model.trim()}; ` +
    `medians of ${rounds} interleaved rounds after ${warmup} warm-up calls, ${runs} run${runs === 1 ? '' : 's'} ` +
    `(tables: the run with the median korvel time); ${new Date().toISOString().slice(0, 10)}.`;
  const targets = summary(perWorkload);
  console.log(targets + '\n');
  fs.writeFileSync(path.join(__dirname, 'results.md'),
    `${header}\n\n${targets}\n\n${results.map(table).join('\n\n')}\n`);
  fs.writeFileSync(path.join(__dirname, 'chart.svg'), chart(results));
  console.log(header);
})();
