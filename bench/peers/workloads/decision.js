'use strict';
// (a) One small decision per call: a customer tier and five order lines in; the subtotal,
// the tier's discount and the total out. Eight nodes in korvel.
const c = require('./common');

const programText = JSON.stringify({
  specVersion: '1.0', id: 'bench-decision', name: 'Order discount',
  inputs: [{ name: 'tier', type: 'String' }, { name: 'items', type: 'Array' }],
  nodes: [
    { id: 'tier', type: 'InputRef', data: { input_name: 'tier' } },
    { id: 'items', type: 'InputRef', data: { input_name: 'items' } },
    { id: 'lines', type: 'Map', data: { expression: 'item.price * item.qty' } },
    { id: 'subtotal', type: 'Reduce', data: { expression: 'acc + item' } },
    { id: 'zero', type: 'Const', data: { value: 0 } },
    {
      id: 'rate', type: 'Match',
      data: { config: { cases: [{ pattern: 'gold', value: 0.15 }, { pattern: 'silver', value: 0.05 }], default: 0 } },
    },
    { id: 'quote', type: 'Expr', data: { expression: '{subtotal: a, discount: a * b, total: a - a * b}' } },
    { id: 'out', type: 'Output' },
  ],
  edges: [
    { id: 'e1', source: 'items', target: 'lines', targetHandle: 'array' },
    { id: 'e2', source: 'lines', target: 'subtotal', targetHandle: 'array' },
    { id: 'e3', source: 'zero', target: 'subtotal', targetHandle: 'initial' },
    { id: 'e4', source: 'tier', target: 'rate', targetHandle: 'value' },
    { id: 'e5', source: 'subtotal', target: 'quote', targetHandle: 'a' },
    { id: 'e6', source: 'rate', target: 'quote', targetHandle: 'b' },
    { id: 'e7', source: 'quote', target: 'out', targetHandle: 'value' },
  ],
  outputNodeId: 'out',
});

const js = (input) => {
  let subtotal = 0;
  for (const item of input.items) subtotal += item.price * item.qty;
  const rate = input.tier === 'gold' ? 0.15 : input.tier === 'silver' ? 0.05 : 0;
  return { subtotal, discount: subtotal * rate, total: subtotal - subtotal * rate };
};

const zenGraph = {
  nodes: [
    { id: 'in', type: 'inputNode', name: 'Request', position: { x: 0, y: 0 } },
    {
      id: 'sub', type: 'expressionNode', name: 'Subtotal', position: { x: 200, y: 0 },
      content: { expressions: [
        { id: 'x1', key: 'subtotal', value: 'sum(map(items, #.price * #.qty))' },
        { id: 'x2', key: 'rate', value: "tier == 'gold' ? 0.15 : (tier == 'silver' ? 0.05 : 0)" },
      ] },
    },
    {
      id: 'quote', type: 'expressionNode', name: 'Quote', position: { x: 400, y: 0 },
      content: { expressions: [
        { id: 'y1', key: 'subtotal', value: 'subtotal' },
        { id: 'y2', key: 'discount', value: 'subtotal * rate' },
        { id: 'y3', key: 'total', value: 'subtotal - subtotal * rate' },
      ] },
    },
    { id: 'out', type: 'outputNode', name: 'Response', position: { x: 600, y: 0 } },
  ],
  edges: [
    { id: 'z1', sourceId: 'in', targetId: 'sub', type: 'edge' },
    { id: 'z2', sourceId: 'sub', targetId: 'quote', type: 'edge' },
    { id: 'z3', sourceId: 'quote', targetId: 'out', type: 'edge' },
  ],
};

module.exports = {
  programText,
  name: 'decision',
  title: '(a) one small decision per call (8 nodes, a tier and 5 lines)',
  iterations: 2000,
  makeInput: () => ({
    tier: 'gold',
    items: [
      { price: 19.99, qty: 2 }, { price: 5.5, qty: 10 }, { price: 120, qty: 1 },
      { price: 0.99, qty: 25 }, { price: 42.42, qty: 3 },
    ],
  }),
  textFloor: c.textFloor(programText),
  engines: {
    korvel: { prepare: c.korvelRunner(programText) },
    korvelExecute: { prepare: c.korvelExecuteRunner(programText) },
    zen: { prepare: c.zenRunner(zenGraph) },
    jsonata: {
      prepare: c.jsonataRunner(`(
        $subtotal := $sum(items.(price * qty));
        $rate := tier = 'gold' ? 0.15 : (tier = 'silver' ? 0.05 : 0);
        { 'subtotal': $subtotal, 'discount': $subtotal * $rate, 'total': $subtotal - $subtotal * $rate }
      )`),
    },
    jsonlogic: {
      // json-logic builds no objects: the three figures come back as an array.
      prepare: (input) => {
        const logic = require('json-logic-js');
        const subtotal = { reduce: [{ map: [{ var: 'items' }, { '*': [{ var: 'price' }, { var: 'qty' }] }] },
          { '+': [{ var: 'current' }, { var: 'accumulator' }] }, 0] };
        const rate = { if: [{ '==': [{ var: 'tier' }, 'gold'] }, 0.15, { '==': [{ var: 'tier' }, 'silver'] }, 0.05, 0] };
        const rule = [subtotal, { '*': [subtotal, rate] }, { '-': [subtotal, { '*': [subtotal, rate] }] }];
        return { run: () => {
          const [s, d, t] = logic.apply(rule, input);
          return { subtotal: s, discount: d, total: t };
        } };
      },
    },
    quickjs: { prepare: c.quickjsRunner(js.toString()) },
    plainjs: { prepare: (input) => ({ run: () => js(input) }) },
  },
};
