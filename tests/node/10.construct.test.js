'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { RuntimeEngine } = require('../..');
const { echoProgram } = require('./helpers');

test('the package exports the RuntimeEngine class', () => {
  assert.equal(typeof RuntimeEngine, 'function');
  assert.equal(RuntimeEngine.name, 'RuntimeEngine');
});

test('constructor arguments are ignored', () => {
  for (const args of [[], [{ gasLimit: 1 }], [1, 'two', null]]) {
    const engine = new RuntimeEngine(...args);
    assert.ok(engine instanceof RuntimeEngine);
    const result = JSON.parse(engine.execute(echoProgram(), '{"x": 1}'));
    assert.equal(result.success, true);
  }
});

test('calling the class without new throws', () => {
  assert.throws(() => RuntimeEngine(), TypeError);
});

test('execute is a writable, enumerable, configurable prototype method', () => {
  const descriptor = Object.getOwnPropertyDescriptor(RuntimeEngine.prototype, 'execute');
  assert.equal(typeof descriptor.value, 'function');
  assert.equal(descriptor.writable, true);
  assert.equal(descriptor.enumerable, true);
  assert.equal(descriptor.configurable, true);
  assert.equal(Object.hasOwn(new RuntimeEngine(), 'execute'), false);
});

test('execute on something that is not a RuntimeEngine throws', () => {
  // The method checks its receiver before any argument is looked at.
  const { execute } = RuntimeEngine.prototype;
  const notEngines = [{}, Object.create(RuntimeEngine.prototype), undefined, 42, 'text'];
  for (const self of notEngines) {
    assert.throws(() => execute.call(self, echoProgram(), '{"x": 1}'), TypeError);
  }
});

test('subclasses and borrowed methods still reach their own engine', () => {
  class Traced extends RuntimeEngine {}
  const sub = new Traced('ignored');
  assert.equal(JSON.parse(sub.execute(echoProgram(), '{"x": "a"}')).output, 'a');
  const borrowed = { execute: RuntimeEngine.prototype.execute };
  assert.throws(() => borrowed.execute(echoProgram(), '{"x": 1}'), TypeError);
  assert.equal(
    JSON.parse(RuntimeEngine.prototype.execute.call(sub, echoProgram(), '{"x": "b"}')).output,
    'b',
  );
});
