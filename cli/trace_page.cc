// trace_page.cc: fills the embedded page template: a fresh nonce for the policy, the style,
// the script and the data block.
#include "trace_page.h"

#include <array>
#include <cstdint>
#include <random>

namespace korvel::cli {
namespace trace_page_assets {
extern const std::string_view k_page_html;
extern const std::string_view k_page_css;
extern const std::string_view k_page_js;
}  // namespace trace_page_assets

namespace {

// 16 random bytes in base64: the nonce that lets only the page's own script and style run.
std::string make_nonce() {
  static constexpr char kBase64[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::random_device device;
  std::array<std::uint8_t, 18> bytes{};
  for (std::uint8_t& byte : bytes)
    byte = static_cast<std::uint8_t>(device());
  std::string nonce;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6)
      nonce.push_back(kBase64[(n >> shift) & 0x3F]);
  }
  return nonce;
}

// Appends JSON text so that it cannot end the data block or open markup: '<', '>' and '&'
// occur in JSON only inside strings, where their \u escapes mean the same characters.
void append_embedded_json(std::string& out, std::string_view json) {
  for (const char c : json) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out.push_back(c);
    }
  }
}

}  // namespace

std::string render_trace_page(std::string_view program_json, std::string_view result_json) {
  const std::string nonce = make_nonce();
  const std::string_view page = trace_page_assets::k_page_html;
  std::string out;
  out.reserve(page.size() + trace_page_assets::k_page_css.size() +
              trace_page_assets::k_page_js.size() + program_json.size() + result_json.size() + 256);
  // One pass over the template: each @NAME@ marker is replaced; inserted text is not scanned.
  std::size_t at = 0;
  while (at < page.size()) {
    const std::size_t open = page.find('@', at);
    const std::size_t close = open == std::string_view::npos ? open : page.find('@', open + 1);
    if (close == std::string_view::npos) {
      out.append(page.substr(at));
      break;
    }
    out.append(page.substr(at, open - at));
    const std::string_view marker = page.substr(open + 1, close - open - 1);
    if (marker == "NONCE") {
      out += nonce;
    } else if (marker == "STYLE") {
      out.append(trace_page_assets::k_page_css);
    } else if (marker == "SCRIPT") {
      out.append(trace_page_assets::k_page_js);
    } else if (marker == "DATA") {
      out += "{\"program\":";
      append_embedded_json(out, program_json);
      out += ",\"result\":";
      append_embedded_json(out, result_json);
      out += '}';
    } else {  // not a marker: keep the first '@' and look again from the second
      out.append(page.substr(open, close - open));
      at = close;
      continue;
    }
    at = close + 1;
  }
  return out;
}

}  // namespace korvel::cli
