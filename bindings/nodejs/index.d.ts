// Types of the korvel package. Everything crosses the boundary as JSON text: `execute`
// takes the program, the inputs and the context as strings and returns the result record as
// a string. The types below describe what those texts hold; `JSON.parse(engine.execute(...))`
// gives an `ExecutionResult`.

/** A decimal in its written form: the exact text, scale included ("1.50"). */
export interface TaggedDecimal {
  _type: 'Decimal';
  value: string;
}

/** A UTC instant in its written form: RFC 3339 text with offset "+00:00". */
export interface TaggedDateTime {
  _type: 'DateTime';
  value: string;
}

/**
 * A value as results write it: numbers never appear bare, every decimal and datetime is
 * tagged, and object keys come in ascending byte order.
 */
export type ResultValue =
  | null
  | boolean
  | string
  | TaggedDecimal
  | TaggedDateTime
  | ResultValue[]
  | { [key: string]: ResultValue };

/**
 * A value as inputs and constants may be written: like `ResultValue`, and plain JSON
 * numbers too (an integer within 64 bits is exact; other numbers are read through a
 * double, so pass exact amounts in the tagged form).
 */
export type InputValue =
  | null
  | boolean
  | number
  | string
  | TaggedDecimal
  | TaggedDateTime
  | InputValue[]
  | { [key: string]: InputValue };

/** The inputs text: an object from input name to value. */
export type Inputs = { [name: string]: InputValue };

/** The context text; only `now` and `causationId` are required. */
export interface Context {
  /** RFC 3339 date-time with an offset; every time builtin of the run sees this instant. */
  now: string;
  causationId: string;
  locale?: string;
  timezone?: string;
  currency?: string;
  correlationId?: string | null;
  userId?: string | null;
  tenantId?: string | null;
}

export type ValidationErrorKind =
  | 'InvalidJson'
  | 'InvalidSchema'
  | 'UnsupportedSpecVersion'
  | 'UnknownNodeType'
  | 'InvalidEdgeReference'
  | 'InvalidInputPort'
  | 'InvalidOutputPort'
  | 'InvalidPort'
  | 'MissingRequiredPort'
  | 'CycleDetected'
  | 'MissingOutputNode'
  | 'DuplicateNodeId'
  | 'DuplicateEdgeId'
  | 'InvalidInputDefinition'
  | 'TooManyNodes'
  | 'InvalidExpression';

export type ExpressionErrorKind =
  | 'ParseError'
  | 'SyntaxError'
  | 'ForbiddenConstruct'
  | 'ForbiddenGlobal'
  | 'UnknownFunction'
  | 'UnknownBuiltin'
  | 'InvalidMemberAccess'
  | 'ExpressionTooLong'
  | 'NestingTooDeep'
  | 'InvalidIdentifier';

export type RuntimeErrorKind =
  | 'TypeError'
  | 'DivisionByZero'
  | 'UndefinedVariable'
  | 'PropertyNotFound'
  | 'IndexOutOfBounds'
  | 'NullReference'
  | 'InvalidArgument'
  | 'ArraySizeExceeded'
  | 'RecursionLimit'
  | 'RegexError'
  | 'InternalError';

export interface ValidationError {
  type: 'Validation';
  kind: ValidationErrorKind;
  message: string;
  node_id?: string;
  details?: string;
}

export interface ExpressionError {
  type: 'Expression';
  kind: ExpressionErrorKind;
  message: string;
  /** The expression's source text. */
  expression?: string;
  /** The id of the node that holds the expression. */
  position?: string;
}

export interface RuntimeError {
  type: 'Runtime';
  kind: RuntimeErrorKind;
  message: string;
  node_id?: string;
  /** Frames, outermost first; omitted when empty. */
  stack?: string[];
}

export interface TimeoutError {
  type: 'Timeout';
  limit_ms: number;
  elapsed_ms: number;
  node_id?: string;
}

export interface GasExhaustedError {
  type: 'GasExhausted';
  limit: number;
  used: number;
  node_id?: string;
}

export interface MemoryError {
  type: 'Memory';
  limit_bytes: number;
  used_bytes: number;
  node_id?: string;
}

export type ExecutionError =
  | ValidationError
  | ExpressionError
  | RuntimeError
  | TimeoutError
  | GasExhaustedError
  | MemoryError;

export type NodeType =
  | 'InputRef'
  | 'Const'
  | 'Output'
  | 'Expr'
  | 'IfElse'
  | 'Coalesce'
  | 'Match'
  | 'ObjectBuilder'
  | 'ArrayBuilder'
  | 'Map'
  | 'Filter'
  | 'Reduce'
  | 'Find'
  | 'SortBy'
  | 'GroupBy'
  | 'Join'
  | 'Flatten'
  | 'Lambda'
  | 'Try';

/** One node that ran; written only by engines with trace recording on. */
export interface NodeTrace {
  nodeId: string;
  nodeType: NodeType;
  durationMs: number;
  /** The values the node received, by port name. */
  inputs: { [port: string]: ResultValue };
  /** Absent for the node that failed. */
  output?: ResultValue;
}

