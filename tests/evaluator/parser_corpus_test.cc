// Differential test: the parser accepts exactly the texts that the reference ESTree parser
// accepted (tests/data/parser_corpus.jsonl, written by scripts/gen_parser_corpus.js) and
// reports the same root type. Known, deliberate differences are listed with their reason.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "evaluator/parser.h"

namespace korvel::evaluator {
namespace {

// Texts on which we knowingly differ: any text containing the key, with the reason.
const std::map<std::string, std::string>& known_differences() {
  static const std::map<std::string, std::string> differences = {
      {"\xF0\xAB\xA0\x9E",
       "U+2B81E is an identifier character in the newer Unicode tables of the reference "
       "parser but unassigned in the Unicode 15 data of ICU 72"},
  };
  return differences;
}

bool is_known_difference(const std::string& text) {
  for (const auto& [key, reason] : known_differences()) {
    if (text.find(key) != std::string::npos) return true;
  }
  return false;
}

TEST(ParserCorpus, AgreesWithReferenceParser) {
  std::ifstream file(std::string(KORVEL_TEST_DATA) + "/parser_corpus.jsonl");
  ASSERT_TRUE(file) << "missing parser_corpus.jsonl";
  simdjson::ondemand::parser json;
  std::string line;
  int total = 0, agreed = 0, excused = 0;
  std::ostringstream report;
  while (std::getline(file, line)) {
    if (line.empty()) continue;
    simdjson::padded_string padded(line);
    simdjson::ondemand::document doc = json.iterate(padded);
    std::string text(std::string_view(doc["text"].get_string().value()));
    bool ok = doc["ok"].get_bool().value();
    std::string root;
    if (ok) root = std::string(std::string_view(doc["root"].get_string().value()));
    ++total;
    Result<ParsedExpression> parsed = parse_expression(text);
    bool same = parsed.ok() == ok && (!ok || estree_type(parsed->root()) == root);
    if (same) {
      ++agreed;
      continue;
    }
    if (is_known_difference(text)) {
      ++excused;
      continue;
    }
    report << "  text " << ::testing::PrintToString(text) << ": reference "
           << (ok ? "accepts as " + root : "rejects") << ", we "
           << (parsed.ok() ? "accept as " + std::string(estree_type(parsed->root()))
                           : "reject: " + std::string(parsed.error().message()))
           << "\n";
  }
  std::cout << "agreement: " << agreed << " of " << total << " texts (" << excused
            << " known differences)\n";
  EXPECT_EQ(agreed + excused, total) << "disagreements:\n" << report.str();
}

}  // namespace
}  // namespace korvel::evaluator
