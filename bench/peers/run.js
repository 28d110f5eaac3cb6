#!/usr/bin/env node
'use strict';
// The peer benchmark: korvel side by side with zen-engine, jsonata, json-logic-js,
// quickjs-emscripten and plain JavaScript on the workloads in workloads/, in one process with
// interleaved rounds and medians. Prints a table and writes results.md and chart.svg here.
//   node bench/peers/run.js [--rounds N] [--warmup N] [--only a,b] [--engines x,y] [--no-memory]
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { runWorkload, peakMemory } = require('./harness');
const { loadQuickJs } = require('./workloads/common');

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
}
const rounds = Number(option('rounds', 7));
const warmup = Number(option('warmup', 2));
const only = option('only', null)?.split(',');
const engines = option('engines', null)?.split(',');
const measureMemory = !process.argv.includes('--no-memory');

const WORKLOADS = ['decision', 'mapreduce', 'pipeline', 'text'];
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
  for (const name of WORKLOADS) {
    if (only && !only.includes(name)) continue;
    const file = path.join(__dirname, 'workloads', `${name}.js`);
    if (!fs.existsSync(file)) continue;
    const workload = require(file);
    const result = await runWorkload(workload, { rounds, warmup, engines });
    if (measureMemory) {
      for (const row of result.rows) if (row.ms !== undefined) row.rssMiB = peakMemory(file, row.engine);
    }
    results.push(result);
    console.log(table(result) + '\n');
  }
  const header = `Node ${process.version}, ${os.cpus().length} × ${os.cpus()[0].model.trim()}; ` +
    `medians of ${rounds} interleaved rounds after ${warmup} warm-up calls; ${new Date().toISOString().slice(0, 10)}.`;
  fs.writeFileSync(path.join(__dirname, 'results.md'), `${header}\n\n${results.map(table).join('\n\n')}\n`);
  fs.writeFileSync(path.join(__dirname, 'chart.svg'), chart(results));
  console.log(header);
})();
