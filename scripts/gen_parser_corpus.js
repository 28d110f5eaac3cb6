#!/usr/bin/env node
// Writes tests/data/parser_corpus.jsonl: expression texts with the verdict of acorn's
// parseExpressionAt (module code, latest edition) on each, one JSON object per line:
// {"text": ..., "ok": true|false, "root": ESTree type of the root or null}.
// The corpus is hand-written cases, generated combinations, and truncated and mutated
// variants of them (which give many rejections). Output is deterministic.
// With --test262 DIR (a checkout of the npm package test262-parser-tests, installed
// outside the project with `npm install --no-save test262-parser-tests`), the short sources
// of its pass, fail and early folders are added as they are, as a function body and as an
// arrow body, which exercises the statement grammar.
// Usage: node scripts/gen_parser_corpus.js [--test262 DIR] [output path]
"use strict";

const fs = require("fs");
const path = require("path");
const acorn = require("acorn");

const args = process.argv.slice(2);
let test262 = null;
const at262 = args.indexOf("--test262");
if (at262 >= 0) {
  test262 = args[at262 + 1];
  args.splice(at262, 2);
}
const out = args[0] || path.join(__dirname, "..", "tests", "data", "parser_corpus.jsonl");

const handWritten = [
  // literals
  "0", "1", "1.5", ".5", "5.", "1e3", "1E-3", "1e+3", "1e", "1e+", "0x1F", "0X1f", "0o17", "0O7",
  "0b101", "0B1", "0b12", "0o8", "0x", "0xg", "017", "08", "09.5", "00", "0.0", "0n", "1n",
  "0x1Fn", "0o7n", "0b1n", "01n", "1.5n", "1e3n", "1_000", "1__000", "1_", "_1", "0_1", "1._5",
  "1.5_", "1e1_0", "1e_1", "0x_1", "0x1_F", "0.0_1", "1_000n", "1a", "3in x", "1..toString()",
  "1.toString()", "1 .toString()", "9007199254740993", "0x20000000000001", "1e400", "1e-400",
  "'a'", '"a"', "'\\n\\t\\r\\b\\f\\v'", "'\\x41'", "'\\x4'", "'\\u0041'", "'\\u{1F600}'",
  "'\\u{110000}'", "'\\u{}'", "'\\u{41'", "'\\uD83D\\uDE00'", "'\\0'", "'\\00'", "'\\01'",
  "'\\08'", "'\\1'", "'\\7'", "'\\8'", "'\\9'", "'a\\\nb'", "'a\\\r\nb'", "'a\nb'", "'abc",
  "'\u2028'", "'\\q'", "\"'\"", "'\\''", "true", "false", "null", "this", "undefined", "NaN",
  "Infinity",
  // regular expressions
  "/a/", "/a/g", "/a/gimsuyd", "/a/v", "/a/uv", "/a/gg", "/a/x", "/[/]/", "/a\\/b/", "/(/",
  "/)/", "/a**/", "/*/", "/+a/", "/a{2,1}/", "/a{1,2}/", "/[z-a]/", "/[a-z]/", "/(?:a)/",
  "/(?=a)*/", "/(?=a)*/u", "/(?<n>a)\\k<n>/", "/(?<1>a)/", "/\\u{41}/u", "/\\u{41}/", "/\\p{L}/u",
  "/\\q/u", "/\\q/", "/{/", "/{/u", "/]/", "/]/u", "/a|/", "/[/", "/a\n/", "/\\", "/a/\\u0067",
  "/\\1/u", "/(a)\\1/u", "/[\\1]/u", "/[\\1]/", "/\\1/", "/\\0/u", "/\\00/u", "/\\c/", "/\\c/u",
  "/\\ca/u", "/\\x4/", "/\\x4/u", "/\\u12/", "/\\u12/u", "/\\u{110000}/u", "/\\u{}/u", "/\\p/u",
  "/\\p{/u", "/\\p{}/u", "/\\p{Lu}/u", "/\\P{Script=Greek}/u", "/\\p{Lu}/", "/\\k<a>/", "/\\k<a>/u",
  "/(?<a>x)\\k<a>/", "/(?<a>x)\\k/", "/(?<a>x)(?<a>y)/", "/(?<a>x)|(?<a>y)/", "/(?<>x)/", "/(?<a/",
  "/(?<=a)/", "/(?<!a)+/", "/(?=a)+/", "/(?!a)?/u", "/(?i:a)/", "/(?-i:a)/", "/(?i-s:a)/", "/(?x:a)/",
  "/(?ii:a)/", "/(?i/", "/(?/", "/(?a)/", "/a{/", "/a{1/", "/a{1,/", "/a{,1}/", "/a{1}{2}/",
  "/a{2}?/", "/a??/", "/a+?/", "/a*?*/", "/^*/", "/$+/", "/\\b*/", "/\\B+/u", "/a|*/", "/(|)/",
  "/()/", "/(a|b)*c/", "/[]/", "/[^]/", "/[a-]/", "/[-a]/", "/[a-z-]/", "/[\\d-z]/", "/[\\d-z]/u",
  "/[a-\\d]/u", "/[\\w-\\d]/", "/[\\b]/", "/[\\-]/u", "/\\-/u", "/\\-/", "/[\\]/", "/[a\\]]/",
  "/[[]/", "/[[]]/v", "/[a--b]/v", "/[a&&b]/v", "/[[a]/v", "/\\//", "/[/]/u", "/}/", "/}/u",
  "/a{2,1}/u", "/x{99999999999999999999}/", "/\\u{1F600}/u", "/\\uD83D\\uDE00/u", "/./s", "/a/dgimsuy",
  "a / b / c", "a /= b", "x = /=/", "(/a/)", "[/a/]", "/=/g",
  // identifiers and reserved words
  "a", "$", "_", "$a1", "ä", "\\u0061", "\\u{61}", "a\\u0062", "\\u0030", "\\x61", "a\\", "\u00e9t\u00e9",
  "\ud835\udc9c", "\u2118", "\u309b", "a\u200c", "\u200c", "let", "static", "implements",
  "interface", "package", "private", "protected", "public", "yield", "await", "enum", "eval",
  "arguments", "async", "of", "get", "set", "target", "meta", "if", "class", "function",
  "\\u0069f", "\\u0074his", "\\u0069n", "a \\u0069n b", "new.\\u0074arget", "n\\u0065w.target",
  "impor\\u0074.meta", "import.m\\u0065ta", "\\u0061sync function(){}", "\\u0061sync x => x",
  "#x", "#x in o", "a.#x", "a?.#x",
  // arrays and objects
  "[]", "[1]", "[1,]", "[1,,]", "[,]", "[,,1]", "[...a]", "[...a,]", "[...a, b]", "[a, ...b, c]",
  "[", "[1", "[1,", "{}", "{a}", "{a,}", "{a: 1}", "{a: 1,}", "{,}", "{a b}", "{'a': 1}",
  "{1: 1}", "{1n: 1}", "{1.5: 1}", "{[a]: 1}", "{[a]}", "{a() {}}", "{get a() {}}",
  "{set a(v) {}}", "{get a(v) {}}", "{set a() {}}", "{set a(...v) {}}", "{get() {}}",
  "{set: 1}", "{get}", "{async a() {}}", "{async *a() {}}", "{*a() {}}", "{async: 1}", "{async}",
  "{async\na() {}}", "{async get a() {}}", "{get *a() {}}", "{...a}", "{...a,}", "{...a, b}",
  "{a = 1}", "({a = 1})", "({a = 1} = {})", "({a = 1}) => a", "{__proto__: 1, __proto__: 2}",
  "({__proto__: 1, __proto__: 2} = {})", "{__proto__: 1, '__proto__': 2}", "{__proto__: 1, __proto__}",
  "{__proto__() {}, __proto__: 2}", "{if: 1}", "{class: 1, function: 2}", "{true: 1}", "{a: 1, a: 2}",
  "{await}", "{yield}", "{let}", "{eval}", "{a, b} = c", "({a, b} = c)", "({a: b.c} = d)",
  "({a: (b)} = d)", "({a: (b.c)} = d)", "({a: [b]} = d)", "({a: ([b])} = d)", "({...a} = b)",
  "({...a.b} = c)", "({...[a]} = b)", "({...a,} = b)", "({get a() {}} = b)", "({a() {}} = b)",
  "[a, b] = c", "[a, ...b] = c", "[a, ...b,] = c", "[...a = 1] = b", "[(a)] = b", "[(a = 1)] = b",
  "[a.b] = c", "[a()] = b", "([a]) = b", "[...a.b] = c", "[[a]] = b",
  // operators
  "a + b", "a - b * c", "a * b + c", "(a + b) * c", "a ** b ** c", "-a ** b", "(-a) ** b",
  "a ** -b", "++a ** b", "a++ ** b", "typeof a ** b", "await a ** b", "a % b / c", "a << b >> c >>> d",
  "a < b <= c > d >= e", "a == b != c === d !== e", "a & b | c ^ d", "a && b || c", "a || b && c",
  "a ?? b", "a ?? b ?? c", "a ?? b || c", "a || b ?? c", "a && b ?? c", "(a || b) ?? c",
  "a ?? (b || c)", "a in b", "a instanceof b", "!a", "~a", "+a", "-a", "- -a", "--a", "++a",
  "a++", "a--", "a\n++b", "a++b", "++a++", "++(a)", "(a)++", "++a.b", "a.b++", "a()++",
  "++a()", "typeof a", "void 0", "delete a", "delete a.b", "delete (a)", "delete a.#x",
  "a ? b : c", "a ? b : c ? d : e", "a ? b ? c : d : e", "a ?", "a ? b", "a ? b :", "a ? : c",
  "a, b", "a, b, c", "(a, b)", "a,", "a = b", "a = b = c", "a += b", "a -= b", "a *= b",
  "a /= b", "a %= b", "a **= b", "a <<= b", "a >>= b", "a >>>= b", "a &= b", "a |= b",
  "a ^= b", "a &&= b", "a ||= b", "a ??= b", "a.b = c", "a[b] = c", "a() = b", "a += b = c",
  "(a) = b", "((a)) = b", "(a.b) = c", "(a) += b", "a?.b = c", "a?.b += c", "(a?.b) = c",
  "1 = 2", "'a' = 1", "this = 1", "eval = 1", "arguments = 1", "eval += 1", "a + b = c",
  "[a] += b", "({a}) = b", "({a}) += b", "new a = b", "a =", "= a", "+", "a +", "a + + b",
  "a ++ b", "a + * b",
  // member access and calls
  "a.b", "a.b.c", "a[b]", "a[b][c]", "a.b[c].d", "a.if", "a.class", "a.#b", "a.1", "a.'b'",
  "a[]", "a[b", "a.", "a..b", "a?.b", "a?.[b]", "a?.()", "a?.b.c", "a?.b()", "a.b?.()",
  "a?.b?.c", "a?.b`c`", "a?.`b`", "a?.1:2", "a?.5:1", "new a?.b()", "new (a?.b)()", "(a?.b).c",
  "(a?.b)()", "a()", "a(b)", "a(b, c)", "a(b,)", "a(,)", "a(...b)", "a(...b, c)", "a(b)(c)",
  "a(b).c", "a.b(c)", "a[b](c)", "a(", "a(b", "f(a = 1)", "f({a = 1})", "f(...a,)",
  // templates
  "``", "`a`", "`a${b}c`", "`${a}${b}`", "`${a + `${b}`}`", "`a", "`${a`", "`${a}", "`${}`",
  "`\\u`", "`\\x`", "`\\01`", "`\\0`", "t`\\u`", "t`\\01`", "t`a${b}c`", "a.b`c`", "a`b``c`",
  "`a\nb`", "`\\``", "`$`", "`$a`", "`${`", "new a`b`", "`${a}` + b",
  // new, super, meta, import
  "new a", "new a()", "new a.b()", "new a.b.c", "new a()()", "new new a()()", "new (a())()",
  "new a[b]()", "new", "new.target", "new.foo", "import.meta", "import.meta.url", "import.foo",
  "import(a)", "import(a, b)", "import(a, b,)", "import(a,)", "import(a, b, c)", "import()",
  "import", "new import(a)", "new import.meta.x()", "super", "super.a", "super()", "new super.a()",
  // arrows
  "x => x", "(x) => x", "() => 1", "(a, b) => a + b", "(a, ...b) => b", "(...a) => a", "(a,) => a",
  "(a, ...b,) => b", "(...a, b) => a", "() => {}", "() => { return 1 }", "() => ({})", "x => {}",
  "x => x => x", "x\n=> x", "(x)\n=> x", "async x => x", "async (x) => x", "async () => 1",
  "async (x, y) => x", "async\nx => x", "async x\n=> x", "async(x)", "async (x)", "async",
  "async => 1", "async (async) => 1", "async await => 1", "async (await) => 1",
  "(await) => 1", "(a = await b) => 1", "async (a = await b) => 1", "(a = yield) => 1",
  "([a, b]) => a", "({a, b}) => a", "({a: b}) => b", "([a = 1]) => a", "(a = 1) => a",
  "(a, a) => 1", "([a, a]) => 1", "(eval) => 1", "(arguments) => 1", "(a.b) => 1", "(1) => 1",
  "((a)) => 1", "([(a)]) => 1", "(a, (b)) => 1", "(...a.b) => 1", "(...[a]) => 1",
  "(...a = 1) => 1", "x => await x", "async x => await x", "async x => { await x }",
  "() => { 'use strict' }", "(a = 1) => { 'use strict' }", "() => {} ? a : b", "() => {}\n(a)",
  "(x => x)(1)", "x => x, y", "() => a = 1", "(a) => (b) => c", "let => 1", "yield => 1",
  "x => {} + 1", "x => {}.a", "a ? b => c : d", "a ? (b) => c : d => e",
  // functions and classes
  "function () {}", "function f() {}", "function* g() {}", "async function f() {}",
  "async function* f() {}", "async\nfunction f() {}", "function (a, b) { return a + b }",
  "function (a, a) {}", "function ([a], {b}) {}", "function (a = 1, ...b) {}", "function (...a, b) {}",
  "function (...a,) {}", "function f(a = 1) { 'use strict' }", "function eval() {}",
  "function arguments() {}", "function yield() {}", "function* yield() {}", "function* g() { yield }",
  "function* g() { yield 1 }", "function* g() { yield* a }", "function* g() { yield\na }",
  "function* g() { var yield }", "function* g(a = yield) {}", "function* g() { (yield) => 1 }",
  "function f() { yield }", "async function f() { await x }", "async function f() { var await }",
  "async function f(a = await 1) {}", "function f() { await x }", "function f() { new.target }",
  "function f() { super.a }", "function f() { return }", "function f() { return 1 }",
  "function f() { break }", "function f() { l: break l }", "function f() { l: l: x }",
  "function f() { l: { break l } }", "function f() { l: { continue l } }",
  "function f() { l: while (1) continue l }", "function f() { while (1) break }",
  "function f() { while (1) continue }", "function f() { switch (a) { case 1: break } }",
  "function f() { switch (a) { case 1: continue } }", "function f() { switch (a) { default: default: } }",
  "function f() { let a; let a }", "function f() { var a; var a }", "function f() { let a; var a }",
  "function f(a) { let a }", "function f(a) { var a }", "function f() { { let a } let a }",
  "function f() { const a }", "function f() { const a = 1 }", "function f() { let [a] }",
  "function f() { let let = 1 }", "function f() { let\nlet = 1 }", "function f() { let = 1 }",
  "function f() { try {} catch (e) { let e } }", "function f() { try {} catch (e) { var e } }",
  "function f() { try {} catch ([e]) { var e } }", "function f() { try {} }",
  "function f() { try {} finally {} }", "function f() { try {} catch {} }",
  "function f() { with (a) {} }", "function f() { if (a) function g() {} }",
  "function f() { if (a) let x = 1 }", "function f() { if (a) b; else c }",
  "function f() { for (;;) {} }", "function f() { for (var i = 0; i < 1; i++) {} }",
  "function f() { for (let i of a) {} }", "function f() { for (const i in a) {} }",
  "function f() { for (var i = 0 in a) {} }", "function f() { for (let i = 0 of a) {} }",
  "function f() { for (a in b) {} }", "function f() { for (a.b of c) {} }",
  "function f() { for (let of a) {} }", "function f() { for (let.a of b) {} }",
  "function f() { for (async of a) {} }", "function f() { for (a of b, c) {} }",
  "async function f() { for await (x of y) {} }", "function f() { for await (x of y) {} }",
  "async function f() { for await (x in y) {} }", "function f() { for (let [a, b] of c) {} }",
  "function f() { for (let a, b of c) {} }", "function f() { do x; while (a) }",
  "function f() { do x while (a) }", "function f() { throw a }", "function f() { throw\na }",
  "function f() { debugger }", "function f() { ; }", "function f() { a\nb }", "function f() { a b }",
  "function f() { import('a') }", "function f() { import.meta }", "function f() { import a from 'b' }",
  "function f() { export default 1 }", "function f() { class A {} }", "function f() { class {} }",
  "function f() { 'use strict'; 010 }", "function f() { using x = a }", "function f() { using x }",
  "async function f() { await using x = a }", "function f() { await using x = a }",
  "function f() { /a/.test(b) }", "function f() { a\n/b/g }", "function f() { if (a) /b/.c }",
  "function f() { return /a/ }", "function f() { `${a}` }", "function f() { x = function () {} }",
  "function f() { 'a'\n'b' }", "function f() { a: b: c }", "function f() { a: function g() {} }",
  "function () { arguments }", "function f() { var arguments }", "function f() { let eval }",
  "class {}", "class A {}", "class A extends B {}", "class extends B {}", "class A extends B, C {}",
  "class { constructor() {} }", "class { constructor() {} constructor() {} }",
  "class { get constructor() {} }", "class { *constructor() {} }", "class { async constructor() {} }",
  "class { static constructor() {} }", "class { static prototype() {} }", "class { static prototype = 1 }",
  "class { prototype = 1 }", "class { constructor = 1 }", "class { 'constructor' = 1 }",
  "class { a = 1 }", "class { a = 1; b }", "class { a = 1 b = 2 }", "class { a\nb }", "class { static a = 1 }",
  "class { static { } }", "class { static { this.a } }", "class { static { await } }",
  "class { static { arguments } }", "class { static { return } }", "class { a = arguments }",
  "class { a = () => arguments }", "class { a = super.b }", "class { a() { super.b } }",
  "class { constructor() { super() } }", "class extends A { constructor() { super() } }",
  "class extends A { a() { super() } }", "class { #a; m() { this.#a } }", "class { m() { this.#a } }",
  "class { #a; #a }", "class { get #a() {} set #a(v) {} }", "class { get #a() {} get #a() {} }",
  "class { static get #a() {} set #a(v) {} }", "class { #constructor() {} }", "class { #a; m() { #a in this } }",
  "class { #a; m() { delete this.#a } }", "class { #a; m() { class { n() { this.#a } } } }",
  "class { static async *m() {} }", "class { get() {} set() {} static() {} async() {} }",
  "class { get\na() {} }", "class { async\na() {} }", "class { static\na() {} }",
  "class { 'a'() {} 1() {} [a]() {} }", "class { a() {}; }", "class { ; }", "class { a }",
  "class { get a() {} }", "class { set a(v) {} }", "class { get a(v) {} }", "class { set a() {} }",
  "class eval {}", "class yield {}", "class let {}", "class await {}", "class A { m() { new.target } }",
  "class { m(a, a) {} }", "class { m() { let a; let a } }",
  // yield and await
  "yield", "yield 1", "await", "await 1", "await x", "(await x)", "await await x", "-await x",
  "await (x)", "await\nx", "a + await b", "await => 1", "({await: 1})", "({await})", "a.await",
  "function f() { yield\n/a/g }", "function* g() { yield\n/a/g }", "function* g() { yield /a/g }",
  "function* g() { yield / 2 }",
  // comments and white space
  "/* c */ 1", "// c\n1", "1 // c", "1 /* c */", "/* c", "1 /* c", "<!-- a", "a <!-- b", "a --> b",
  "--> a", "\n--> a", "\u00a0a", "\ufeffa", "\u2028a", "\u3000a", "\u180ea", "\t\v\f a",
  "a\u2028+b", "a /* \n */ ++b", "a /* */ ++b", "#!x\n1", "#!x", " #!x\n1", "#!x\u2028a", "\ufeff1",
  // stopping after one expression
  "1 2", "a; b", "x 1", "a b c", "a)", "a]", "a}", "1 'a", "1 '", "a `", "a @", "a #", "a #b",
  "a \\", "a \\u0062", "1;", "a\n(b)", "a\n[b]", "a\n`b`", "a 1n", "a /", "a /b", "a / b /",
  "x => {} / 1", "x => {} /a/", "(a) b", "{} a", "a ? b : c d",
  // invalid starts
  "", " ", ")", "]", "}", ";", ",", "=>", "...", ".", "?", ":", "@", "#", "\\", "'", "\"", "`",
  "*", "/", "%", "&", "|", "^", "<", ">", "=", "!", "==",
];

