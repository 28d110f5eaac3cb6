// Micro benchmarks of Decimal: the operations on 64-bit and on full 96-bit operands, the
// text reader, the text form and the float conversion.
#include <benchmark/benchmark.h>

#include <string>

#include "value/decimal.h"

namespace korvel {
namespace {

// Reads a Decimal from a literal that must parse: the result is dereferenced without a check, so
// every text given here has to be valid decimal text.
Decimal dec(const char* text) {
  return *Decimal::parse(text);
}

// Operand pairs: money-sized values with 64-bit coefficients, and 96-bit values with
// fractions that need rounding.
struct Operands {
  Decimal a;
  Decimal b;
};

Operands small_operands() {
  return {dec("12345.67"), dec("89.1234")};
}
// The two operands have 29 and 28 significant digits, with seven and nine digits after the point,
// against the 7 and 8 of the small pair.
Operands large_operands() {
  return {dec("7922816251426433759354.3950335"), dec("1234567890123456789.123456789")};
}

// The operands are copied into locals and passed through DoNotOptimize on every iteration, so the
// compiler cannot treat them as constants and fold the operation or hoist it out of the loop;
// keeping the result stops the call being dropped.
template <typename Op>
void run(benchmark::State& state, const Operands& ops, Op op) {
  Decimal a = ops.a;
  Decimal b = ops.b;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    Result<Decimal> r = op(a, b);
    benchmark::DoNotOptimize(r);
  }
}

void BM_AddSmall(benchmark::State& state) {
  run(state, small_operands(), [](const Decimal& a, const Decimal& b) { return a.checked_add(b); });
}
void BM_AddLarge(benchmark::State& state) {
  run(state, large_operands(), [](const Decimal& a, const Decimal& b) { return a.checked_add(b); });
}
void BM_MulSmall(benchmark::State& state) {
  run(state, small_operands(), [](const Decimal& a, const Decimal& b) { return a.checked_mul(b); });
}
void BM_MulLarge(benchmark::State& state) {
  run(state, large_operands(), [](const Decimal& a, const Decimal& b) { return a.checked_mul(b); });
}
// Ten divided by four is exactly 2.5, so this gives a quotient with a short, exact fraction to set
// beside the small pair's division.
void BM_DivSmallExact(benchmark::State& state) {
  run(state, {dec("10"), dec("4")},
      [](const Decimal& a, const Decimal& b) { return a.checked_div(b); });
}
void BM_DivSmall(benchmark::State& state) {
  run(state, small_operands(), [](const Decimal& a, const Decimal& b) { return a.checked_div(b); });
}
void BM_DivLarge(benchmark::State& state) {
  run(state, large_operands(), [](const Decimal& a, const Decimal& b) { return a.checked_div(b); });
}
void BM_RemSmall(benchmark::State& state) {
  run(state, small_operands(), [](const Decimal& a, const Decimal& b) { return a.checked_rem(b); });
}
// The operands are equal up to scale 2 and differ only in the fourth fractional digit, so the
// comparison has to bring the two scales together before it can decide.
void BM_Compare(benchmark::State& state) {
  Decimal a = dec("12345.67");
  Decimal b = dec("12345.6701");
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(a.compare(b));
  }
}

void BM_Parse(benchmark::State& state, const char* text) {
  std::string input = text;
  for (auto _ : state) {
    benchmark::DoNotOptimize(input.data());
    Result<Decimal> d = Decimal::parse(input);
    benchmark::DoNotOptimize(d);
  }
}

// The buffer is reserved once and cleared each iteration, so the loop times writing the digits
// into existing capacity; BM_ToString below builds a new string on every call instead.
void BM_AppendTo(benchmark::State& state, const char* text) {
  const Decimal d = dec(text);
  std::string out;
  out.reserve(64);
  for (auto _ : state) {
    out.clear();
    d.append_to(out);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_ToString(benchmark::State& state, const char* text) {
  const Decimal d = dec(text);
  for (auto _ : state) {
    std::string s = d.to_string();
    benchmark::DoNotOptimize(s.data());
  }
}

// The double goes through DoNotOptimize so the conversion cannot be done at compile time; 12.5 is
// exact in binary, 0.1 is not, and 1.234e-20 has a very small exponent.
void BM_FromDouble(benchmark::State& state, double value) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    Result<Decimal> d = Decimal::from_double(value);
    benchmark::DoNotOptimize(d);
  }
}

BENCHMARK(BM_AddSmall);
BENCHMARK(BM_AddLarge);
BENCHMARK(BM_MulSmall);
BENCHMARK(BM_MulLarge);
BENCHMARK(BM_DivSmallExact);
BENCHMARK(BM_DivSmall);
BENCHMARK(BM_DivLarge);
BENCHMARK(BM_RemSmall);
BENCHMARK(BM_Compare);
BENCHMARK_CAPTURE(BM_Parse, small, "12345.67");
BENCHMARK_CAPTURE(BM_Parse, large, "7922816251426433759354.3950335");
BENCHMARK_CAPTURE(BM_AppendTo, small, "12345.67");
BENCHMARK_CAPTURE(BM_AppendTo, large, "7922816251426433759354.3950335");
BENCHMARK_CAPTURE(BM_ToString, small, "12345.67");
BENCHMARK_CAPTURE(BM_FromDouble, short_fraction, 12.5);
BENCHMARK_CAPTURE(BM_FromDouble, point_one, 0.1);
BENCHMARK_CAPTURE(BM_FromDouble, tiny, 1.234e-20);

}  // namespace
}  // namespace korvel
