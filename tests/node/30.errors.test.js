'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { RuntimeEngine } = require('../..');
const { echoProgram } = require('./helpers');

const engine = new RuntimeEngine();
const PROGRAM = echoProgram();
const INPUTS = '{"x": 1}';
const CONTEXT = '{"now": "2024-03-01T12:00:00Z", "causationId": "req-1"}';

function thrown(call) {
  try {
    call();
  } catch (error) {
    assert.ok(error instanceof Error);
    return error;
  }
  assert.fail('expected the call to throw');
}

test('texts that do not read throw InvalidArg with the prefix of their argument', () => {
  const cases = [
    ['program is not JSON', ['not json', INPUTS], 'Invalid program: '],
    ['program is empty', ['', INPUTS], 'Invalid program: '],
    ['program lacks required keys', ['{}', INPUTS], 'Invalid program: '],
    ['program has text after it', [`${PROGRAM} {}`, INPUTS], 'Invalid program: '],
    ['program has an unknown node type', [PROGRAM.replace('"Output"', '"output"'), INPUTS], 'Invalid program: '],
    ['inputs are an array', [PROGRAM, '[1, 2]'], 'Invalid inputs: '],
    ['inputs are a string', [PROGRAM, '"x"'], 'Invalid inputs: '],
    ['inputs are not JSON', [PROGRAM, '{"x": }'], 'Invalid inputs: '],
    ['inputs hold a malformed tagged decimal', [PROGRAM, '{"x": {"_type": "Decimal", "value": "1.2.3"}}'], 'Invalid inputs: '],
    ['context is not JSON', [PROGRAM, INPUTS, '{'], 'Invalid context: '],
    ['context lacks now', [PROGRAM, INPUTS, '{"causationId": "a"}'], 'Invalid context: '],
    ['context has a bad now', [PROGRAM, INPUTS, '{"now": "yesterday", "causationId": "a"}'], 'Invalid context: '],
    ['context has a null locale', [PROGRAM, INPUTS, CONTEXT.replace('}', ', "locale": null}')], 'Invalid context: '],
    ['program and inputs are bad', ['{', '[]', '{'], 'Invalid program: '],
    ['inputs and context are bad', [PROGRAM, '[]', '{'], 'Invalid inputs: '],
  ];
  for (const [name, args, prefix] of cases) {
    const error = thrown(() => engine.execute(...args));
    assert.equal(error.code, 'InvalidArg', name);
    assert.ok(error.message.startsWith(prefix), `${name}: ${error.message}`);
    assert.ok(error.message.length > prefix.length, `${name}: the reader's message follows`);
  }
});

test('nesting deeper than the reader allows is a reading failure, not a crash', () => {
  const deep = '['.repeat(100000) + ']'.repeat(100000);
  const error = thrown(() => engine.execute(PROGRAM, `{"x": ${deep}}`));
  assert.equal(error.code, 'InvalidArg');
  assert.match(error.message, /^Invalid inputs: /);
});

test('a non-string argument throws StringExpected before any JSON is read', () => {
  const cases = [
    ['number as program', [42, 'not json']],
    ['missing program', []],
    ['object as inputs', [PROGRAM, { x: 1 }]],
    ['missing inputs', ['not json']],
    ['number as context', [PROGRAM, INPUTS, 5]],
    ['object as context', [PROGRAM, INPUTS, { now: 'x' }]],
    ['boolean as context', ['not json', INPUTS, false]],
    ['String object as program', [new String(PROGRAM), INPUTS]],
  ];
  for (const [name, args] of cases) {
    const error = thrown(() => engine.execute(...args));
    assert.equal(error.code, 'StringExpected', name);
    assert.match(error.message, /^Expected a string for (programJson|inputsJson|contextJson)/, name);
  }
  assert.equal(
    thrown(() => engine.execute(PROGRAM, 7)).message,
    'Expected a string for inputsJson, got number',
  );
});

test('an engine keeps working after throwing', () => {
  thrown(() => engine.execute('{', INPUTS));
  thrown(() => engine.execute(1, INPUTS));
  assert.equal(JSON.parse(engine.execute(PROGRAM, INPUTS)).success, true);
});
