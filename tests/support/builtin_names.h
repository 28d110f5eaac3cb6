// builtin_names.h: the 94 names of the builtin library by family, for the tests that check
// the registry and the reference docs against it.
#pragma once

#include <functional>
#include <set>
#include <string>

namespace korvel::testing_support {

inline const std::set<std::string, std::less<>> kAllBuiltinNames = {
    // strings
    "concat", "split", "trim", "lower", "upper", "replace", "substring", "length", "template",
    "regexTest", "regexMatch", "regexMatchAll", "regexReplace",
    // math
    "add", "sub", "mul", "div", "mod", "abs", "floor", "ceil", "round", "min", "max", "toDecimal",
    "toNumber", "parseInt",
    // types
    "typeOf", "isNull", "isString", "isNumber", "isBoolean", "isArray", "isObject",
    // objects
    "get", "keys", "values", "hasKey", "set", "merge", "pick", "omit", "entries", "fromEntries",
    // date and time
    "parseDate", "formatDate", "addTime", "subTime", "diffTime", "getYear", "getMonth", "getDay",
    "getHour", "getMinute", "getSecond", "now", "toTimestamp", "fromTimestamp", "startOf", "endOf",
    "isBefore", "isAfter", "isSame", "isBetween", "withTimezone",
    // collections
    "arrayLength", "first", "last", "at", "slice", "concatArrays", "append", "prepend", "reverse",
    "flatten", "unique", "contains", "indexOf", "sort", "sortBy", "groupBy", "joinArrays", "sum",
    "avg", "range", "zip", "some", "every",
    // utilities
    "equals", "uuid", "hash", "clone", "coalesce", "defaultTo"};

}  // namespace korvel::testing_support
