// parser.cc: a recursive-descent reader of the pattern language. Recursion happens only at
// groups and nested classes, whose depth is bounded by kMaxNesting, so no pattern can
// exhaust the stack. Flags are tracked per group and stamped on the nodes they affect.
//
//   alternation := concat ('|' concat)*
//   concat      := (atom quantifier?)*
//   quantifier  := ('*' | '+' | '?' | '{n}' | '{n,}' | '{n,m}') ('?' | '+')?
//   atom        := literal | '.' | '^' | '$' | escape | class | group
#include "regex/parser.h"

#include <optional>
#include <utility>

#include "regex/charset.h"
#include "support/utf8.h"

namespace korvel::regex {
namespace {

// The flags in force at a point of the pattern. Groups work on their own copy, so a change made
// inside a group ends at its ')'. Only the bare (?flags) form writes back into the copy of the
// enclosing group.
struct Flags {
  bool fold = false;        // i
  bool multiline = false;   // m
  bool dot_all = false;     // s
  bool extended = false;    // x
  bool swap_greed = false;  // U
};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Gives 0 to 15 for a hex digit and -1 for anything else, including the '\0' that peek() returns
// past the end, so callers only need to test for a negative value.
int hex_digit(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A group name starts with an ASCII letter or '_' and may go on with digits, so "a1" is accepted
// and "1a" is rejected.
bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_name_char(char c) {
  return is_name_start(c) || is_digit(c);
}

// ASCII punctuation and the space stand for themselves after a backslash.
bool is_escapable(char c) {
  // The four ranges cover all ASCII punctuation. Letters and digits are left out, which keeps them
  // free for escapes such as \d, \b or \1.
  return c == ' ' || (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

// Sets only the kind and the byte offset; every other field keeps Node's default.
Node leaf(NodeKind kind, std::size_t position) {
  Node node;
  node.kind = kind;
  node.position = position;
  return node;
}

// Wraps one escape item such as \d or \p{L} in a one-item class, so it reaches the emitters along
// the same path as a bracket class. The case-folding flag is stamped on it.
Node class_node(ClassItem item, bool fold, std::size_t position) {
  Node node = leaf(NodeKind::Class, position);
  auto char_class = std::make_shared<CharClass>();
  char_class->items.push_back(std::move(item));
  node.char_class = std::move(char_class);
  node.fold = fold;
  return node;
}

// What an escape stands for: a character, a class item, or (outside classes) a node.
struct Escape {
  // `kind` says which one of `ch`, `item` or `node` carries the meaning; the other two are left
  // default.
  enum class Kind { Char, Item, Node } kind = Kind::Char;
  char32_t ch = 0;
  ClassItem item;
  Node node;
};

struct Simple {
  char letter;
  char32_t ch;
};
// Control-character letters, for example \t gives 0x09. parse_escape checks this table first.
constexpr Simple kCharEscapes[] = {{'a', 0x07}, {'e', 0x1B}, {'f', 0x0C}, {'n', 0x0A},
                                   {'r', 0x0D}, {'t', 0x09}, {'v', 0x0B}};

struct ItemEscape {
  char letter;
  ClassItemKind kind;
  bool negated;
};
// Each upper-case letter is the negated form of its lower-case partner: \D is Digit with negated
// set.
constexpr ItemEscape kItemEscapes[] = {
    {'d', ClassItemKind::Digit, false}, {'D', ClassItemKind::Digit, true},
    {'w', ClassItemKind::Word, false},  {'W', ClassItemKind::Word, true},
    {'s', ClassItemKind::Space, false}, {'S', ClassItemKind::Space, true},
    {'h', ClassItemKind::Hex, false},   {'H', ClassItemKind::Hex, true},
};

struct AssertEscape {
  char letter;
  AssertKind kind;
};
// Consulted only outside bracket classes. '<' and '>' are also escapable punctuation, and
// parse_escape settles which meaning applies.
constexpr AssertEscape kAssertEscapes[] = {
    {'A', AssertKind::TextStart},    {'z', AssertKind::TextEnd},
    {'b', AssertKind::WordBoundary}, {'B', AssertKind::NotWordBoundary},
    {'<', AssertKind::WordStart},    {'>', AssertKind::WordEnd},
    {'G', AssertKind::SearchStart},  {'K', AssertKind::Keep},
};

class Parser {
 public:
  // Holds only a view, so the pattern text must outlive the parser.
  explicit Parser(std::string_view pattern) : p_(pattern) {}

  // Parses with all flags off. alternation consumes every '|', and concat stops only at the end or
  // at ')', so leftover input here can only start with ')'.
  Result<ParsedPattern> run() {
    Flags flags;
    ASSIGN_OR_RETURN(Node root, alternation(flags));
    if (pos_ < p_.size()) {
      // Only an unmatched ')' stops the top-level alternation early.
      return error(pos_, "General parsing error: unmatched closing parenthesis");
    }
    ParsedPattern parsed;
    parsed.root = std::move(root);
    parsed.group_count = groups_;
    parsed.group_names = std::move(names_);
    return parsed;
  }

 private:
  // Positions in messages are byte offsets into the pattern, not character counts.
  Error error(std::size_t position, std::string_view reason) const {
    return Error::runtime(RuntimeErrorKind::InvalidArgument,
                          "Invalid regex pattern: Parsing error at position " +
                              std::to_string(position) + ": " + std::string(reason));
  }

  bool at_end() const { return pos_ >= p_.size(); }
  // Returns '\0' past the end, so comparing it with any other character is false there.
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : '\0';
  }

  // Under x, white space and comments from '#' to the line end are skipped.
  void skip_extended(const Flags& flags) {
    // Does nothing unless x is on. A '#' comment with no newline runs to the end of the pattern.
    // Otherwise the '\n' is left, and the next pass skips it as white space.
    while (flags.extended && !at_end()) {
      const char c = peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        ++pos_;
      } else if (c == '#') {
        while (!at_end() && peek() != '\n')
          ++pos_;
      } else {
        break;
      }
    }
  }

  // alternation := concat ('|' concat)*
  Result<Node> alternation(Flags& flags) {
    // Parses at least one branch, so "" or "a|" produces Empty branches. For example "a|b|" gives
    // three branches, the last one Empty. All branches share `flags`, so a (?i) in one branch
    // still holds in the branches after it.
    std::vector<Node> branches;
    const std::size_t start = pos_;
    while (true) {
      ASSIGN_OR_RETURN(Node branch, concat(flags));
      branches.push_back(std::move(branch));
      if (peek() != '|' || at_end()) break;
      ++pos_;
    }
    if (branches.size() == 1) return std::move(branches.front());
    Node node = leaf(NodeKind::Alternate, start);
    node.children = std::move(branches);
    return node;
  }

  // concat := (atom quantifier?)*
  Result<Node> concat(Flags& flags) {
    // `flags` is the enclosing group's copy, so a (?i) met partway through affects every later
    // atom of the same group.
    Node node = leaf(NodeKind::Concat, pos_);
    while (true) {
      // White space is skipped before an atom, after it and after its quantifier, so under x "a *"
      // still repeats 'a'.
      skip_extended(flags);
      if (at_end() || peek() == '|' || peek() == ')') break;
      const std::size_t atom_start = pos_;
      ASSIGN_OR_RETURN(std::optional<Node> atom, parse_atom(flags));
      skip_extended(flags);
      if (!atom) {
        // A flag group or a comment: nothing to repeat.
        if (at_quantifier()) return error(pos_, "Target of repeat operator is invalid");
        continue;
      }
      if (at_quantifier()) {
        // Assertions such as ^, $ or \b cannot be repeated. Look-arounds have their own node kind
        // and are not caught here.
        if (atom->kind == NodeKind::Assert) {
          return error(pos_, "Target of repeat operator is invalid");
        }
        ASSIGN_OR_RETURN(Node repeat, quantifier(std::move(*atom), flags, atom_start));
        skip_extended(flags);
        // Lazy and possessive suffixes are already consumed, so "a*?" passes. "a**" and "a*?+" are
        // rejected here.
        if (at_quantifier()) return error(pos_, "Target of repeat operator is invalid");
        atom = std::move(repeat);
      }
      node.children.push_back(std::move(*atom));
    }
    // A single child is returned without its Concat wrapper, and no children becomes an Empty
    // node.
    if (node.children.size() == 1) return std::move(node.children.front());
    if (node.children.empty()) node.kind = NodeKind::Empty;
    return node;
  }

  // Reads {n}, {n,} or {n,m} at pos_ into `min` and `max`; false when the text there is
  // not such a repeat (then '{' is a literal). Counts saturate far beyond any engine limit.
  bool braced(std::size_t& end, std::uint32_t& min, std::uint32_t& max) const {
    // `at` starts just after the '{'. Each count saturates at kUnbounded - 1, so a written count
    // can never equal kUnbounded, which marks a missing upper bound. Examples: "{3}" gives 3..3,
    // "{2,}" gives 2..kUnbounded, and "{,5}" or "{2" return false. `end` is written only on
    // success.
    std::size_t at = pos_ + 1;
    const auto number = [&](std::uint32_t& out) {
      const std::size_t from = at;
      std::uint64_t value = 0;
      while (at < p_.size() && is_digit(p_[at])) {
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(p_[at] - '0'),
                                        kUnbounded - 1);
        ++at;
      }
      out = static_cast<std::uint32_t>(value);
      return at > from;
    };
    if (!number(min)) return false;
    max = min;
    if (at < p_.size() && p_[at] == ',') {
      ++at;
      if (!number(max)) max = kUnbounded;
    }
    if (at >= p_.size() || p_[at] != '}') return false;
    end = at + 1;
    return true;
  }

  bool at_quantifier() const {
    const char c = peek();
    // A '{' counts only when braced() accepts it, so "a{x}" reads '{' as a literal.
    if (at_end()) return false;
    if (c == '*' || c == '+' || c == '?') return true;
    std::size_t end;
    std::uint32_t min, max;
    return c == '{' && braced(end, min, max);
  }

  // quantifier := ('*' | '+' | '?' | '{n}' | '{n,}' | '{n,m}') ('?' | '+')?
  Result<Node> quantifier(Node atom, const Flags& flags, std::size_t atom_start) {
    // The repeat takes the atom's start as its position. at_quantifier() has already confirmed the
    // braced form, so braced() is not checked again here. "{5,2}" fails because max < min.
    Node node = leaf(NodeKind::Repeat, atom_start);
    const char c = peek();
    if (c == '{') {
      std::size_t end = pos_;
      braced(end, node.min, node.max);
      if (node.max < node.min) return error(pos_, "Invalid repeat syntax");
      pos_ = end;
    } else {
      node.min = c == '+' ? 1 : 0;
      node.max = c == '?' ? 1 : kUnbounded;
      ++pos_;
    }
    // Under U the defaults swap: plain '*' is lazy and "*?" is greedy. A '+' suffix makes the
    // repeat possessive whatever U says.
    node.mode = flags.swap_greed ? RepeatMode::Lazy : RepeatMode::Greedy;
    if (peek() == '?' && !at_end()) {
      node.mode = flags.swap_greed ? RepeatMode::Greedy : RepeatMode::Lazy;
      ++pos_;
    } else if (peek() == '+' && !at_end()) {
      node.mode = RepeatMode::Possessive;
      ++pos_;
    }
    node.children.push_back(std::move(atom));
    return node;
  }

  // One atom, or nothing for a flag group or a comment.
  Result<std::optional<Node>> parse_atom(Flags& flags) {
    const std::size_t start = pos_;
    const char c = peek();
    switch (c) {
      case '(':
        return group(flags);
      case '[': {
        // The outermost bracket counts as depth 1 for the bracket nesting limit.
        ASSIGN_OR_RETURN(auto char_class, bracket_class(1));
        Node node = leaf(NodeKind::Class, start);
        node.char_class = std::move(char_class);
        node.fold = flags.fold;
        return std::optional<Node>(std::move(node));
      }
      case '.': {
        ++pos_;
        Node node = leaf(NodeKind::Dot, start);
        // Each '.', '^' and '$' records the dot-all or multi-line flag in force at that point.
        node.dot_all = flags.dot_all;
        return std::optional<Node>(std::move(node));
      }
      case '^':
      case '$': {
        ++pos_;
        Node node = leaf(NodeKind::Assert, start);
        node.assertion = c == '^' ? AssertKind::LineStart : AssertKind::LineEnd;
        node.multiline = flags.multiline;
        return std::optional<Node>(std::move(node));
      }
      // A quantifier character in atom position has nothing before it in this branch, as in "*a"
      // or "(|+)".
      case '*':
      case '+':
      case '?':
        return error(start, "Target of repeat operator is invalid");
      case '{':
        // A '{' that does not form a valid repeat breaks out and is read below as a literal.
        if (at_quantifier()) return error(start, "Target of repeat operator is invalid");
        break;
      case '\\': {
        ASSIGN_OR_RETURN(Escape escape, parse_escape(flags, false));
        switch (escape.kind) {
          case Escape::Kind::Char:
            return std::optional<Node>(literal(escape.ch, flags, start));
          case Escape::Kind::Item:
            return std::optional<Node>(class_node(std::move(escape.item), flags.fold, start));
          case Escape::Kind::Node:
            return std::optional<Node>(std::move(escape.node));
        }
        break;
      }
      default:
        break;
    }
    // Ordinary characters and the literal '{' land here and are decoded as one whole UTF-8
    // character.
    ASSIGN_OR_RETURN(char32_t ch, next_char());
    return std::optional<Node>(literal(ch, flags, start));
  }

  Node literal(char32_t ch, const Flags& flags, std::size_t start) const {
    Node node = leaf(NodeKind::Literal, start);
    node.ch = ch;
    node.fold = flags.fold;
    return node;
  }

  // The UTF-8 character at pos_, consumed.
  Result<char32_t> next_char() {
    // A malformed byte sequence is reported at its offset; otherwise pos_ moves past the whole
    // encoded character.
    const support::DecodedScalar decoded = support::decode_utf8(p_, pos_);
    if (decoded.scalar == support::kInvalidScalar) {
      return error(pos_, "General parsing error: invalid UTF-8");
    }
    pos_ += decoded.length;
    return static_cast<char32_t>(decoded.scalar);
  }

  // Counts one open group. Each successful path decrements it again, in group_body or in the
  // bodiless forms: comment, flag group, (?P=name). An error aborts the whole parse, so no count
  // needs undoing.
  Status enter(std::size_t position) {
    if (depth_ >= kMaxNesting) return error(position, "Pattern too deeply nested");
    ++depth_;
    return {};
  }

  // A group name at pos_, up to (not including) `close`.
  Result<std::string> group_name(char close) {
    // The name must be non-empty and followed at once by `close`, which is consumed; "(?<a b>" is
    // rejected.
    const std::size_t start = pos_;
    if (!is_name_start(peek())) return error(start, "Could not parse group name");
    while (!at_end() && is_name_char(peek()))
      ++pos_;
    if (peek() != close || at_end()) return error(start, "Could not parse group name");
    std::string name(p_.substr(start, pos_ - start));
    ++pos_;
    return name;
  }

  // The body of a group up to its ')', with the group's own copy of the flags.
  Result<Node> group_body(const Flags& flags, std::size_t open) {
    // The copy confines flag changes to this group. The decrement here balances the enter() made
    // when the group opened.
    Flags inner = flags;
    ASSIGN_OR_RETURN(Node body, alternation(inner));
    if (at_end() || peek() != ')') {
      return error(open, "Opening parenthesis without closing parenthesis");
    }
    ++pos_;
    --depth_;
    return body;
  }

  Node wrap(NodeKind kind, Node body, std::size_t open) const {
    Node node = leaf(kind, open);
    node.children.push_back(std::move(body));
    return node;
  }

  // group := '(' ('?' kind)? alternation ')'
  Result<std::optional<Node>> group(Flags& flags) {
    // The depth check happens before the '(' is consumed, so an error reports the parenthesis
    // itself. A '(' not followed by '?' is an unnamed capture.
    const std::size_t open = pos_;
    RETURN_IF_ERROR(enter(open));
    ++pos_;
    if (peek() != '?' || at_end()) return capture(flags, open, "");
    ++pos_;
    const char kind = peek();
    if (at_end()) return error(open, "Opening parenthesis without closing parenthesis");
    switch (kind) {
      // Skips to the first ')', with no escapes or nesting inside. Returns no node, so concat has
      // nothing to attach.
      case '#': {
        const std::size_t close = p_.find(')', pos_);
        if (close == std::string_view::npos) {
          return error(open, "Opening parenthesis without closing parenthesis");
        }
        pos_ = close + 1;
        --depth_;
        return std::optional<Node>();
      }
      case ':':
        ++pos_;
        return wrap_group(flags, open, NodeKind::Group);
      case '>':
        ++pos_;
        return wrap_group(flags, open, NodeKind::Atomic);
      case '=':
      case '!':
        ++pos_;
        return look_around(flags, open, false, kind == '!');
      case '<':
        // Only "(?<=" and "(?<!" are look-behinds; any other "(?<" starts a named capture.
        if (peek(1) == '=' || peek(1) == '!') {
          pos_ += 2;
          // p_[pos_ - 1] is the '=' or '!' just consumed.
          return look_around(flags, open, true, p_[pos_ - 1] == '!');
        }
        ++pos_;
        return named_capture(flags, open);
      case 'P':
        if (peek(1) == '<') {
          pos_ += 2;
          return named_capture(flags, open);
        }
        // (?P=name) has no body: group_name consumes the closing ')', so the depth is dropped
        // here.
        if (peek(1) == '=') {
          pos_ += 2;
          ASSIGN_OR_RETURN(std::string name, group_name(')'));
          --depth_;
          Node node = leaf(NodeKind::BackRef, open);
          node.name = std::move(name);
          node.fold = flags.fold;
          return std::optional<Node>(std::move(node));
        }
        return error(pos_, "Unknown group flag: P");
      // pos_ is left on the inner '(' for conditional().
      case '(':
        return conditional(flags, open);
      default:
        // The letter stays unconsumed; flag_group reads it as the first flag and reports letters
        // it does not know.
        return flag_group(flags, open);
    }
  }

  Result<std::optional<Node>> wrap_group(const Flags& flags, std::size_t open, NodeKind kind) {
    ASSIGN_OR_RETURN(Node body, group_body(flags, open));
    return std::optional<Node>(wrap(kind, std::move(body), open));
  }

  Result<std::optional<Node>> capture(const Flags& flags, std::size_t open, std::string name) {
    // The number is taken before the body is parsed, so groups are numbered by their opening
    // parenthesis: "((a)(b))" gives 1, 2, 3. Pushing the name at the same moment keeps names_[n]
    // as the name of group n.
    const std::uint32_t number = ++groups_;
    names_.push_back(std::move(name));
    ASSIGN_OR_RETURN(Node body, group_body(flags, open));
    Node node = wrap(NodeKind::Group, std::move(body), open);
    node.group = number;
    return std::optional<Node>(std::move(node));
  }

  Result<std::optional<Node>> named_capture(const Flags& flags, std::size_t open) {
    // Unnamed groups hold "" in names_, but group_name never returns an empty name, so only real
    // duplicates clash.
    const std::size_t name_start = pos_;
    ASSIGN_OR_RETURN(std::string name, group_name('>'));
    for (const std::string& other : names_) {
      if (other == name) {
        return error(name_start, "General parsing error: duplicate capture group name");
      }
    }
    return capture(flags, open, std::move(name));
  }

  Result<std::optional<Node>> look_around(const Flags& flags, std::size_t open, bool behind,
                                          bool negated) {
    ASSIGN_OR_RETURN(Node body, group_body(flags, open));
    Node node = wrap(NodeKind::LookAround, std::move(body), open);
    node.behind = behind;
    node.negated = negated;
    return std::optional<Node>(std::move(node));
  }

  // (?(1)yes|no), (?(<name>)yes|no) or (?(sub-pattern)yes|no); pos_ is at the inner '('.
  Result<std::optional<Node>> conditional(const Flags& flags, std::size_t open) {
    // The number and name forms only record the reference here; whether the group exists is
    // decided by Checker.
    Node node = leaf(NodeKind::Conditional, open);
    const std::size_t cond_open = pos_;
    ++pos_;
    if (is_digit(peek())) {
      std::uint64_t number = 0;
      while (is_digit(peek()) && !at_end()) {
        // Saturates at kUnbounded, which is larger than any group count, so huge numbers fail
        // later as invalid references.
        number = std::min<std::uint64_t>(number * 10 + static_cast<std::uint64_t>(peek() - '0'),
                                         kUnbounded);
        ++pos_;
      }
      if (peek() != ')' || at_end()) return error(pos_, "Invalid back reference");
      ++pos_;
      node.group = static_cast<std::uint32_t>(number);
    } else if (peek() == '<' && !at_end()) {
      ++pos_;
      ASSIGN_OR_RETURN(node.name, group_name('>'));
      if (peek() != ')' || at_end()) return error(pos_, "Could not parse group name");
      ++pos_;
    } else if (peek() == '?' && !at_end()) {
      // A look-around condition: (?(?=...)yes|no) and the like.
      pos_ = cond_open;
      node.condition = ConditionKind::Pattern;
      Flags inner = flags;
      ASSIGN_OR_RETURN(std::optional<Node> condition, group(inner));
      if (!condition) return error(cond_open, "Target of repeat operator is invalid");
      node.children.push_back(std::move(*condition));
    } else {
      // Here pos_ is already past the inner '(', so group_body reads the condition directly.
      // enter() is taken to balance that call's decrement.
      RETURN_IF_ERROR(enter(cond_open));
      node.condition = ConditionKind::Pattern;
      ASSIGN_OR_RETURN(Node condition, group_body(flags, cond_open));
      node.children.push_back(std::move(condition));
    }
    ASSIGN_OR_RETURN(Node body, group_body(flags, open));
    // The first branch is the yes part and the rest is the no part. "a|b|c" gives yes = a and no =
    // Alternate(b|c); a single remaining branch is unwrapped. Without '|', as in "(?(1)x)", the no
    // part is Empty.
    if (body.kind == NodeKind::Alternate) {
      Node yes = std::move(body.children.front());
      body.children.erase(body.children.begin());
      Node no = body.children.size() == 1 ? std::move(body.children.front()) : std::move(body);
      node.children.push_back(std::move(yes));
      node.children.push_back(std::move(no));
    } else {
      node.children.push_back(std::move(body));
      node.children.push_back(leaf(NodeKind::Empty, pos_));
    }
    return std::optional<Node>(std::move(node));
  }

  // (?flags) for the rest of the enclosing group, or (?flags:...) for a sub-pattern.
  Result<std::optional<Node>> flag_group(Flags& flags, std::size_t open) {
    // Letters before '-' set flags and letters after it clear them: "(?i-s)" sets fold and clears
    // dot-all. A second '-' is rejected. 'u' is accepted, but only before '-', and changes
    // nothing. "(?)" is an empty flag group.
    Flags changed = flags;
    bool on = true;
    while (true) {
      if (at_end()) return error(open, "Opening parenthesis without closing parenthesis");
      const char c = peek();
      if (c == ')' || c == ':') break;
      bool* flag = nullptr;
      switch (c) {
        case 'i':
          flag = &changed.fold;
          break;
        case 'm':
          flag = &changed.multiline;
          break;
        case 's':
          flag = &changed.dot_all;
          break;
        case 'x':
          flag = &changed.extended;
          break;
        case 'U':
          flag = &changed.swap_greed;
          break;
        case 'u':
          if (!on) return error(pos_, "Disabling Unicode not supported");
          break;
        case '-':
          if (!on) return error(pos_, "Unknown group flag: -");
          on = false;
          break;
        default: {
          const std::size_t at = pos_;
          const std::size_t length = support::decode_utf8(p_, pos_).length;
          // The unknown flag is quoted as a whole UTF-8 character, not a single byte.
          return error(at, "Unknown group flag: " + std::string(p_.substr(at, length)));
        }
      }
      if (flag != nullptr) *flag = on;
      ++pos_;
    }
    // The bare form applies the changes to the enclosing group's flags and has no body to close,
    // so the depth drops here. The ':' form applies them only inside its own sub-pattern.
    if (peek() == ')') {
      ++pos_;
      --depth_;
      flags = changed;
      return std::optional<Node>();
    }
    ++pos_;
    return wrap_group(changed, open, NodeKind::Group);
  }

  // hex digits up to `close` (\x{...}, \u{...}), or exactly `count` of them.
  Result<char32_t> hex_escape(std::size_t backslash, std::size_t count) {
    std::uint64_t value = 0;
    if (peek() == '{' && count != 8 && !at_end()) {
      ++pos_;
      std::size_t digits = 0;
      while (!at_end() && peek() != '}') {
        const int digit = hex_digit(peek());
        if (digit < 0) return error(backslash, "Invalid hex escape");
        value = std::min<std::uint64_t>(value * 16 + static_cast<std::uint64_t>(digit), 0x7FFFFFFF);
        ++digits;
        ++pos_;
      }
      if (at_end()) return error(backslash, "Unicode escape not closed");
      if (digits == 0) return error(backslash, "Invalid hex escape");
      ++pos_;
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        const int digit = hex_digit(peek());
        if (digit < 0 || at_end()) return error(backslash, "Invalid hex escape");
        value = value * 16 + static_cast<std::uint64_t>(digit);
        ++pos_;
      }
    }
    // Values above 0x10FFFF and surrogates cannot be Unicode scalars.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return error(backslash, "Invalid codepoint for hex or unicode escape");
    }
    return static_cast<char32_t>(value);
  }

