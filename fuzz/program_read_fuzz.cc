// Fuzzes program reading and validation alone: any text either reads into a Program that
// keeps at most kMaxNodes node records, then validates (and, when valid, orders every node
// after its sources), or fails with an Error; nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "program/program.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  korvel::Result<korvel::Program> program = korvel::read_program(text);
  if (!program.ok()) return 0;
  if (program->nodes.size() > korvel::kMaxNodes) std::abort();
  const korvel::ProgramIndex index(*program);
  if (!korvel::validate_program(*program, index).ok()) return 0;
  korvel::Result<std::vector<std::size_t>> order = korvel::topological_order(*program, index);
  if (!order.ok() || order->size() != program->nodes.size()) std::abort();
  // Every node comes after the sources of its incoming edges.
  std::vector<std::size_t> rank(program->nodes.size());
  for (std::size_t i = 0; i < order->size(); ++i)
    rank[(*order)[i]] = i;
  for (std::size_t node = 0; node < program->nodes.size(); ++node) {
    for (const std::size_t edge : index.incoming(node)) {
      if (rank[index.edge_source(edge)] >= rank[node]) std::abort();
    }
  }
  return 0;
}
