// batch.h: `korvel run PROGRAM --inputs-lines FILE|-`: one program over many inputs objects,
// one JSON object a line, one result record a line on the output, in input order. The program
// is read and checked once; lines are read in chunks and each chunk runs in parallel on the
// engine's thread pool, so memory stays bounded whatever the file's size. A line that is not
// an inputs object gets an error record of its own and the batch goes on.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "engine/engine.h"

namespace korvel::cli {

struct BatchSettings {
  ExecutionOptions options;
  std::optional<Context> context;  // absent: each line gets a context made from the clock
  std::size_t threads = 0;         // 0: as many as the machine has
  bool progress = false;           // a progress line on standard error
};

// Runs `program` over the lines of `in`, writing records to `out`. Returns 0 when every line
// succeeded, 1 when any failed, 2 when the input cannot be read (after saying why).
int run_batch(const PreparedProgram& program, std::FILE* in, std::FILE* out,
              const BatchSettings& settings);

}  // namespace korvel::cli
