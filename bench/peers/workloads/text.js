'use strict';
// (d) Strings, a regular expression and dates over 10,000 customer records: the name
// trimmed and upper-cased, whether the e-mail address looks valid, and the signup month.
const c = require('./common');

const EMAIL = '^[^@\\s]+@[^@\\s]+\\.[a-z]{2,}$';

const program = JSON.stringify({
  specVersion: '1.0', id: 'bench-text', name: 'Customer cleanup',
  inputs: [{ name: 'records', type: 'Array' }],
  nodes: [
    { id: 'records', type: 'InputRef', data: { input_name: 'records' } },
    {
      id: 'clean', type: 'Map',
      data: {
        expression: `{name: upper(trim(item.name)), valid: regexTest('${EMAIL.replace(/\\/g, '\\\\')}', item.email), ` +
          "month: formatDate(parseDate(item.signup), '%Y-%m')}",
      },
    },
    { id: 'out', type: 'Output' },
  ],
  edges: [
    { id: 'e1', source: 'records', target: 'clean', targetHandle: 'array' },
    { id: 'e2', source: 'clean', target: 'out', targetHandle: 'value' },
  ],
  outputNodeId: 'out',
});

const jsBody = `(input) => {
  const email = new RegExp(${JSON.stringify(EMAIL)});
  return input.records.map((r) => ({
    name: r.name.trim().toUpperCase(),
    valid: email.test(r.email),
    month: new Date(r.signup).toISOString().slice(0, 7),
  }));
}`;
const js = eval(jsBody);  // the same source runs in QuickJS

const first = ['alice', 'Bob', 'chloé', 'Dmitri', 'eve', 'Zoë'];
module.exports = {
  programText: program,
  name: 'text',
  title: '(d) strings, a regex and dates over 10,000 records',
  iterations: 5,
  makeInput: () => ({
    records: Array.from({ length: 10000 }, (_, i) => ({
      name: `  ${first[i % first.length]} smith-${i} `,
      email: i % 5 === 0 ? `user${i}@example` : `user${i}@example.com`,
      signup: new Date(Date.UTC(2020, 0, 1) + i * 3 * 3600 * 1000).toISOString().replace('.000Z', 'Z'),
    })),
  }),
  textFloor: c.textFloor(program),
  engines: {
    korvel: { prepare: c.korvelRunner(program) },
    korvelExecute: { prepare: c.korvelExecuteRunner(program) },
    zen: null,
    jsonata: {
      prepare: c.jsonataRunner(`records.{
        'name': $uppercase($trim(name)),
        'valid': $contains(email, /${EMAIL.replace(/\//g, '\\/')}/),
        'month': $fromMillis($toMillis(signup), '[Y0001]-[M01]')
      }`),
    },
    jsonlogic: null,
    quickjs: { prepare: c.quickjsRunner(jsBody) },
    plainjs: { prepare: (input) => ({ run: () => js(input) }) },
  },
};
