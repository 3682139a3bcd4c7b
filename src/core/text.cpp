// Unicode white space, line breaks and decoding of outside text.
#include "core/text.hpp"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "core/number_format.hpp"

namespace pitamaru::core {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// ICU's offsets and lengths are 32-bit: text is handed to it in pieces of at most this many
// bytes (even, so that no two-byte code of code page 932 is cut), each piece's UTF-16 turned
// into UTF-8 at once, so a file past 2 GiB never reaches ICU as a wrapped length.
constexpr std::size_t ICU_PIECE = std::size_t{1} << 20;

const uint8_t* _bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Decodes the code point starting at byte i (text already known to be UTF-8 or treated
// leniently). ICU's forward macro is inline and takes offsets of any width.
char32_t _next(std::string_view s, std::size_t& i) {
    UChar32 c;
    const std::size_t n = s.size();
    U8_NEXT(_bytes(s), i, n, c);
    return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

// The code point ending before byte i. ICU looks back at most four bytes, on 32-bit offsets, so
// it is given only those.
char32_t _prev(std::string_view s, std::size_t& i) {
    const std::size_t from = i > 4 ? i - 4 : 0;
    const uint8_t* window = _bytes(s) + from;
    int32_t j = static_cast<int32_t>(i - from);
    UChar32 c;
    U8_PREV(window, 0, j, c);
    i = from + static_cast<std::size_t>(j);
    return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

// The length of the line break at byte i, or 0.
std::size_t _break_at(std::string_view s, std::size_t i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b == '\r') return (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    if (b == '\n' || b == 0x0B || b == 0x0C || (b >= 0x1C && b <= 0x1E)) return 1;
    if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return 2;
    if (b == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9))
        return 3;
    return 0;
}

}  // namespace

bool is_white_space(char32_t c) {
    // TAB to CR is 0x09..0x0D. The separators 0x1C..0x1E are not white space here, although
    // split_lines breaks at them.
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::string_view lstrip_ws(std::string_view s) {
    size_t b = 0;
    while (b < s.size()) {
        size_t i = b;
        if (!is_white_space(_next(s, i))) break;
        // Moves on only after a whole code point proved blank, so the cut never falls inside a
        // character.
        b = i;
    }
    return s.substr(b);
}

std::string_view strip_ws(std::string_view s) {
    // With the front done first, text of blanks alone is already empty and the loop below does not
    // run.
    s = lstrip_ws(s);
    size_t e = s.size();
    while (e > 0) {
        size_t i = e;
        if (!is_white_space(_prev(s, i))) break;
        e = i;
    }
    return s.substr(0, e);
}

std::optional<std::string_view> LineCursor::next() {
    if (pos_ >= text_.size()) return std::nullopt;
    ++line_;
    const std::size_t start = pos_;
    for (std::size_t i = start; i < text_.size(); ++i) {
        // Every break begins with a byte below 0x20, 0xC2 or 0xE2: the rest pass at once.
        const unsigned char b = static_cast<unsigned char>(text_[i]);
        if (b >= 0x20 && b != 0xC2 && b != 0xE2) continue;
        if (const std::size_t brk = _break_at(text_, i)) {
            pos_ = i + brk;
            return text_.substr(start, i - start);
        }
    }
    pos_ = text_.size();
    return text_.substr(start);
}

std::vector<std::string_view> split_lines(std::string_view s) {
    std::vector<std::string_view> lines;
    LineCursor cursor(s);
    while (const auto line = cursor.next()) lines.push_back(*line);
    return lines;
}

bool is_utf8(std::string_view bytes) {
    const std::size_t n = bytes.size();
    const uint8_t* p = _bytes(bytes);
    std::size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

std::optional<std::string> decode_cp932(std::string_view bytes) {
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> cnv(ucnv_open("windows-31j", &err),
                                                          &ucnv_close);
    if (U_FAILURE(err)) return std::nullopt;
    ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    if (U_FAILURE(err)) return std::nullopt;

    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    std::u16string wide;  // decoded, not yet in `out`; at most about one piece
    wide.reserve(ICU_PIECE + 2);
    const auto flush = [&] {
        if (wide.empty()) return true;
        // Every code page 932 character lies in the BMP: three bytes of UTF-8 at most.
        const std::size_t at = out.size();
        out.resize(at + wide.size() * 3);
        int32_t len = 0;
        u_strToUTF8(out.data() + at, static_cast<int32_t>(wide.size() * 3), &len, wide.data(),
                    static_cast<int32_t>(wide.size()), &err);
        if (U_FAILURE(err)) return false;
        out.resize(at + static_cast<std::size_t>(len));
        wide.clear();
        return true;
    };

    // ICU reads the pairs as Windows does; the single bytes are decoded here, since ICU swaps
    // 0x1A, 0x1C and 0x7F (0x1C breaks a line) and refuses 0x80, 0xA0 and 0xFD..0xFF.
    std::size_t pairs = 0;  // start of the run of pairs not yet decoded
    const auto decode_pairs = [&](std::size_t end) {
        while (pairs < end) {
            const std::size_t n = std::min(end - pairs, ICU_PIECE);
            const std::size_t at = wide.size();
            wide.resize(at + n + 1);
            const int32_t len = ucnv_toUChars(cnv.get(), wide.data() + at, static_cast<int32_t>(n + 1),
                                              bytes.data() + pairs, static_cast<int32_t>(n), &err);
            if (U_FAILURE(err)) return false;
            wide.resize(at + static_cast<std::size_t>(len));
            pairs += n;
            if (wide.size() >= ICU_PIECE && !flush()) return false;
        }
        return true;
    };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
            i += 2;  // a pair cut short at the end fails in ICU
            continue;
        }
        if (!decode_pairs(i)) return std::nullopt;
        if (b <= 0x80) {
            wide.push_back(b);
        } else if (b == 0xA0) {
            wide.push_back(0xF8F0);
        } else if (b >= 0xFD) {
            wide.push_back(static_cast<char16_t>(0xF8F1 + (b - 0xFD)));
        } else {
            wide.push_back(static_cast<char16_t>(0xFF61 + (b - 0xA1)));  // half-width katakana
        }
        pairs = ++i;
        if (wide.size() >= ICU_PIECE && !flush()) return std::nullopt;
    }
    if (!decode_pairs(bytes.size()) || !flush()) return std::nullopt;
    out.shrink_to_fit();
    return out;
}

std::optional<std::string_view> decode_text_view(std::string_view bytes, std::string& decoded) {
    const std::string_view body = bytes.starts_with(BOM) ? bytes.substr(BOM.size()) : bytes;
    if (is_utf8(body)) return body;
    auto text = decode_cp932(bytes);
    if (!text) return std::nullopt;
    decoded = std::move(*text);
    return std::string_view(decoded);
}

std::optional<std::string> decode_text(std::string_view bytes) {
    std::string decoded;
    const auto text = decode_text_view(bytes, decoded);
    if (!text) return std::nullopt;
    if (text->data() == decoded.data()) return decoded;
    return std::string(*text);
}

std::string size_in_mb(std::uintmax_t bytes) {
    constexpr std::uintmax_t MB = 1024 * 1024;
    return group_thousands(static_cast<std::int64_t>(bytes / MB + (bytes % MB != 0))) + " MB";
}

size_t code_points(std::string_view s) {
    size_t n = 0;
    // Continuation bytes look like 10xxxxxx; counting the others counts first bytes. "あa" has 4
    // bytes and gives 2.
    for (char ch : s) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return n;
}

std::string joined_first(const std::vector<std::string>& items, size_t limit, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < items.size() && i < limit; ++i) {
        if (i) out += sep;
        out += items[i];
    }
    // Items a, b, c with limit 2 and ", " give "a, b...": no separator stands before the dots.
    if (items.size() > limit) out += "...";
    return out;
}

}  // namespace pitamaru::core
