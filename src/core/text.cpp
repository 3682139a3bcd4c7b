// Unicode white space, line breaks and decoding of outside text.
#include "core/text.hpp"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <memory>

namespace pitamaru::core {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Decodes the code point starting at byte i (text already known to be UTF-8 or treated leniently).
char32_t _next(std::string_view s, size_t& i) {
    UChar32 c;
    int32_t j = static_cast<int32_t>(i);
    U8_NEXT(s.data(), j, static_cast<int32_t>(s.size()), c);
    i = static_cast<size_t>(j);
    // ICU reports an ill-formed sequence as a negative value. U+FFFD is not white space, so
    // stripping stops at such bytes and keeps them.
    return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

// Here i is the end of the code point, not its start: it is moved back to the first byte. i must
// be above 0.
char32_t _prev(std::string_view s, size_t& i) {
    UChar32 c;
    int32_t j = static_cast<int32_t>(i);
    U8_PREV(s.data(), 0, j, c);
    i = static_cast<size_t>(j);
    return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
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

// The lines are views into s, so its bytes must outlive them. Scanning by bytes works because in
// UTF-8 the first byte of a break cannot occur inside another character. "a\r\n\nb" gives "a", ""
// and "b".
std::vector<std::string_view> split_lines(std::string_view s) {
    std::vector<std::string_view> lines;
    size_t start = 0, i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        size_t brk = 0;  // length of the line break at i
        if (b == '\r') {
            // CR LF must count as one break, or every Windows line would be followed by an empty
            // one.
            brk = (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
        } else if (b == '\n' || b == 0x0B || b == 0x0C || (b >= 0x1C && b <= 0x1E)) {
            brk = 1;
        } else if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) {
            brk = 2;
        } else if (b == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
            brk = 3;
        }
        if (brk) {
            lines.push_back(s.substr(start, i - start));
            i += brk;
            start = i;
        } else {
            ++i;
        }
    }
    // Text after the last break is a line of its own; when the text ends with a break, start
    // equals the size and nothing is added.
    if (start < s.size()) lines.push_back(s.substr(start));
    return lines;
}

bool is_utf8(std::string_view bytes) {
    const int32_t n = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < n) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes.data(), i, n, c);
        // U8_NEXT is also given the end n, so a sequence cut short by the end of the text counts
        // as malformed.
        if (c < 0) return false;
    }
    return true;
}

std::optional<std::string> decode_cp932(std::string_view bytes) {
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> cnv(ucnv_open("windows-31j", &err),
                                                          &ucnv_close);
    if (U_FAILURE(err)) return std::nullopt;
    // By default ICU puts a substitute character for bad bytes and reports success. Stopping
    // instead turns them into an error, which becomes nullopt.
    ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    if (U_FAILURE(err)) return std::nullopt;

    // ICU reads the pairs as Windows does; the single bytes are decoded here, since ICU swaps
    // 0x1A, 0x1C and 0x7F (0x1C breaks a line) and refuses 0x80, 0xA0 and 0xFD..0xFF.
    std::u16string wide;
    wide.reserve(bytes.size());
    size_t pairs = 0;  // start of the run of pairs not yet decoded
    // Decodes the bytes from pairs up to end in one ICU call and appends them to wide; an empty
    // run succeeds at once.
    const auto decode_pairs = [&](size_t end) {
        if (end == pairs) return true;
        const size_t at = wide.size();
        // One unit per byte plus one for ICU's closing NUL is more than pairs need; the second
        // resize cuts it to the real length.
        wide.resize(at + (end - pairs) + 1);
        const int32_t len = ucnv_toUChars(cnv.get(), wide.data() + at, static_cast<int32_t>(end - pairs + 1),
                                          bytes.data() + pairs, static_cast<int32_t>(end - pairs), &err);
        if (U_FAILURE(err)) return false;
        wide.resize(at + static_cast<size_t>(len));
        return true;
    };
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
            // This may step one past the end, which is why the final run is closed with
            // bytes.size() and not with i.
            i += 2;  // a pair cut short at the end fails in ICU
            continue;
        }
        // The waiting pairs must go out before this single byte, or the characters would change
        // places.
        if (!decode_pairs(i)) return std::nullopt;
        if (b <= 0x80) {
            wide.push_back(b);
        } else if (b == 0xA0) {
            wide.push_back(0xF8F0);
        } else if (b >= 0xFD) {
            wide.push_back(static_cast<char16_t>(0xF8F1 + (b - 0xFD)));
        } else {
            // What is left is 0xA1..0xDF, which maps in order: 0xB1 gives 0xFF61 + 0x10 = U+FF71.
            wide.push_back(static_cast<char16_t>(0xFF61 + (b - 0xA1)));  // half-width katakana
        }
        pairs = ++i;
    }
    if (!decode_pairs(bytes.size())) return std::nullopt;

    // One UTF-16 unit takes at most 3 bytes in UTF-8, and a surrogate pair takes 4 for its two
    // units, so the result fits.
    std::string out(wide.size() * 3, '\0');
    int32_t out_len = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_len, wide.data(),
                static_cast<int32_t>(wide.size()), &err);
    if (U_FAILURE(err)) return std::nullopt;
    out.resize(static_cast<size_t>(out_len));
    return out;
}

std::optional<std::string> decode_text(std::string_view bytes) {
    std::string_view body = bytes.starts_with(BOM) ? bytes.substr(BOM.size()) : bytes;
    // UTF-8 goes first because its multi-byte sequences can often be read as code page 932 pairs
    // too, giving wrong characters without an error. The fallback gets the bytes with any mark
    // still in place.
    if (is_utf8(body)) return std::string(body);
    return decode_cp932(bytes);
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