// Small operand and operator pools for generated combinations.
const atoms = ["a", "1", "'s'", "[a]", "{a: 1}", "(a)", "a.b", "a[0]", "f(a)", "null", "true",
               "`t`", "x => x", "/r/", "this", "-a", "!a", "a?.b", "new A()", "1n", "#p", "..."];
const binaries = ["+", "-", "*", "/", "%", "**", "<<", ">>", ">>>", "&", "|", "^", "&&", "||",
                  "??", "==", "===", "!=", "!==", "<", "<=", ">", ">=", "in", "instanceof", ",",
                  "=", "+=", "??=", "?"];
const unaries = ["-", "+", "!", "~", "typeof ", "void ", "delete ", "++", "--", "await ", "..."];
const wrappers = [(s) => `(${s})`, (s) => `[${s}]`, (s) => `{a: ${s}}`, (s) => `f(${s})`,
                  (s) => `${s} ? 1 : 2`, (s) => `\`\${${s}}\``, (s) => `() => ${s}`,
                  (s) => `a[${s}]`, (s) => `{${s}}`, (s) => `function () { return ${s} }`];

// Deterministic pseudo-random numbers (a linear congruential generator).
let seed = 12345;
function random(n) {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed % n;
}

const texts = new Set();
const loneSurrogate = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;
function add(text) {
  // Texts must survive the trip to UTF-8, so a split surrogate pair is left out.
  if (text.length <= 400 && !loneSurrogate.test(text)) texts.add(text);
}

