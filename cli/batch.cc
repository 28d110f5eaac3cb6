// batch.cc: the chunked, parallel batch run and its per-line records.
#include "batch.h"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <vector>

#include "engine/json_call.h"

namespace korvel::cli {
namespace {

// A chunk ends after this many lines or bytes, whichever comes first.
constexpr std::size_t kChunkLines = 4096;
// 16 << 20 is 16 MiB. The byte count is checked before each read, so a chunk can pass it by one
// line: a chunk 1 byte short of 16 MiB still takes a 1 MiB line.
constexpr std::size_t kChunkBytes = std::size_t{16} << 20;

// A kept input line carries its number, so a failure record can name its source even though the
// lines of a chunk run out of order.
struct Line {
  std::uint64_t number;  // 1-based line number in the input
  std::string text;
};

// True for an empty line and for a line of only spaces, tabs, CR and LF, so a lone CRLF line
// ending counts as blank.
bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The record of a line that could not be run: the reading failure, with the line number.
std::string line_failure(std::uint64_t number, const Error& error) {
  std::string record = "{\"success\":false,\"error\":";
  error.write_json(record);
  record += ",\"line\":" + std::to_string(number) + "}";
  return record;
}

// One line's record; never throws.
std::string run_line(const PreparedProgram& program, const Line& line,
                     const BatchSettings& settings, const Engine& engine, bool& succeeded) {
  // Cleared first, so every early return and both catch paths leave the line counted as failed.
  succeeded = false;
  try {
    // Each line is parsed on its own, so one bad line becomes an InvalidJson record and the batch
    // goes on.
    Result<ObjectMap> inputs = read_inputs(line.text);
    if (!inputs.ok()) {
      return line_failure(
          line.number,
          Error::validation(ValidationErrorKind::InvalidJson,
                            "Invalid inputs: " + std::string(inputs.error().message())));
    }
    // With a context in the settings every line uses it; without one each line reads the clock, so
    // two lines may see different times.
    Result<Context> context =
        settings.context ? Result<Context>(*settings.context) : Context::now();
    if (!context.ok()) return line_failure(line.number, context.error());
    const ExecutionResult result = engine.execute_prepared(program, *inputs, *context);
    succeeded = result.success;
    return result.to_json();
  } catch (const std::bad_alloc&) {
    // Running out of memory on one line becomes that line's record, so the other lines of the
    // chunk still get theirs.
    return line_failure(line.number, Error::io("out of memory while running this line"));
  } catch (const std::exception& e) {
    return line_failure(line.number, Error::io(std::string("internal error: ") + e.what()));
  }
}

// Reads up to one chunk of lines; false at the end of the input or on a read error.
bool read_chunk(std::FILE* in, std::uint64_t& line_number, std::vector<Line>& chunk) {
  chunk.clear();
  std::size_t bytes = 0;
  // getline allocates and grows this buffer itself. It is freed once, after the loop, however the
  // loop ended.
  char* buffer = nullptr;
  std::size_t capacity = 0;
  while (chunk.size() < kChunkLines && bytes < kChunkBytes) {
    const ssize_t length = getline(&buffer, &capacity, in);
    // A negative length means either the end of input or a read error. run_batch tells them apart
    // afterwards with ferror.
    if (length < 0) break;
    ++line_number;
    std::string_view text(buffer, static_cast<std::size_t>(length));
    if (is_blank(text)) continue;  // blank lines (such as a last newline) are not records
    chunk.push_back({line_number, std::string(text)});
    bytes += text.size();
  }
  std::free(buffer);
  // An empty chunk ends the batch, so an input of only blank lines writes no records.
  return !chunk.empty();
}

class Progress {
 public:
  explicit Progress(bool enabled) : enabled_(enabled), start_(Clock::now()) {}
  void update(std::uint64_t done, bool last) {
    if (!enabled_) return;
    // The rate is records over seconds since construction. At zero elapsed seconds it prints 0
    // instead of dividing by zero.
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    // \r rewrites the same terminal line after each chunk; only the final update ends it with a
    // newline.
    std::fprintf(stderr, "\r%llu records, %.0f records/s, %.1f s elapsed%s",
                 static_cast<unsigned long long>(done), seconds > 0 ? done / seconds : 0.0, seconds,
                 last ? "\n" : "");
    std::fflush(stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  Clock::time_point start_;
};

}  // namespace

int run_batch(const PreparedProgram& program, std::FILE* in, std::FILE* out,
              const BatchSettings& settings) {
  const Engine engine(settings.options);
  // Zero lets TBB pick the concurrency; any other count caps the arena at that many threads.
  tbb::task_arena arena(settings.threads == 0 ? tbb::task_arena::automatic
                                              : static_cast<int>(settings.threads));
  Progress progress(settings.progress);
  std::vector<Line> chunk;
  std::vector<std::string> records;
  std::uint64_t line_number = 0;
  std::uint64_t done = 0;
  bool all_succeeded = true;
  while (read_chunk(in, line_number, chunk)) {
    // Each index is written by exactly one task, so tasks fill disjoint slots without locking.
    records.assign(chunk.size(), std::string());
    // char rather than bool, because vector<bool> packs bits and concurrent writes to neighbouring
    // flags would touch the same word.
    std::vector<char> succeeded(chunk.size(), 0);
    arena.execute([&] {
      tbb::parallel_for(std::size_t{0}, chunk.size(), [&](std::size_t i) {
        bool ok = false;
        records[i] = run_line(program, chunk[i], settings, engine, ok);
        succeeded[i] = ok;
      });
    });
    // Records are written only after the whole chunk finishes, in index order, so the output keeps
    // input order despite the parallel run.
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      std::fwrite(records[i].data(), 1, records[i].size(), out);
      std::fputc('\n', out);
      all_succeeded = all_succeeded && succeeded[i];
    }
    done += chunk.size();
    progress.update(done, false);
  }
  progress.update(done, true);
  // ferror separates a read failure from a plain end of input. A read failure returns 2 even when
  // some records failed.
  if (std::ferror(in)) {
    std::fprintf(stderr, "korvel: cannot read the inputs lines: %s\n", std::strerror(errno));
    return 2;
  }
  return all_succeeded ? 0 : 1;
}

}  // namespace korvel::cli