  // \pL or \p{...} (and \P); pos_ is after the letter p or P.
  Result<ClassItem> property_escape(std::size_t backslash, bool negated) {
    // The braced name runs to the first '}'. Otherwise one ASCII character is the name, as in \pL.
    // When neither form applies, nothing is consumed and an empty name goes to resolve_property.
    std::string_view name;
    if (peek() == '{' && !at_end()) {
      const std::size_t close = p_.find('}', pos_);
      if (close == std::string_view::npos) return error(backslash, "Unicode escape not closed");
      name = p_.substr(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
    } else if (!at_end() && static_cast<unsigned char>(peek()) < 0x80) {
      name = p_.substr(pos_, 1);
      ++pos_;
    }
    std::optional<Property> property = resolve_property(name);
    if (!property) return error(backslash, "Invalid character class");
    ClassItem item;
    item.kind = ClassItemKind::Property;
    item.negated = negated;
    item.property = std::move(*property);
    return item;
  }

  // escape := '\' (character escape | class escape | assertion | back-reference)
  Result<Escape> parse_escape(const Flags& flags, bool in_class) {
    // The checks run in a fixed order: control letters, class escapes, hex, properties,
    // punctuation, then only outside classes assertions, numbered and \k references. So "[\b]"
    // ends as an invalid escape, because 'b' is neither escapable nor looked up inside a class.
    const std::size_t backslash = pos_;
    ++pos_;
    if (at_end()) return error(backslash, "Backslash without following character");
    const char c = peek();
    Escape escape;
    for (const Simple& simple : kCharEscapes) {
      if (simple.letter == c) {
        ++pos_;
        escape.ch = simple.ch;
        return escape;
      }
    }
    for (const ItemEscape& item : kItemEscapes) {
      if (item.letter == c) {
        ++pos_;
        escape.kind = Escape::Kind::Item;
        escape.item.kind = item.kind;
        escape.item.negated = item.negated;
        return escape;
      }
    }
    if (c == 'x' || c == 'u' || c == 'U') {
      ++pos_;
      ASSIGN_OR_RETURN(escape.ch, hex_escape(backslash, c == 'x' ? 2 : c == 'u' ? 4 : 8));
      return escape;
    }
    if (c == 'p' || c == 'P') {
      ++pos_;
      escape.kind = Escape::Kind::Item;
      ASSIGN_OR_RETURN(escape.item, property_escape(backslash, c == 'P'));
      return escape;
    }
    if (is_escapable(c)) {
      ++pos_;
      escape.ch = static_cast<char32_t>(c);
      // Outside a class, \< and \> are word-start and word-end assertions, so pos_ is stepped back
      // and the assertion table takes over.
      if (in_class || (c != '<' && c != '>')) return escape;
      --pos_;
    }
    if (!in_class) {
      for (const AssertEscape& assertion : kAssertEscapes) {
        if (assertion.letter == c) {
          ++pos_;
          escape.kind = Escape::Kind::Node;
          escape.node = leaf(NodeKind::Assert, backslash);
          escape.node.assertion = assertion.kind;
          return escape;
        }
      }
      // \1 to \9 start a reference that takes every following digit: "\12" means group 12. \0 is
      // not handled and falls through to the error. The number saturates at kUnbounded and is
      // checked by Checker.
      if (c >= '1' && c <= '9') {
        std::uint64_t number = 0;
        while (is_digit(peek()) && !at_end()) {
          number = std::min<std::uint64_t>(number * 10 + static_cast<std::uint64_t>(peek() - '0'),
                                           kUnbounded);
          ++pos_;
        }
        escape.kind = Escape::Kind::Node;
        escape.node = leaf(NodeKind::BackRef, backslash);
        escape.node.group = static_cast<std::uint32_t>(number);
        escape.node.fold = flags.fold;
        return escape;
      }
      if (c == 'k') {
        ++pos_;
        if (peek() != '<' || at_end()) return error(pos_, "Could not parse group name");
        ++pos_;
        escape.kind = Escape::Kind::Node;
        escape.node = leaf(NodeKind::BackRef, backslash);
        ASSIGN_OR_RETURN(escape.node.name, group_name('>'));
        escape.node.fold = flags.fold;
        return escape;
      }
    }
    // Everything left, such as "\q", is reported with its whole UTF-8 character.
    const std::size_t length = support::decode_utf8(p_, pos_).length;
    return error(backslash, "Invalid escape: \\" + std::string(p_.substr(pos_, length)));
  }

  // One member of a bracket class that can end a range: a character, or nothing for an item
  // (class escape, POSIX class, nested class) already added to `char_class`.
  Result<std::optional<char32_t>> class_member(CharClass& char_class, int depth) {
    // Returns a character only when the member can be a range endpoint.
    const std::size_t start = pos_;
    if (peek() == '[') {
      // "[:" with no later ":]" falls through and is parsed as a nested class. "[:^alpha:]" is the
      // negated form.
      if (peek(1) == ':') {
        const std::size_t close = p_.find(":]", pos_ + 2);
        if (close != std::string_view::npos) {
          std::string_view name = p_.substr(pos_ + 2, close - pos_ - 2);
          ClassItem item;
          item.kind = ClassItemKind::Posix;
          if (!name.empty() && name.front() == '^') {
            item.negated = true;
            name.remove_prefix(1);
          }
          std::optional<PosixClass> posix = find_posix_class(name);
          if (!posix) return error(start, "Invalid character class");
          item.posix = *posix;
          char_class.items.push_back(std::move(item));
          pos_ = close + 2;
          return std::optional<char32_t>();
        }
      }
      ClassItem item;
      item.kind = ClassItemKind::Nested;
      ASSIGN_OR_RETURN(item.nested, bracket_class(depth + 1));
      char_class.items.push_back(std::move(item));
      return std::optional<char32_t>();
    }
    if (peek() == '\\') {
      // Default flags are passed because inside a class only character and item escapes can come
      // back, and neither uses the flags. An item such as \d returns nothing, so "[\d-z]" holds
      // digits, '-' and 'z'.
      ASSIGN_OR_RETURN(Escape escape, parse_escape(Flags{}, true));
      if (escape.kind == Escape::Kind::Char) return std::optional<char32_t>(escape.ch);
      char_class.items.push_back(std::move(escape.item));
      return std::optional<char32_t>();
    }
    ASSIGN_OR_RETURN(char32_t ch, next_char());
    return std::optional<char32_t>(ch);
  }

  // class := '[' '^'? ']'? member* ']', members being characters, ranges a-z, class
  // escapes, [:name:] and nested classes.
  Result<std::shared_ptr<const CharClass>> bracket_class(int depth) {
    // Bracket nesting is counted through `depth`, separately from the group depth in depth_, but
    // against the same limit.
    const std::size_t open = pos_;
    if (depth > kMaxNesting) return error(open, "Pattern too deeply nested");
    auto char_class = std::make_shared<CharClass>();
    ++pos_;
    if (peek() == '^' && !at_end()) {
      char_class->negated = true;
      ++pos_;
    }
    // A ']' directly after '[' or "[^" is a literal: "[]a]" holds ']' and 'a', and "[]" alone runs
    // to the end and fails.
    bool first = true;
    while (true) {
      if (at_end()) return error(open, "Invalid character class");
      if (peek() == ']' && !first) break;
      first = false;
      const std::size_t member_start = pos_;
      std::optional<char32_t> low;
      if (peek() == ']') {
        ++pos_;
        low = U']';
      } else {
        ASSIGN_OR_RETURN(low, class_member(*char_class, depth));
      }
      if (!low) continue;
      ClassItem item;
      item.low = item.high = *low;
      // A '-' makes a range only when it is followed by something other than ']'; "[a-]" keeps '-'
      // as a literal member. The upper end must be a character not below the lower one, so "[z-a]"
      // and "[a-\d]" fail.
      if (peek() == '-' && peek(1) != ']' && pos_ + 1 < p_.size()) {
        ++pos_;
        ASSIGN_OR_RETURN(std::optional<char32_t> high, class_member(*char_class, depth));
        if (!high || *high < *low) return error(member_start, "Invalid character class");
        item.high = *high;
      }
      char_class->items.push_back(std::move(item));
    }
    // Consumes the closing ']'.
    ++pos_;
    return std::shared_ptr<const CharClass>(std::move(char_class));
  }

  std::string_view p_;
  // Byte offset of the next unread character.
  std::size_t pos_ = 0;
  int depth_ = 0;
  // Captures numbered so far; group_body and capture() depend on it rising before each body is
  // parsed.
  std::uint32_t groups_ = 0;
  // Index 0 holds an empty name for the whole match, so names_ always has groups_ + 1 entries.
  std::vector<std::string> names_{std::string()};
};

// Resolves group names and checks references and look-behinds after parsing.
class Checker {
 public:
  // named_ is set when any capture has a name; only numbered back references consult it.
  explicit Checker(ParsedPattern& parsed) : parsed_(parsed) {
    for (const std::string& name : parsed.group_names)
      named_ = named_ || !name.empty();
  }

