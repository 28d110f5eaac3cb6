/*
 * Renders a syntax tree as a single line of S-expression text. Leaves print as bare tokens such as
 * `null`, a name or a quoted string. Every inner node prints as an opening parenthesis and a head
 * naming the construct or operator, then each child after one space, then a closing parenthesis.
 * write recurses through one switch over every NodeKind, with helpers for item lists, parameter
 * lists, property keys and quoted text, all appending to one shared string that dump starts empty.
 */
#include "evaluator/ast_dump.h"

#include <charconv>
#include <cstdio>

namespace korvel::evaluator {

namespace {

// Wraps text in double quotes, escapes `"` and `\` with a backslash and bytes below 0x20 as `\x`
// plus two lowercase hex digits, so a tab becomes `\x09`; all other bytes, UTF-8 sequences
// included, pass through unchanged.
void quote(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (u < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", u);
      out.append(buffer);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

void write(std::string& out, const Node& node);

// Writes each item after one space, so an empty list adds nothing and `[1, 2]` dumps as `(array 1
// 2)`.
void write_items(std::string& out, const Node& node) {
  for (const Node* item : node.items()) {
    out.push_back(' ');
    write(out, *item);
  }
}

// Writes the items as one parenthesized group separated by single spaces: params `(a, b)` give `
// (a b)`, and no params give ` ()`.
void write_params(std::string& out, const Node& node) {
  out.append(" (");
  bool first = true;
  for (const Node* item : node.items()) {
    if (!first) out.push_back(' ');
    first = false;
    write(out, *item);
  }
  out.push_back(')');
}

// A computed key goes in brackets, so `{[k]: 1}` dumps as `(init [k] 1)`.
void write_key(std::string& out, const Node& prop) {
  if (prop.has_flag(Node::kComputed)) {
    out.push_back('[');
    write(out, *prop.a);
    out.push_back(']');
  } else {
    write(out, *prop.a);
  }
}

// Every case returns, and each composite case closes the parenthesis that its `open` started.
void write(std::string& out, const Node& node) {
  auto open = [&](std::string_view head) {
    out.push_back('(');
    out.append(head);
  };
  auto child = [&](const Node* c) {
    out.push_back(' ');
    write(out, *c);
  };
  switch (node.kind) {
    case NodeKind::BooleanLiteral:
      out.append(node.boolean_value() ? "true" : "false");
      return;
    case NodeKind::NullLiteral:
      out.append("null");
      return;
    case NodeKind::NumericLiteral: {
      char buffer[64];
      // Without a format, to_chars gives the shortest text that reads back as the same double,
      // such as 1.5 or 1e+21.
      auto result = std::to_chars(buffer, buffer + sizeof buffer, node.number);
      out.append(buffer, result.ptr);
      return;
    }
    case NodeKind::BigIntLiteral:
      // The digits are stored without `n`, so it is appended back.
      out.append(node.str);
      out.push_back('n');
      return;
    case NodeKind::StringLiteral:
      quote(out, node.str);
      return;
    case NodeKind::RegExpLiteral:
      out.append(node.str);
      return;
    case NodeKind::TemplateLiteral:
      open("template");
      write_items(out, node);
      out.push_back(')');
      return;
    case NodeKind::TemplateElement:
      // An element whose escape could not be cooked prints as the bare token `invalid` in place of
      // quoted text.
      if (node.has_flag(Node::kInvalidCooked)) {
        out.append("invalid");
      } else {
        quote(out, node.str);
      }
      return;
    case NodeKind::TaggedTemplateExpression:
      open("tagged");
      child(node.a);
      child(node.b);
      out.push_back(')');
      return;
    case NodeKind::Identifier:
      out.append(node.str);
      return;
    case NodeKind::PrivateName:
      out.push_back('#');
      out.append(node.str);
      return;
    case NodeKind::ArrayExpression:
      open("array");
      write_items(out, node);
      out.push_back(')');
      return;
    case NodeKind::ObjectExpression:
      open("object");
      write_items(out, node);
      out.push_back(')');
      return;
    case NodeKind::Property: {
      // Get and set take precedence over the method flag, and method over shorthand; every other
      // property is `init`.
      std::string_view head = node.property_kind() == PropertyKind::Get   ? "get"
                              : node.property_kind() == PropertyKind::Set ? "set"
                              : node.has_flag(Node::kMethod)              ? "method"
                              : node.has_flag(Node::kShorthand)           ? "short"
                                                                          : "init";
      open(head);
      out.push_back(' ');
      write_key(out, node);
      // The value is left out only for a shorthand whose value is an Identifier, so `{a}` dumps as
      // `(short a)`; a shorthand whose value is any other node keeps it.
      if (!node.has_flag(Node::kShorthand) || node.b->kind != NodeKind::Identifier) child(node.b);
      out.push_back(')');
      return;
    }
    case NodeKind::SpreadElement:
      open("...");
      child(node.a);
      out.push_back(')');
      return;
    case NodeKind::Hole:
      out.append("hole");
      return;
    case NodeKind::ParenthesizedExpression:
      open("paren");
      child(node.a);
      out.push_back(')');
      return;
    case NodeKind::UnaryExpression:
      open(op_text(node.unary_op()));
      child(node.a);
      out.push_back(')');
      return;
    case NodeKind::UpdateExpression: {
      // The head marks the operand's side with `x`, so `i++` dumps as `(x++ i)` and `--i` as `(--x
      // i)`.
      std::string_view op = node.update_op() == UpdateOp::Increment ? "++" : "--";
      out.push_back('(');
      if (node.has_flag(Node::kPrefix)) {
        out.append(op);
        out.append("x");
      } else {
        out.append("x");
        out.append(op);
      }
      child(node.a);
      out.push_back(')');
      return;
    }
    case NodeKind::BinaryExpression:
      open(op_text(node.binary_op()));
      child(node.a);
      child(node.b);
      out.push_back(')');
      return;
    case NodeKind::LogicalExpression:
      open(op_text(node.logical_op()));
      child(node.a);
      child(node.b);
      out.push_back(')');
      return;
    case NodeKind::ConditionalExpression:
      open("?");
      child(node.a);
      child(node.b);
      child(node.c);
      out.push_back(')');
      return;
    case NodeKind::AssignmentExpression:
      open(op_text(node.assign_op()));
      child(node.a);
      child(node.b);
      out.push_back(')');
      return;
    case NodeKind::SequenceExpression:
      open("seq");
      write_items(out, node);
      out.push_back(')');
      return;
    case NodeKind::MemberExpression: {
      const bool computed = node.has_flag(Node::kComputed);
      const bool optional = node.has_flag(Node::kOptional);
      // Picks one of four heads from the two flags: `a.b` gives `(. a b)` and `a?.[b]` gives
      // `(?.[] a b)`.
      open(computed ? (optional ? "?.[]" : "[]") : (optional ? "?." : "."));
      child(node.a);
      child(node.b);
      out.push_back(')');
      return;
    }
    case NodeKind::ChainExpression:
      open("chain");
      child(node.a);
      out.push_back(')');
      return;
    case NodeKind::CallExpression:
      // The arguments follow the callee as plain items: `f(1, 2)` dumps as `(call f 1 2)`.
      open(node.has_flag(Node::kOptional) ? "?.call" : "call");
      child(node.a);
      write_items(out, node);
      out.push_back(')');
      return;
    case NodeKind::NewExpression:
      open("new");
      child(node.a);
      write_items(out, node);
      out.push_back(')');
      return;
    case NodeKind::ThisExpression:
      out.append("this");
      return;
    case NodeKind::Super:
      out.append("super");
      return;
    case NodeKind::MetaProperty:
      out.append(node.str);
      return;
    case NodeKind::ImportExpression:
      open("import");
      child(node.a);
      if (node.b != nullptr) child(node.b);
      out.push_back(')');
      return;
    case NodeKind::AwaitExpression:
      open("await");
      child(node.a);
      out.push_back(')');
      return;
    case NodeKind::YieldExpression:
      open(node.has_flag(Node::kDelegate) ? "yield*" : "yield");
      if (node.a != nullptr) child(node.a);
      out.push_back(')');
      return;
    case NodeKind::ArrowFunctionExpression:
      open(node.has_flag(Node::kAsync) ? "async-arrow" : "arrow");
      write_params(out, node);
      // Only an expression body is kept; a block body prints as `{...}`, so `x => x * 2` dumps as
      // `(arrow (x) (* x 2))`.
      if (node.has_flag(Node::kExpressionBody)) {
        child(node.b);
      } else {
        out.append(" {...}");
      }
      out.push_back(')');
      return;
    case NodeKind::FunctionExpression:
      open(node.has_flag(Node::kAsync) ? "async-function" : "function");
      // The star joins the head directly: `function* g(a) {}` dumps as `(function* g (a) {...})`,
      // and an async generator's head is `async-function*`.
      if (node.has_flag(Node::kGenerator)) out.push_back('*');
      if (node.a != nullptr) child(node.a);
      write_params(out, node);
      out.append(" {...})");
      return;
    case NodeKind::ClassExpression:
      open("class");
      if (node.a != nullptr) child(node.a);
      // The superclass follows `extends`: `class C extends B {}` dumps as `(class C extends B
      // {...})`.
      if (node.b != nullptr) {
        out.append(" extends");
        child(node.b);
      }
      out.append(" {...})");
      return;
    case NodeKind::ArrayPattern:
      open("array-pattern");
      write_items(out, node);
      out.push_back(')');
      return;
    case NodeKind::ObjectPattern:
      open("object-pattern");
      write_items(out, node);
      out.push_back(')');
      return;
    case NodeKind::AssignmentPattern:
      open("default");
      child(node.a);
      child(node.b);
      out.push_back(')');
      return;
    case NodeKind::RestElement:
      open("rest");
      child(node.a);
      out.push_back(')');
      return;
  }
}

}  // namespace

// Returns a new string; each case dereferences the children it writes without a null check, except
// the optional ones tested above.
std::string dump(const Node& node) {
  std::string out;
  write(out, node);
  return out;
}

}  // namespace korvel::evaluator
