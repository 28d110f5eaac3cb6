'use strict';
// What every workload shares: one korvel engine, the fixed context, a QuickJS runtime and the
// zen decision engine, each created once per process when first used (so the workloads can be
// read, for their programs and inputs, before the addon is built).
let korvelEngine;
function korvel() {
  if (!korvelEngine) {
    const { RuntimeEngine } = require('../../..');
    korvelEngine = new RuntimeEngine();
  }
  return korvelEngine;
}

const CONTEXT = JSON.stringify({ now: '2024-06-01T12:00:00Z', causationId: 'bench' });

// A korvel program prepared once (engine.prepare) and run on one inputs object per call: the
// inputs are written as JSON text each call and the result read back, as a host would.
function korvelRunner(programText) {
  return (input) => {
    const prepared = korvel().prepare(programText);
    return {
      run: () => {
        const result = JSON.parse(prepared.execute(JSON.stringify(input), CONTEXT));
        if (!result.success) throw new Error(JSON.stringify(result.error));
        return result.output;
      },
    };
  };
}

// The same with `execute`: the program text goes with every call (the engine's cache of read
// programs answers after the first).
function korvelExecuteRunner(programText) {
  return (input) => ({
    run: () => {
      const result = JSON.parse(korvel().execute(programText, JSON.stringify(input), CONTEXT));
      if (!result.success) throw new Error(JSON.stringify(result.error));
      return result.output;
    },
  });
}

let quickjsModule;
async function loadQuickJs() {
  if (!quickjsModule) quickjsModule = await require('quickjs-emscripten').getQuickJS();
  return quickjsModule;
}

// A QuickJS sandbox that evaluates `body` (a function of `input`) on the input given as JSON
// text each call, and returns the result through JSON.
function quickjsRunner(body) {
  return (input) => {
    const vm = quickjsModule.newContext();
    const fn = vm.unwrapResult(vm.evalCode(`(function (text) { const input = JSON.parse(text); return JSON.stringify((${body})(input)); })`));
    const text = JSON.stringify(input);
    return {
      run: () => {
        const arg = vm.newString(text);
        const result = vm.unwrapResult(vm.callFunction(fn, vm.undefined, arg));
        arg.dispose();
        const out = vm.getString(result);
        result.dispose();
        return JSON.parse(out);
      },
    };
  };
}

let zen;
function zenRunner(graph) {
  return (input) => {
    if (!zen) {
      const { ZenEngine } = require('@gorules/zen-engine');
      zen = new ZenEngine();
    }
    const decision = zen.createDecision(graph);
    return { run: async () => (await decision.evaluate(input)).result };
  };
}

function jsonataRunner(expression) {
  return (input) => {
    const compiled = require('jsonata')(expression);
    return { run: () => compiled.evaluate(input) };
  };
}

function jsonLogicRunner(rule) {
  return (input) => {
    const logic = require('json-logic-js');
    return { run: () => logic.apply(rule, input) };
  };
}

// The text floor: writing the inputs as JSON text and reading a result text of the
// answer's size, the least any engine that speaks JSON text must do per call.
function textFloor(programText) {
  return (input) => {
    const resultText = korvel().execute(programText, JSON.stringify(input), CONTEXT);
    return () => {
      JSON.stringify(input);
      return JSON.parse(resultText);
    };
  };
}

module.exports = {
  korvelRunner, korvelExecuteRunner, quickjsRunner, zenRunner, jsonataRunner, jsonLogicRunner, textFloor, loadQuickJs, CONTEXT,
};
