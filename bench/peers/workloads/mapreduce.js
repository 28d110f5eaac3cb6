'use strict';
// (b) A Map and a Reduce over 100,000 records: the total of price x quantity.
const c = require('./common');

const program = JSON.stringify({
  specVersion: '1.0', id: 'bench-mapreduce', name: 'Order total',
  inputs: [{ name: 'records', type: 'Array' }],
  nodes: [
    { id: 'records', type: 'InputRef', data: { input_name: 'records' } },
    { id: 'amounts', type: 'Map', data: { expression: 'item.price * item.qty' } },
    { id: 'total', type: 'Reduce', data: { expression: 'acc + item' } },
    { id: 'zero', type: 'Const', data: { value: 0 } },
    { id: 'out', type: 'Output' },
  ],
  edges: [
    { id: 'e1', source: 'records', target: 'amounts', targetHandle: 'array' },
    { id: 'e2', source: 'amounts', target: 'total', targetHandle: 'array' },
    { id: 'e3', source: 'zero', target: 'total', targetHandle: 'initial' },
    { id: 'e4', source: 'total', target: 'out', targetHandle: 'value' },
  ],
  outputNodeId: 'out',
});

const js = (input) => {
  let total = 0;
  for (const r of input.records) total += r.price * r.qty;
  return total;
};

module.exports = {
  programText: program,
  name: 'mapreduce',
  title: '(b) Map and Reduce over 100,000 records',
  iterations: 3,
  makeInput: () => ({
    records: Array.from({ length: 100000 }, (_, i) => ({ id: i, price: ((i * 37) % 10000) / 100, qty: (i % 7) + 1 })),
  }),
  textFloor: c.textFloor(program),
  engines: {
    korvel: { prepare: c.korvelRunner(program) },
    korvelExecute: { prepare: c.korvelExecuteRunner(program) },
    zen: {
      prepare: c.zenRunner({
        nodes: [
          { id: 'in', type: 'inputNode', name: 'Request', position: { x: 0, y: 0 } },
          {
            id: 'sum', type: 'expressionNode', name: 'Total', position: { x: 200, y: 0 },
            content: { expressions: [{ id: 'x', key: 'total', value: 'sum(map(records, #.price * #.qty))' }] },
          },
          { id: 'out', type: 'outputNode', name: 'Response', position: { x: 400, y: 0 } },
        ],
        edges: [
          { id: 'z1', sourceId: 'in', targetId: 'sum', type: 'edge' },
          { id: 'z2', sourceId: 'sum', targetId: 'out', type: 'edge' },
        ],
      }),
    },
    jsonata: { prepare: c.jsonataRunner('$sum(records.(price * qty))') },
    jsonlogic: {
      prepare: c.jsonLogicRunner({
        reduce: [{ map: [{ var: 'records' }, { '*': [{ var: 'price' }, { var: 'qty' }] }] },
          { '+': [{ var: 'current' }, { var: 'accumulator' }] }, 0],
      }),
    },
    quickjs: { prepare: c.quickjsRunner(js.toString()) },
    plainjs: { prepare: (input) => ({ run: () => js(input) }) },
  },
  project: (answer) => (answer && typeof answer === 'object' && 'total' in answer ? answer.total : answer),
};
