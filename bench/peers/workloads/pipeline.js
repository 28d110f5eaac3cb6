'use strict';
// (c) A record pipeline over 50,000 orders: keep the paid ones, join each with its region,
// sort by amount (largest first), group by region name, and report per region the number of
// paid orders and its largest order. Amounts are distinct, so every engine's order is the same.
const c = require('./common');

const program = JSON.stringify({
  specVersion: '1.0', id: 'bench-pipeline', name: 'Paid orders by region',
  inputs: [{ name: 'orders', type: 'Array' }, { name: 'regions', type: 'Array' }],
  nodes: [
    { id: 'orders', type: 'InputRef', data: { input_name: 'orders' } },
    { id: 'regions', type: 'InputRef', data: { input_name: 'regions' } },
    { id: 'paid', type: 'Filter', data: { expression: "item.status == 'paid'" } },
    { id: 'joined', type: 'Join', data: { left_key: 'regionId' } },
    { id: 'sorted', type: 'SortBy', data: { key: 'amount', direction: 'desc' } },
    { id: 'grouped', type: 'GroupBy', data: { key: 'name' } },
    { id: 'groups', type: 'Expr', data: { expression: 'entries(a)' } },
    {
      id: 'summary', type: 'Map',
      data: { expression: '{region: item[0], orders: arrayLength(item[1]), top: item[1][0].id, topAmount: item[1][0].amount}' },
    },
    { id: 'out', type: 'Output' },
  ],
  edges: [
    { id: 'e1', source: 'orders', target: 'paid', targetHandle: 'array' },
    { id: 'e2', source: 'paid', target: 'joined', targetHandle: 'left' },
    { id: 'e3', source: 'regions', target: 'joined', targetHandle: 'right' },
    { id: 'e4', source: 'joined', target: 'sorted', targetHandle: 'array' },
    { id: 'e5', source: 'sorted', target: 'grouped', targetHandle: 'array' },
    { id: 'e6', source: 'grouped', target: 'groups', targetHandle: 'a' },
    { id: 'e7', source: 'groups', target: 'summary', targetHandle: 'array' },
    { id: 'e8', source: 'summary', target: 'out', targetHandle: 'value' },
  ],
  outputNodeId: 'out',
});

const js = (input) => {
  const regions = new Map(input.regions.map((r) => [r.regionId, r]));
  const joined = [];
  for (const order of input.orders) {
    if (order.status !== 'paid') continue;
    const region = regions.get(order.regionId);
    if (region) joined.push({ ...order, ...region });
  }
  joined.sort((a, b) => b.amount - a.amount);
  const groups = {};
  for (const record of joined) (groups[record.name] ||= []).push(record);
  return Object.keys(groups).sort().map((name) => ({
    region: name, orders: groups[name].length, top: groups[name][0].id, topAmount: groups[name][0].amount,
  }));
};

const N = 50000;
module.exports = {
  programText: program,
  name: 'pipeline',
  title: '(c) Filter, Join, SortBy and GroupBy over 50,000 orders',
  iterations: 1,
  makeInput: () => ({
    regions: Array.from({ length: 20 }, (_, i) => ({ regionId: i, name: `region-${String(i).padStart(2, '0')}` })),
    orders: Array.from({ length: N }, (_, i) => ({
      id: i,
      regionId: (i * 13) % 20,
      status: ['paid', 'open', 'paid', 'void'][i % 4],
      amount: ((i * 7919) % N) / 100 + 1,
    })),
  }),
  textFloor: c.textFloor(program),
  engines: {
    korvel: { prepare: c.korvelRunner(program) },
    korvelExecute: { prepare: c.korvelExecuteRunner(program) },
    zen: null,
    jsonata: {
      prepare: c.jsonataRunner(`(
        $regions := regions;
        $joined := orders[status = 'paid'].(
          $order := $;
          $region := $regions[regionId = $order.regionId];
          $merge([$order, $region])
        );
        $sorted := $sort($joined, function($a, $b) { $a.amount < $b.amount });
        $names := $distinct($sorted.name)^($);
        $names.(
          $name := $;
          $group := $sorted[name = $name];
          { 'region': $name, 'orders': $count($group), 'top': $group[0].id, 'topAmount': $group[0].amount }
        )
      )`),
    },
    jsonlogic: null,
    quickjs: { prepare: c.quickjsRunner(js.toString()) },
    plainjs: { prepare: (input) => ({ run: () => js(input) }) },
  },
};
