// config_reader.h: reading a node's `config` key into a NodeConfig by trying the variants in
// their fixed order, and the MatchCase lists that configs and node data share. Internal to
// the module; failures are Errors as described in reader_support.h.
#pragma once

#include <optional>
#include <vector>

#include "program/reader_support.h"
#include "program/records.h"

namespace korvel::program_detail {

// Reads the value under the cursor (enclosed by `depth` containers) as a config: null is no
// config; an object becomes the first variant that fits; anything else, or an object that
// fits no variant, fails naming the path.
Status read_config(od::value& v, const Path& path, std::size_t depth, const Source& source,
                   std::optional<NodeConfig>& out);

// Reads an array of MatchCase records (each with required value keys "pattern" and "value").
Status read_match_cases(od::value& v, const Path& path, std::size_t depth, const Source& source,
                        std::vector<MatchCase>& out);

}  // namespace korvel::program_detail
