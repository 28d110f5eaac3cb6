// A typed use of the package, checked with `tsc --noEmit` by the Node tests: every call form
// and the result, trace and error shapes.
import { RuntimeEngine, setLogSink, type ExecutionResult, type LogEvent } from '../../..';

const engine = new RuntimeEngine();
const program = '{}';

function describe(text: string): string {
  const result = JSON.parse(text) as ExecutionResult;
  if (result.success) {
    const steps = result.trace?.nodes.map((node) => `${node.nodeId}:${node.nodeType}`) ?? [];
    return `${JSON.stringify(result.output)} after ${steps.length} traced nodes`;
  }
  const error = result.error;
  switch (error.type) {
    case 'Timeout':
      return `too slow: ${error.elapsed_ms} of ${error.limit_ms} ms`;
    case 'GasExhausted':
      return `out of gas: ${error.used} of ${error.limit}`;
    case 'Memory':
      return `out of memory: ${error.used_bytes} of ${error.limit_bytes} bytes`;
    default:
      return `${error.type} ${error.kind}: ${error.message}`;
  }
}

setLogSink((event: LogEvent) => console.log(event.level, event.message, event.fields), 'debug');
describe(engine.execute(program, '{}'));
describe(engine.executeWith(program, '{}', null, { gasLimit: 100, timeoutMs: 250, trace: true }));
engine.executeAsync(program, '{}', undefined, { trace: false }).then(describe);
const prepared = engine.prepare(program);
describe(prepared.execute('{}', null));
setLogSink(null);
