// Several threads run calls at once through the shared parts of the process: the read-program
// cache (hits, inserts and evictions), the parse cache, the builtin registry (built by whichever
// thread calls a builtin first; nothing before the threads does) and the parallel Map and
// Filter pool. Every result must be the one a lone call gives. Run it under ThreadSanitizer
// (scripts/test-tsan.sh) to check the sharing itself.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/json_call.h"

namespace korvel {
namespace {

const std::string kContext = R"({"now":"2024-03-01T10:00:00Z","causationId":"c"})";

// The result record from "output" on, without the execution id and duration.
std::string stable_part(const CallOutcome& outcome) {
  if (outcome.failure) return "failure: " + outcome.failure->prefixed_message();
  const std::string& json = outcome.result_json;
  const std::size_t id = json.find(R"(,"executionId")");
  const std::size_t gas = json.find(R"(,"gasUsed")");
  if (id == std::string::npos || gas == std::string::npos) return json;
  return json.substr(0, id) + json.substr(gas);
}

// xs -> Map (item * 2 + k) -> Filter (keeps decimals) -> Reduce (sum) -> Output. With 6,000
// elements the inputs are read on the pool, the Map and Filter run on it, and what a call
// held is freed on the background thread afterwards.
std::string pooled_program(int k) {
  return R"({"specVersion":"1.0","id":"pool","name":"n","inputs":[{"name":"xs","type":"Array"}],
  "nodes":[{"id":"xs","type":"InputRef","data":{"input_name":"xs"}},
   {"id":"m","type":"Map","data":{"expression":"item * 2 + )" +
         std::to_string(k) + R"("}},
   {"id":"f","type":"Filter","data":{"expression":"typeOf(item) == 'decimal'"}},
   {"id":"zero","type":"Const","data":{"value":0}},
   {"id":"r","type":"Reduce","data":{"expression":"acc + item"}},
   {"id":"out","type":"Output"}],
  "edges":[{"id":"e1","source":"xs","target":"m","targetHandle":"array"},
   {"id":"e2","source":"m","target":"f","targetHandle":"array"},
   {"id":"e3","source":"f","target":"r","targetHandle":"array"},
   {"id":"e4","source":"zero","target":"r","targetHandle":"initial"},
   {"id":"e5","source":"r","target":"out","targetHandle":"value"}],"outputNodeId":"out"})";
}

// A small program whose text and expression are new for each (thread, step).
std::string distinct_program(int thread, int step) {
  const std::string tag = std::to_string(thread) + "_" + std::to_string(step);
  return R"({"specVersion":"1.0","id":"d)" + tag + R"(","name":"n",
  "nodes":[{"id":"c","type":"Const","data":{"value":")" +
         tag + R"("}},
   {"id":"x","type":"Expr","data":{"expression":"[coalesce(null, a), hash(a), ')" +
         tag +
         R"(']"}},
   {"id":"out","type":"Output"}],
  "edges":[{"id":"e1","source":"c","target":"x","targetHandle":"a"},
   {"id":"e2","source":"x","target":"out","targetHandle":"value"}],"outputNodeId":"out"})";
}

std::string pooled_inputs() {
  std::string inputs = R"({"xs":[)";
  for (int i = 0; i < 6000; ++i)
    inputs += (i == 0 ? "" : ",") + std::to_string(i);
  return inputs + "]}";
}

TEST(ConcurrencyTest, ConcurrentCallsShareCachesRegistryAndPool) {
  constexpr int kThreads = 6;
  constexpr int kSteps = 60;  // 360 distinct programs: more than the program cache keeps
  const std::string inputs = pooled_inputs();
  std::vector<std::vector<std::string>> seen(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) {
      }
      const Engine engine;
      for (int step = 0; step < kSteps; ++step) {
        // Two shared texts (cache hits), then one new text.
        seen[t].push_back(
            stable_part(execute_json(engine, pooled_program(step % 2), inputs, kContext)));
        seen[t].push_back(
            stable_part(execute_json(engine, distinct_program(t, step), "{}", kContext)));
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();

  // The same calls one at a time, now that every shared part exists.
  const Engine engine;
  for (int step = 0; step < kSteps; ++step) {
    const std::string pooled =
        stable_part(execute_json(engine, pooled_program(step % 2), inputs, kContext));
    // 2 * (0 + ... + 5999) + 6000 * k
    const std::string sum = step % 2 == 0 ? "35994000" : "36000000";
    EXPECT_EQ(pooled.rfind(R"({"success":true,"output":{"_type":"Decimal","value":")" + sum, 0), 0u)
        << pooled;
    for (int t = 0; t < kThreads; ++t) {
      ASSERT_EQ(seen[t][2 * step], pooled) << "thread " << t << " step " << step;
      EXPECT_EQ(seen[t][2 * step + 1].rfind(R"({"success":true,"output":[")", 0), 0u)
          << seen[t][2 * step + 1];
      EXPECT_EQ(seen[t][2 * step + 1],
                stable_part(execute_json(engine, distinct_program(t, step), "{}", kContext)))
          << "thread " << t << " step " << step;
    }
  }
}

}  // namespace
}  // namespace korvel
