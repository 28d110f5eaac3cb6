#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets under fuzz/corpus/<target>/ from the test
tables, the parser corpus and the examples. Each seed is named by a hash of its bytes, so
re-running the script adds nothing twice. Usage: scripts/gen-fuzz-corpus.py"""
import glob
import hashlib
import json
import os
import random
import re

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
MAX_SEED = 4096
CONTEXT = b'{"now":"2024-03-01T10:00:00Z","causationId":"fuzz","timezone":"Europe/Berlin"}'

LITERAL = re.compile(r'R"\((.*?)\)"|"((?:[^"\\\n]|\\.)*)"', re.S)


def c_literals(text):
    """The C++ string literals of `text`, raw and escaped, as bytes."""
    out = []
    for raw, escaped in LITERAL.findall(text):
        if raw:
            out.append(raw.encode())
        else:
            try:
                out.append(escaped.encode().decode("unicode_escape").encode("latin-1"))
            except UnicodeError:  # characters beyond Latin-1 written as themselves
                out.append(escaped.encode())
    return out


def row_heads(path):
    """The first string literal of every table row ({"...", or {R"(...)", at a line start)."""
    heads = []
    for line in open(path, encoding="utf-8"):
        stripped = line.lstrip()
        if stripped.startswith('{"') or stripped.startswith('{R"('):
            found = c_literals(stripped)
            if found:
                heads.append(found[0])
    return heads


def write(target, seeds):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    kept = 0
    for seed in seeds:
        if not seed or len(seed) > MAX_SEED:
            continue
        name = hashlib.sha1(seed).hexdigest()[:16]
        with open(os.path.join(folder, name), "wb") as f:
            f.write(seed)
        kept += 1
    print(f"{target}: {kept} seeds")


def program(nodes, edges, inputs=None):
    doc = {"specVersion": "1.1", "id": "p", "name": "fuzz", "nodes": nodes, "edges": edges,
           "outputNodeId": "out"}
    if inputs is not None:
        doc["inputs"] = inputs
    return json.dumps(doc, separators=(",", ":")).encode()


def edge(i, source, target, port):
    return {"id": f"e{i}", "source": source, "target": target, "targetHandle": port}


def small_programs():
    """One small program per kind of node, each ending in an Output node."""
    xs = {"id": "xs", "type": "InputRef", "data": {"input_name": "xs"}}
    out = {"id": "out", "type": "Output"}
    one_step = [
        ("Map", {"expression": "item * 2 + index"}),
        ("Filter", {"expression": "item > 1"}),
        ("Find", {"expression": "item == 3"}),
        ("SortBy", {"key": "k", "direction": "desc"}),
        ("GroupBy", {"key": "k"}),
        ("Flatten", {}),
    ]
    docs = []
    for kind, data in one_step:
        node = {"id": "n", "type": kind, "data": data}
        docs.append(program([xs, node, out], [edge(0, "xs", "n", "array"),
                                             edge(1, "n", "out", "value")],
                            [{"name": "xs", "type": "Array"}]))
    reduce_node = {"id": "n", "type": "Reduce", "data": {"expression": "acc + item"}}
    zero = {"id": "z", "type": "Const", "data": {"value": 0}}
    docs.append(program([xs, zero, reduce_node, out],
                        [edge(0, "xs", "n", "array"), edge(1, "z", "n", "initial"),
                         edge(2, "n", "out", "value")]))
    match = {"id": "n", "type": "Match", "data": {"config": {
        "cases": [{"pattern": 1, "value": "one"}, {"pattern": None, "value": "none"}],
        "default": "other"}}}
    docs.append(program([xs, match, out], [edge(0, "xs", "n", "value"),
                                          edge(1, "n", "out", "value")]))
    branch = [{"id": "c", "type": "Expr", "data": {"expression": "len(x) > 2"}},
              {"id": "t", "type": "Const", "data": {"value": {"_type": "Decimal", "value": "1.50"}}},
              {"id": "n", "type": "IfElse"}, out]
    docs.append(program([xs] + branch, [edge(0, "xs", "c", "x"), edge(1, "c", "n", "condition"),
                                        edge(2, "t", "n", "then"), edge(3, "xs", "n", "else"),
                                        edge(4, "n", "out", "value")]))
    join = [{"id": "r", "type": "Const", "data": {"value": [{"k": 1, "v": "a"}]}},
            {"id": "n", "type": "Join", "data": {"left_key": "k", "right_key": "k",
                                                 "join_type": "left"}}, out]
    docs.append(program([xs] + join, [edge(0, "xs", "n", "left"), edge(1, "r", "n", "right"),
                                      edge(2, "n", "out", "value")]))
    build = [{"id": "o", "type": "ObjectBuilder", "data": {"template": {"fixed": True}}},
             {"id": "a", "type": "ArrayBuilder"},
             {"id": "n", "type": "Try", "data": {"expression": "value.a[0]"}},
             {"id": "f", "type": "Coalesce"}, out]
    docs.append(program([xs] + build, [edge(0, "xs", "o", "a"), edge(1, "o", "a", "0"),
                                       edge(2, "a", "n", "value"), edge(3, "n", "f", "value0"),
                                       edge(4, "f", "out", "value")]))
    inputs = b'{"xs":[{"k":2,"v":1},{"k":1,"v":3},[4,[5]],3,"s",null]}'
    return [doc + b"\0" + inputs + b"\0" + CONTEXT for doc in docs]


def main():
    tests = os.path.join(ROOT, "tests")
    examples = sorted(os.path.dirname(p) for p in
                      glob.glob(os.path.join(ROOT, "examples", "*", "program.json")))

    def read(path):
        with open(path, "rb") as f:
            return f.read()

    example_calls = []
    for folder in examples:
        context = os.path.join(folder, "context.json")
        example_calls.append(read(os.path.join(folder, "program.json")) + b"\0" +
                             read(os.path.join(folder, "inputs.json")) + b"\0" +
                             (read(context) if os.path.exists(context) else CONTEXT))
    calls = example_calls + small_programs()
    write("program", calls)
    write("program_read", [call.split(b"\0")[0] for call in calls] +
          [lit for lit in c_literals(read(os.path.join(tests, "program", "reader_test.cc")).decode("utf-8"))
           if lit.startswith(b"{")])

    expressions = []
    for path in ["evaluator/evaluator_test.cc", "evaluator/operators_test.cc",
                 "nodes/expression_nodes_test.cc"]:
        expressions += row_heads(os.path.join(tests, path))
    for line in open(os.path.join(tests, "builtins", "types_utils_test.cc"), encoding="utf-8"):
        found = c_literals(line.strip()) if line.lstrip().startswith('{"') else []
        if len(found) >= 2 and found[1].startswith(b"["):
            expressions.append(found[0] + b"(" + found[1][1:-1] + b")")
    parsed = [json.loads(line) for line in open(os.path.join(tests, "data", "parser_corpus.jsonl"),
                                                encoding="utf-8")]
    accepted = [row["text"].encode() for row in parsed if row["ok"]]
    random.Random(7).shuffle(accepted)
    write("expression", expressions + accepted[:200])

    values = []
    for path in glob.glob(os.path.join(tests, "**", "*_test.cc"), recursive=True):
        values += [lit for lit in c_literals(read(path).decode("utf-8"))
                   if lit[:1] in (b"{", b"[") and len(lit) > 2]
    values += [read(path) for folder in examples
               for path in glob.glob(os.path.join(folder, "*.json"))]
    write("json_value", values)

    # Date and time: a format text, a date text, a unit name and an amount, one a line.
    write("datetime", [
        b"\x01%a %e %G-W%V %.3f %:z %Z %+\n2024-02-29T23:30:00.5+05:30\nmonths\n13",
        b"%Y-%m-%dT%H:%M:%S%.9f%::z %j %U %W %-d %_m %0e\n1969-12-31 23:59:59 UTC\nyears\n-1",
        b"%c %x %X %D %F %T %R %r %p %P %k %l %s %%\n2024-03-31T02:30:00+0200\nweek\n9223372036854775807",
    ])
    # Patterns and texts: the pattern, a NUL byte, the text.
    patterns = [b"(?<name>\\w+)\\s(?=\\d)|[[:alpha:]]+?\\b", b"(a+)+$", b"^(\\d{3})-(?P<n>\\d+)\\k<n>",
                b"(?i)\\p{Lu}\\X?", b"(?(1)a|b)(x)?\\K[^\\s@]+@\\w+", b"\\<wo\\B(?>rd|r)++\\>"]
    write("regex", [pattern + b"\0ab12 c\xC3\xA9 aa\nxyz_A-b word 123-45" for pattern in patterns])


if __name__ == "__main__":
    main()
