// pretty_json.cc: a single pass over the text that tracks string state and nesting depth;
// containers beyond the deepest indented level are copied through compact.
#include "pretty_json.h"

#include <cstddef>

namespace korvel::cli {
namespace {

void new_line(std::string& out, std::size_t depth) {
  out.push_back('\n');
  out.append(depth * 2, ' ');
}

bool is_space(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The position of the next character after `i` that is not white space, or the size.
std::size_t next_significant(std::string_view text, std::size_t i) {
  while (i < text.size() && is_space(text[i]))
    ++i;
  return i;
}

// Copies the container that opens at `i` up to its matching close, without white space
// outside strings; returns the position of the close (or the end of a truncated text).
std::size_t copy_compact(std::string_view text, std::size_t i, std::string& out) {
  std::size_t open = 0;
  bool in_string = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out.push_back(c);
      if (c == '\\' && i + 1 < text.size()) {
        out.push_back(text[++i]);
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (is_space(c)) continue;
    out.push_back(c);
    if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++open;
    } else if ((c == '}' || c == ']') && --open == 0) {
      return i;
    }
  }
  return text.size();
}

}  // namespace

std::string pretty_json(std::string_view compact) {
  std::string out;
  out.reserve(compact.size() * 2);
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    if (in_string) {
      out.push_back(c);
      if (c == '\\' && i + 1 < compact.size()) {
        out.push_back(compact[++i]);  // the escaped character, even a quote
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        out.push_back(c);
        break;
      case '{':
      case '[': {
        const std::size_t next = next_significant(compact, i + 1);
        if (next < compact.size() && (compact[next] == '}' || compact[next] == ']')) {
          out.push_back(c);
          out.push_back(compact[next]);  // an empty container stays on its line
          i = next;
          break;
        }
        if (depth >= kMaxIndentDepth) {
          i = copy_compact(compact, i, out);
          break;
        }
        out.push_back(c);
        new_line(out, ++depth);
        break;
      }
      case '}':
      case ']':
        if (depth > 0) --depth;
        new_line(out, depth);
        out.push_back(c);
        break;
      case ',':
        out.push_back(c);
        new_line(out, depth);
        break;
      case ':':
        out.append(": ");
        break;
      default:
        if (!is_space(c)) out.push_back(c);
        break;
    }
  }
  return out;
}

}  // namespace korvel::cli
