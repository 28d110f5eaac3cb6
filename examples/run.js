#!/usr/bin/env node
'use strict';
// Runs one example program through the Node binding and prints its result record.
//   node examples/run.js [NAME]     (NAME is a folder of examples/, default order-routing)
// The folder holds program.json, inputs.json and optionally context.json; without a context
// the run gets a fresh one made from the current time.
const fs = require('node:fs');
const path = require('node:path');
const { RuntimeEngine } = require('..');

const name = process.argv[2] || 'order-routing';
const folder = path.join(__dirname, name);
if (!fs.existsSync(path.join(folder, 'program.json'))) {
  const known = fs
    .readdirSync(__dirname, { withFileTypes: true })
    .filter((entry) => entry.isDirectory())
    .map((entry) => entry.name);
  console.error(`run.js: no example named '${name}' (examples: ${known.join(', ')})`);
  process.exit(2);
}

const read = (file) => fs.readFileSync(path.join(folder, file), 'utf8');
const contextFile = path.join(folder, 'context.json');
const context = fs.existsSync(contextFile) ? read('context.json') : null;

const engine = new RuntimeEngine();
const result = JSON.parse(engine.execute(read('program.json'), read('inputs.json'), context));
console.log(JSON.stringify(result, null, 2));
process.exitCode = result.success ? 0 : 1;
