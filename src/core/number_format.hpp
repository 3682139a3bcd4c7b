// Number forms shared by messages, status lines and the files the program writes.
#pragma once
#include <cstdint>
#include <string>

namespace pitamaru::core {

// Decimal with a comma between groups of three digits: 9372 → "9,372".
std::string group_thousands(std::int64_t n);

// Exactly `decimals` digits after the point, rounded correctly from the stored binary value
// (an exact tie goes to the even digit): fixed(0.125, 2) is "0.12", fixed(9.45, 1) is "9.4"
// because the double nearest 9.45 lies just below it.
std::string fixed(double value, int decimals);

// The shortest text that reads back as the same double, in the usual short form:
// 35.68, 140.0, 1e-05, 1e+16, -0.0; "inf", "-inf" and "nan" for the special values.
std::string shortest(double value);

// The `decimals`-place value nearest to `value` (exact ties to the even digit).
double round_decimals(double value, int decimals);

}  // namespace pitamaru::core
