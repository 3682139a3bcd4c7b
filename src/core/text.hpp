// Text helpers shared by every reader of outside files: Unicode white space, line splitting and
// the decoding of UTF-8 and code page 932 (Shift_JIS as Windows extends it).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pitamaru::core {

// Unicode White_Space (U+0020, TAB..CR, U+0085, U+00A0, U+3000, U+2000..U+200A, ...).
bool is_white_space(char32_t c);

// Removes Unicode white space from both ends (or only the start) of UTF-8 text.
std::string_view strip_ws(std::string_view s);
std::string_view lstrip_ws(std::string_view s);

// Splits at every line break: CR LF, CR, LF, VT, FF, U+001C..U+001E, U+0085, U+2028, U+2029.
// A final line break does not start an empty last line; empty text gives no lines.
std::vector<std::string_view> split_lines(std::string_view s);

// The same lines one at a time, so that a reader of a large file holds no list of them. The
// cursor is a small value: a copy taken after a line lets a reader go back to the line after it.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}
    // The next line without its break; nullopt after the last.
    std::optional<std::string_view> next();
    // The number (from 1) of the line the last next() gave; 0 before the first.
    std::size_t line() const { return line_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 0;
};

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_utf8(std::string_view bytes);

// The UTF-8 byte-order mark: what the program's CSV files begin with, so that spreadsheet
// programs read them as UTF-8, and what an editor (Notepad) may put at the start of any file.
inline constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
// The text without one leading byte-order mark: every reader takes a file with or without it.
inline std::string_view skip_bom(std::string_view text) {
    return text.starts_with(UTF8_BOM) ? text.substr(UTF8_BOM.size()) : text;
}
// The same in place, for readers that hand the string itself on (simdjson parses it without a copy).
inline void drop_bom(std::string& text) {
    if (text.starts_with(UTF8_BOM)) text.erase(0, UTF8_BOM.size());
}

// Decodes code page 932 into UTF-8 as Windows does (0x80, 0xA0, 0xFD..0xFF alone give U+0080,
// U+F8F0..U+F8F3); nullopt when any byte sequence is not valid code page 932.
std::optional<std::string> decode_cp932(std::string_view bytes);

// Decodes a file's bytes as UTF-8 (dropping a leading byte-order mark), or failing that as code
// page 932; nullopt when neither reads the whole text.
std::optional<std::string> decode_text(std::string_view bytes);
// The same without a copy of text that is UTF-8 already: a view of `bytes` past the mark, or of
// their code page 932 decoding, which is kept in `decoded`.
std::optional<std::string_view> decode_text_view(std::string_view bytes, std::string& decoded);

// The first `limit` items joined by `sep`, followed by "..." when there were more.
std::string joined_first(const std::vector<std::string>& items, size_t limit, std::string_view sep);

// A file's size as a file manager shows it, in whole MB of 1,048,576 bytes rounded up and with
// separators ("65 MB" for a byte past 64 MiB), for the refusal of a file past a reader's limit.
std::string size_in_mb(std::uintmax_t bytes);

// Counts code points of UTF-8 text.
size_t code_points(std::string_view s);

}  // namespace pitamaru::core
