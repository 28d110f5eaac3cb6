// number_text.h: the plain-notation text of a double: the shortest digits that read back to
// the same double, written without an exponent (1e3 -> "1000", 1.5 -> "1.5", 1e-7 ->
// "0.0000001"). Used for numeric object keys and in messages. Cannot fail.
#pragma once

#include <string>

namespace korvel::evaluator {

// Infinities are written "inf" and "-inf", NaN "NaN".
std::string plain_number_text(double number);

}  // namespace korvel::evaluator
