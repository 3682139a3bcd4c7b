// Thousands grouping, correctly rounded fixed decimals and the shortest round-trip form.
#include "core/number_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace pitamaru::core {

std::string group_thousands(std::int64_t n) {
    std::string digits = std::to_string(n);
    const size_t start = (n < 0) ? 1 : 0;
    for (size_t i = digits.size(); i > start + 3; i -= 3) digits.insert(i - 3, 1, ',');
    return digits;
}

std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) return shortest(value);
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

std::string shortest(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Shortest digits in scientific form, then laid out: plain notation while the decimal
    // exponent is in -5 < e < 16, scientific outside it.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
    const size_t epos = sci.find('e');
    std::string_view mant = sci.substr(0, epos);
    const int exp = std::atoi(std::string(sci.substr(epos + 1)).c_str());
    const bool neg = mant.front() == '-';
    if (neg) mant.remove_prefix(1);
    std::string digits;
    for (char c : mant)
        if (c != '.') digits += c;

    std::string out = neg ? "-" : "";
    if (exp < -4 || exp >= 16) {
        out += digits[0];
        // Appended piece by piece: GCC 12 warns falsely of overlap (-Wrestrict) on "." + string&&.
        if (digits.size() > 1) out.append(1, '.').append(digits, 1);
        out += exp < 0 ? "e-" : "e+";
        const int a = std::abs(exp);
        if (a < 10) out += '0';
        out += std::to_string(a);
    } else if (exp < 0) {
        out += "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
    } else {
        const size_t int_len = static_cast<size_t>(exp) + 1;
        if (digits.size() <= int_len) {
            out += digits + std::string(int_len - digits.size(), '0') + ".0";
        } else {
            out += digits.substr(0, int_len) + "." + digits.substr(int_len);
        }
    }
    return out;
}

double round_decimals(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    const std::string s = fixed(value, decimals);
    double out = value;
    std::from_chars(s.data(), s.data() + s.size(), out);
    return out;
}

}  // namespace pitamaru::core