for (const t of handWritten) add(t);
for (const x of atoms) {
  for (const op of binaries) {
    for (const y of [atoms[random(atoms.length)], atoms[random(atoms.length)]]) {
      add(op === "?" ? `${x} ? ${y} : a` : `${x} ${op} ${y}`);
    }
  }
  for (const u of unaries) add(`${u}${x}`);
  for (const w of wrappers) add(w(x));
}
for (let i = 0; i < 600; ++i) {
  let text = atoms[random(atoms.length)];
  const steps = 1 + random(4);
  for (let s = 0; s < steps; ++s) {
    switch (random(3)) {
      case 0: text = `${text} ${binaries[random(binaries.length)]} ${atoms[random(atoms.length)]}`; break;
      case 1: text = `${unaries[random(unaries.length)]}${text}`; break;
      default: text = wrappers[random(wrappers.length)](text); break;
    }
  }
  add(text);
}

if (test262 !== null) {
  for (const folder of ["pass", "fail", "early"]) {
    const dir = path.join(test262, folder);
    for (const name of fs.readdirSync(dir).sort()) {
      const source = fs.readFileSync(path.join(dir, name), "utf8");
      if (source.length > 300) continue;
      add(source);
      add(`function () {${source}\n}`);
      add(`x => {${source}\n}`);
    }
  }
}

