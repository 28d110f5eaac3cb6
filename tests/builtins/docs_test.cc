// Checks docs/builtins.md against the library: its "### `name`" headings name exactly the
// builtins, and each section's example line, "Example: `EXPRESSION` → `RESULT`", holds when
// the builtins it calls are registered. RESULT is compact JSON in which decimals are written
// bare with their exact digits and datetimes as their text in quotes.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "support/builtin_harness.h"
#include "support/builtin_names.h"
#include "value/json.h"

namespace korvel::builtins {
namespace {

const auto& kAllNames = testing_support::kAllBuiltinNames;

using Names = std::set<std::string, std::less<>>;

// The lines of docs/builtins.md (the repository root is two levels above the test data).
std::vector<std::string> doc_lines() {
  std::ifstream in(std::string(KORVEL_TEST_DATA) + "/../../docs/builtins.md");
  EXPECT_TRUE(in.good()) << "docs/builtins.md not found";
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The name of a "### `name`" heading, or empty for any other line.
std::string heading_name(const std::string& line) {
  constexpr std::string_view kOpen = "### `";
  if (line.size() <= kOpen.size() + 1 || line.rfind(kOpen, 0) != 0 || line.back() != '`') return "";
  return line.substr(kOpen.size(), line.size() - kOpen.size() - 1);
}

// The names in `a` missing from `b`, listed for a failure message.
std::string missing_from(const Names& a, const Names& b) {
  std::string out;
  for (const std::string& name : a)
    if (!b.count(name)) out += " " + name;
  return out.empty() ? " (none)" : out;
}

void expect_same_names(const Names& documented, const Names& expected) {
  EXPECT_EQ(documented, expected) << "documented only:" << missing_from(documented, expected)
                                  << "\nnot documented:" << missing_from(expected, documented);
}

Names documented_names() {
  Names names;
  for (const std::string& line : doc_lines()) {
    std::string name = heading_name(line);
    if (name.empty()) continue;
    EXPECT_TRUE(names.insert(name).second) << "documented twice: " << name;
  }
  return names;
}

TEST(BuiltinDocsTest, DocsNameEveryLibraryBuiltin) {
  ASSERT_EQ(kAllNames.size(), 94u);
  expect_same_names(documented_names(), kAllNames);
}

TEST(BuiltinDocsTest, DocsNameEveryRegisteredBuiltin) {
  Names registered;
  for (const BuiltinEntry& entry : registry())
    registered.emplace(entry.name);
  expect_same_names(documented_names(), registered);
}

// Compact JSON with decimals bare in their exact text form and datetimes as quoted text.
void write_plain(const Value& v, std::string& out) {
  switch (v.kind()) {
    case Value::Kind::Null:
    case Value::Kind::Bool:
    case Value::Kind::String:
      out += json::to_json(v);
      return;
    case Value::Kind::Decimal:
      out += v.to_string_value();
      return;
    case Value::Kind::DateTime:
      out += json::to_json(Value::string(v.to_string_value()));
      return;
    case Value::Kind::Array: {
      out += '[';
      const char* separator = "";
      for (const Value& element : *v.as_array()) {
        out += separator;
        write_plain(element, out);
        separator = ",";
      }
      out += ']';
      return;
    }
    case Value::Kind::Object: {
      out += '{';
      const char* separator = "";
      for (const auto& [key, element] : *v.as_object()) {
        out += separator;
        out += json::to_json(Value::string(key));
        out += ':';
        write_plain(element, out);
        separator = ",";
      }
      out += '}';
      return;
    }
  }
}

// `text` without the spaces that stand outside JSON strings.
std::string without_spaces(std::string_view text) {
  std::string out;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string && c == '\\' && i + 1 < text.size()) {
      out += c;
      out += text[++i];
      continue;
    }
    if (c == '"') in_string = !in_string;
    if (in_string || c != ' ') out += c;
  }
  return out;
}

// The names of the library called in `expression` (identifiers followed by '(').
Names called_builtins(std::string_view expression) {
  Names names;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i <= expression.size(); ++i) {
    const bool word =
        i < expression.size() &&
        (std::isalnum(static_cast<unsigned char>(expression[i])) != 0 || expression[i] == '_');
    if (word && start == std::string_view::npos) start = i;
    if (word || start == std::string_view::npos) continue;
    std::string name(expression.substr(start, i - start));
    if (i < expression.size() && expression[i] == '(' && kAllNames.count(name)) names.insert(name);
    start = std::string_view::npos;
  }
  return names;
}

struct Example {
  std::string section;
  std::string expression;
  std::string result;
};

// Every "Example: `...` → `...`" line, with the heading it stands under.
std::vector<Example> doc_examples() {
  constexpr std::string_view kStart = "Example: `";
  constexpr std::string_view kArrow = "` \u2192 `";
  std::vector<Example> examples;
  std::string section;
  for (const std::string& line : doc_lines()) {
    if (std::string name = heading_name(line); !name.empty()) section = name;
    if (line.rfind(kStart, 0) != 0) continue;
    const std::size_t arrow = line.find(kArrow);
    const std::size_t end = line.rfind('`');
    EXPECT_TRUE(arrow != std::string::npos && end > arrow + kArrow.size()) << line;
    if (arrow == std::string::npos || end <= arrow + kArrow.size()) continue;
    examples.push_back({section, line.substr(kStart.size(), arrow - kStart.size()),
                        line.substr(arrow + kArrow.size(), end - arrow - kArrow.size())});
  }
  return examples;
}

TEST(BuiltinDocsTest, EverySectionHasOneExampleThatHolds) {
  std::map<std::string, int> per_section;
  int checked = 0;
  for (const Example& example : doc_examples()) {
    ++per_section[example.section];
    bool runnable = true;
    for (const std::string& name : called_builtins(example.expression))
      runnable = runnable && find_builtin(name) != nullptr;
    if (!runnable) continue;
    SCOPED_TRACE(example.expression);
    Result<Value> result = testing_support::evaluate(example.expression);
    ASSERT_TRUE(result.ok()) << result.error().to_string();
    std::string plain;
    write_plain(*result, plain);
    EXPECT_EQ(plain, without_spaces(example.result));
    ++checked;
  }
  for (const std::string& name : kAllNames)
    EXPECT_EQ(per_section[name], 1) << "examples under " << name;
  EXPECT_GE(checked, 13) << "the type tests and utilities are always registered";
}

}  // namespace
}  // namespace korvel::builtins