  // Runs after the whole tree exists, so a reference before its group, as in "\2(a)(b)", still
  // sees the full group count.
  Status check(Node& node) {
    switch (node.kind) {
      case NodeKind::BackRef:
        return resolve(node, true);
      case NodeKind::Conditional:
        // Only a group-reference condition is resolved here; a sub-pattern condition is checked as
        // a child.
        if (node.condition == ConditionKind::Group) RETURN_IF_ERROR(resolve(node, false));
        break;
      case NodeKind::LookAround:
        // children.front() is the look-behind's body, and it must match one fixed number of
        // characters.
        if (node.behind && !fixed_length(node.children.front())) {
          return compile_error("Look-behind assertion without constant size");
        }
        break;
      case NodeKind::Empty:
      case NodeKind::Literal:
      case NodeKind::Class:
      case NodeKind::Dot:
      case NodeKind::Assert:
      case NodeKind::Concat:
      case NodeKind::Alternate:
      case NodeKind::Repeat:
      case NodeKind::Group:
      case NodeKind::Atomic:
        break;
    }
    for (Node& child : node.children)
      RETURN_IF_ERROR(check(child));
    return {};
  }

 private:
  // Named references search from group 1 and store the number found. Numbered back references are
  // refused once any group has a name, but numbered conditionals are allowed. A number must lie in
  // 1..group_count, which saturated values exceed.
  Status resolve(Node& node, bool backref) {
    if (!node.name.empty()) {
      for (std::uint32_t i = 1; i < parsed_.group_names.size(); ++i) {
        if (parsed_.group_names[i] == node.name) {
          node.group = i;
          return {};
        }
      }
      return compile_error("Invalid group name in back reference: " + node.name);
    }
    if (backref && named_) {
      return compile_error(
          "Numbered backref/call not allowed because named group was used, use a named backref "
          "instead");
    }
    if (node.group == 0 || node.group > parsed_.group_count) {
      return compile_error("Invalid back reference");
    }
    return {};
  }

