// Checks docs/nodes.md against the port tables: its "### `Type`" headings name exactly the 19
// node types, and under each heading one line "Ports: `a` (required), `b`" (or "Ports: none")
// lists the type's valid input ports in table order, "(required)" marking exactly its
// required ones.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "program/enums.h"
#include "program/ports.h"

namespace korvel {
namespace {

struct DocumentedPorts {
  std::vector<std::string> valid;
  std::vector<std::string> required;
  int lines = 0;  // how many "Ports:" lines the section has
};

// The value of a "### `Type`" heading, or empty for any other line.
std::string heading_name(const std::string& line) {
  constexpr std::string_view kOpen = "### `";
  if (line.size() <= kOpen.size() + 1 || line.rfind(kOpen, 0) != 0 || line.back() != '`') return "";
  return line.substr(kOpen.size(), line.size() - kOpen.size() - 1);
}

// Reads the ports of one "Ports: ..." line into `ports`.
void read_ports_line(const std::string& line, DocumentedPorts& ports) {
  ++ports.lines;
  if (line == "Ports: none") return;
  std::size_t at = line.find('`');
  while (at != std::string::npos) {
    const std::size_t close = line.find('`', at + 1);
    ASSERT_NE(close, std::string::npos) << line;
    std::string name = line.substr(at + 1, close - at - 1);
    if (line.compare(close + 1, 11, " (required)") == 0) ports.required.push_back(name);
    ports.valid.push_back(std::move(name));
    at = line.find('`', close + 1);
  }
}

// The documented ports of every "### `Type`" section of docs/nodes.md.
std::map<std::string, DocumentedPorts> documented_ports() {
  std::ifstream in(std::string(KORVEL_TEST_DATA) + "/../../docs/nodes.md");
  EXPECT_TRUE(in.good()) << "docs/nodes.md not found";
  std::map<std::string, DocumentedPorts> sections;
  DocumentedPorts* current = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (std::string name = heading_name(line); !name.empty()) {
      EXPECT_FALSE(sections.count(name)) << "documented twice: " << name;
      current = &sections[name];
    } else if (current != nullptr && line.rfind("Ports: ", 0) == 0) {
      read_ports_line(line, *current);
    }
  }
  return sections;
}

std::vector<std::string> as_strings(std::span<const std::string_view> names) {
  return {names.begin(), names.end()};
}

TEST(NodeDocsTest, EveryTypeWithItsPorts) {
  std::map<std::string, DocumentedPorts> sections = documented_ports();
  for (std::size_t i = 0; i < kNodeTypeCount; ++i) {
    const NodeType type = static_cast<NodeType>(i);
    const std::string name(node_type_name(type));
    SCOPED_TRACE(name);
    auto found = sections.find(name);
    if (found == sections.end()) {
      ADD_FAILURE() << "not documented";
      continue;
    }
    EXPECT_EQ(found->second.lines, 1);
    EXPECT_EQ(found->second.valid, as_strings(valid_input_ports(type)));
    EXPECT_EQ(found->second.required, as_strings(required_input_ports(type)));
    sections.erase(found);
  }
  for (const auto& [name, ports] : sections)
    ADD_FAILURE() << "documented but not a node type: " << name;
}

}  // namespace
}  // namespace korvel