export interface ExecutionTrace {
  executionId: string;
  programId: string;
  startTime: string;
  endTime: string;
  durationMs: number;
  nodes: NodeTrace[];
}

interface ResultCommon {
  /** UUID version 7, lowercase and hyphenated. */
  executionId: string;
  durationMs: number;
  gasUsed: number;
  /** Written only when asked for: `executeWith`/`executeAsync` with `{ trace: true }`. */
  trace?: ExecutionTrace;
}

export interface SuccessfulResult extends ResultCommon {
  success: true;
  /** The value of the program's output node (null when it produced none). */
  output: ResultValue;
}

export interface FailedResult extends ResultCommon {
  success: false;
  /** The error that ended the run. */
  error: ExecutionError;
}

/** The record that `execute` returns as JSON text. */
export type ExecutionResult = SuccessfulResult | FailedResult;

/**
 * An error thrown by `execute`. Reading failures have code "InvalidArg" and a message
 * starting "Invalid program: ", "Invalid inputs: " or "Invalid context: "; a non-string
 * argument has code "StringExpected"; a result too large for a string has code
 * "GenericFailure" and a message starting "Serialization error: ".
 */
export interface RuntimeEngineError extends Error {
  code: string;
}

/** Per-call options of `executeWith` and `executeAsync`; every key is optional. */
export interface ExecuteOptions {
  /** The most gas the run may use: a whole number from 0 to 2^53 - 1 (default 1000000). */
  gasLimit?: number;
  /** The run's time limit in milliseconds: a whole number from 0 to 2^53 - 1 (default 5000). */
  timeoutMs?: number;
  /**
   * The most bytes of strings, arrays and objects the run may hold: a whole number from 0 to
   * 2^53 - 1 (default 268435456, 256 MiB). Passing it ends the run with the `Memory` error.
   */
  memoryLimitBytes?: number;
  /** Whether the result carries the per-node `trace` (default false). */
  trace?: boolean;
}

export type LogLevel = 'error' | 'warn' | 'info' | 'debug' | 'trace';

/** One engine event, as `setLogSink` delivers it. */
export interface LogEvent {
  level: LogLevel;
  /** "korvel::engine" for the run's events. */
  target: string;
  message: string;
  fields: { [name: string]: string | number };
  /** The span the event happened in ("execute_with_options" for a run), when there is one. */
  span?: { name: string; fields: { [name: string]: string | number } };
}

/**
 * Registers `callback` to receive the engine's events at `level` and more severe ones
 * (default "info"), on this JavaScript thread, whatever thread produced them; replaces this
 * thread's earlier callback. `null` or `undefined` removes it. Costs nothing while unset.
 * @throws TypeError for a callback that is not a function; RangeError for an unknown level
 */
export function setLogSink(callback: ((event: LogEvent) => void) | null | undefined, level?: LogLevel): void;

/**
 * A program read and checked once by `RuntimeEngine.prototype.prepare`, to run many times:
 * each run skips reading the program text. Results and thrown errors are those of
 * `execute` with the same program text; the engine's default limits apply.
 */
export class PreparedProgram {
  private constructor();
  /**
   * @param inputsJson an object from input name to value (see `Inputs`)
   * @param contextJson a `Context`, or a fresh one when undefined or null
   * @throws RuntimeEngineError when an argument is not a string or a text does not read
   */
  execute(inputsJson: string, contextJson?: string | null): string;
}

export class RuntimeEngine {
  /** Any arguments are ignored: gas limit 1000000, time limit 5 s, memory 256 MiB, no trace. */
  constructor(...ignored: unknown[]);

  /**
   * Runs a program synchronously and returns its `ExecutionResult` as compact JSON text.
   * A run that fails is not thrown: its result has `success: false`.
   * @param programJson the program document
   * @param inputsJson an object from input name to value (see `Inputs`)
   * @param contextJson a `Context`; when undefined or null, a fresh one is made from the
   *   current time with a new causation id
   * @throws RuntimeEngineError when an argument is not a string or a text does not read
   */
  execute(programJson: string, inputsJson: string, contextJson?: string | null): string;

  /**
   * `execute` with per-call options (limits, trace); the same result and thrown errors.
   * @throws TypeError or RangeError naming the option, before anything runs
   */
  executeWith(
    programJson: string,
    inputsJson: string,
    contextJson?: string | null,
    options?: ExecuteOptions | null,
  ): string;

  /**
   * Runs off the JavaScript thread (on the libuv pool) and resolves with the result text of
   * `execute`. What `execute` would throw (bad arguments, unreadable texts, bad options)
   * rejects the promise with the same error. The texts are copied before the call returns.
   */
  /**
   * Reads and checks a program once for many runs.
   * @throws RuntimeEngineError when the program text is not a string or does not read
   */
  prepare(programJson: string): PreparedProgram;

  executeAsync(
    programJson: string,
    inputsJson: string,
    contextJson?: string | null,
    options?: ExecuteOptions | null,
  ): Promise<string>;
}