// Truncations and one-character mutations of the texts so far.
const base = [...texts];
const noise = ["(", ")", "[", "]", "{", "}", ",", ";", ".", "=", "?", ":", "`", "'", "/", "\\",
               "#", "@", " ", "\n", "a", "1", "...", "=>", "async ", "yield ", "await "];
for (const text of base) {
  if (text.length > 1 && random(3) === 0) add(text.slice(0, 1 + random(text.length - 1)));
  if (text.length > 0 && random(3) === 0) {
    const at = random(text.length);
    add(text.slice(0, at) + noise[random(noise.length)] + text.slice(at));
  }
  if (text.length > 1 && random(4) === 0) {
    const at = random(text.length);
    add(text.slice(0, at) + text.slice(at + 1));
  }
}

const lines = [];
for (const text of [...texts].sort()) {
  let ok = true, root = null;
  try {
    const node = acorn.parseExpressionAt(text, 0, {ecmaVersion: "latest", sourceType: "module"});
    root = node.type;
  } catch (e) {
    ok = false;
  }
  lines.push(JSON.stringify({text, ok, root}));
}
fs.writeFileSync(out, lines.join("\n") + "\n");
const accepted = lines.filter((l) => l.includes('"ok":true')).length;
console.log(`${lines.length} texts (${accepted} accepted, ${lines.length - accepted} rejected) -> ${out}`);
