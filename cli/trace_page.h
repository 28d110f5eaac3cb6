// trace_page.h: the self-contained HTML page of one run: the program graph coloured by each
// node's outcome, with the run's summary and each node's trace entry. The page needs no
// network access; its data are embedded as escaped JSON and a Content-Security-Policy allows
// only its own script and style. Nothing here fails.
#pragma once

#include <string>
#include <string_view>

namespace korvel::cli {

// The page for a program document (its JSON text, as read) and the result record of a run
// of it (its JSON text, with the trace).
std::string render_trace_page(std::string_view program_json, std::string_view result_json);

}  // namespace korvel::cli
