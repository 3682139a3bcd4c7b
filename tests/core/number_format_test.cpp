/*
 * Checks from tables of inputs and expected results how numbers become text: the shortest form
 * that reads back, a fixed count of decimals, and thousands in groups. Rounding to decimals gives
 * a double instead, so it is compared as a number and, for a whole value, through the shortest
 * form too. The tests share no state.
 */
#include "core/number_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pitamaru::core {
namespace {

TEST(NumberFormat, ShortestFormReadsBackAndLooksUsual) {
    // Exponents are used below 0.0001 and from 1e16 up; 0.0001 and 1e15 themselves stay
    // positional. Comparing texts also tells -0.0 from 0.0, which are equal as doubles.
    const struct {
        double in;
        const char* out;
    } cases[] = {
        {35.68, "35.68"},        {140.0, "140.0"},   {1e-05, "1e-05"},
        {0.0001, "0.0001"},      {1e16, "1e+16"},    {1e15, "1000000000000000.0"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {-0.0, "-0.0"},          {0.0, "0.0"},       {0.1 + 0.2, "0.30000000000000004"},
        {139.767125, "139.767125"}, {-2.5e-07, "-2.5e-07"}, {1.5e300, "1.5e+300"},
        {5e-324, "5e-324"},      {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(shortest(c.in), c.out);
}

TEST(NumberFormat, FixedDecimalsRoundTheStoredValueTiesToEven) {
    // 0.125 and 0.375 are exact in binary, so they are true ties and go to the even digit: 0.12
    // and 0.38. 9.45 is stored just below the half and gives 9.4.
    const struct {
        double in;
        int decimals;
        const char* out;
    } cases[] = {
        {0.125, 2, "0.12"},  {0.375, 2, "0.38"}, {9.45, 1, "9.4"},   {12.95, 2, "12.95"},
        {100.0, 2, "100.00"}, {0.0, 1, "0.0"},   {2.5, 0, "2"},     {35.681236, 3, "35.681"},
        {100.0 * 123 / 950, 2, "12.95"},
    };
    for (const auto& c : cases) EXPECT_EQ(fixed(c.in, c.decimals), c.out) << c.in;
}

TEST(NumberFormat, RoundsToDecimalPlacesLikeTheText) {
    EXPECT_EQ(round_decimals(139.123456, 5), 139.12346);
    EXPECT_EQ(round_decimals(0.000015, 5), 0.00002);  // the double is just above the half
    EXPECT_EQ(round_decimals(2.675, 2), 2.67);        // and this one just below
    EXPECT_EQ(shortest(round_decimals(112.0, 5)), "112.0");
}

TEST(NumberFormat, GroupsThousandsWithCommas) {
    const struct {
        long long in;
        const char* out;
    } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {9372, "9,372"},
                 {12345678, "12,345,678"}, {-1234567, "-1,234,567"}};
    for (const auto& c : cases) EXPECT_EQ(group_thousands(c.in), c.out);
}

}  // namespace
}  // namespace pitamaru::core
