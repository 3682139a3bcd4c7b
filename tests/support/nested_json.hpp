// JSON documents nested as deep as a test asks, made on the spot: the hostile files the readers
// of the program's own JSON files must refuse without a crash.
#pragma once
#include <algorithm>
#include <string>
#include <string_view>

namespace pitamaru::test {

enum class Nesting { arrays, objects, mixed };

// `levels` containers one inside the other around `heart`: [[1]], {"a":{"a":1}}, or an array
// and an object in turn (the array outermost).
inline std::string nested_json(int levels, Nesting kind, std::string_view heart = "1") {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        const bool array = kind == Nesting::arrays || (kind == Nesting::mixed && i % 2 == 0);
        open += array ? "[" : "{\"a\":";
        close += array ? ']' : '}';
    }
    std::reverse(close.begin(), close.end());
    return open + std::string(heart) + close;
}

}  // namespace pitamaru::test
