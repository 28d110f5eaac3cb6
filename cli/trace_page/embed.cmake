# Writes OUTPUT, a C++ source that holds the trace page's template, style and script as
# string constants. Run at build time: cmake -DSOURCE_DIR=... -DOUTPUT=... -P embed.cmake
foreach(asset page.html page.css page.js)
  file(READ ${SOURCE_DIR}/${asset} text)
  string(FIND "${text}" ")korvel_asset\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${asset} contains the raw string delimiter")
  endif()
  string(MAKE_C_IDENTIFIER ${asset} name)
  string(APPEND body "extern const std::string_view k_${name} = R\"korvel_asset(${text})korvel_asset\";\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "// Generated from cli/trace_page at build time; do not edit.\n#include <string_view>\n\nnamespace korvel::cli::trace_page_assets {\n${body}}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