  // The length in characters of every text `node` matches, when there is one such length.
  static std::optional<std::uint64_t> fixed_length(const Node& node) {
    switch (node.kind) {
      case NodeKind::Empty:
      case NodeKind::Assert:
      case NodeKind::LookAround:
        return 0;
      case NodeKind::Literal:
      case NodeKind::Class:
      case NodeKind::Dot:
        return 1;
      case NodeKind::Concat: {
        std::uint64_t total = 0;
        for (const Node& child : node.children) {
          std::optional<std::uint64_t> length = fixed_length(child);
          if (!length) return std::nullopt;
          total = std::min<std::uint64_t>(total + *length, UINT32_MAX);
        }
        return total;
      }
      case NodeKind::Alternate: {
        std::optional<std::uint64_t> common;
        for (const Node& child : node.children) {
          std::optional<std::uint64_t> length = fixed_length(child);
          if (!length || (common && *common != *length)) return std::nullopt;
          common = length;
        }
        return common;
      }
      case NodeKind::Repeat: {
        if (node.min != node.max) return std::nullopt;
        std::optional<std::uint64_t> length = fixed_length(node.children.front());
        if (!length) return std::nullopt;
        return std::min<std::uint64_t>(*length * node.min, UINT32_MAX);
      }
      case NodeKind::Group:
      case NodeKind::Atomic:
        return fixed_length(node.children.front());
      case NodeKind::BackRef:
      case NodeKind::Conditional:
        return std::nullopt;
    }
    return std::nullopt;
  }

  ParsedPattern& parsed_;
  bool named_ = false;
};

}  // namespace

// Errors found after parsing carry no position, so their message differs from parse errors.
Error compile_error(std::string_view reason) {
  return Error::runtime(RuntimeErrorKind::InvalidArgument,
                        "Invalid regex pattern: Error compiling regex: " + std::string(reason));
}

// Parsing comes first; the check then writes resolved group numbers into named references in the
// tree.
Result<ParsedPattern> parse_pattern(std::string_view pattern) {
  ASSIGN_OR_RETURN(ParsedPattern parsed, Parser(pattern).run());
  RETURN_IF_ERROR(Checker(parsed).check(parsed.root));
  return parsed;
}

}  // namespace korvel::regex
