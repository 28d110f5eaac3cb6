'use strict';
// Shared fixtures of the Node tests: small program documents and the example files.
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');

// A program that echoes its input "x" through an Output node (2 nodes, 20 gas).
function echoProgram(id = 'echo') {
  return JSON.stringify({
    specVersion: '1.0',
    id,
    name: 'Echo',
    inputs: [{ name: 'x', type: 'Any' }],
    nodes: [
      { id: 'in', type: 'InputRef', data: { input_name: 'x' } },
      { id: 'out', type: 'Output' },
    ],
    edges: [{ id: 'e', source: 'in', target: 'out', targetHandle: 'value' }],
    outputNodeId: 'out',
  });
}

function readExample(name) {
  const folder = path.join(root, 'examples', name);
  const read = (file) => fs.readFileSync(path.join(folder, file), 'utf8');
  return {
    program: read('program.json'),
    inputs: read('inputs.json'),
    context: fs.existsSync(path.join(folder, 'context.json')) ? read('context.json') : null,
  };
}

const decimal = (text) => ({ _type: 'Decimal', value: text });

// The result record without the fields that differ from run to run.
function stable(resultJson) {
  const { executionId, durationMs, ...rest } = JSON.parse(resultJson);
  return rest;
}

module.exports = { root, echoProgram, readExample, decimal, stable };
