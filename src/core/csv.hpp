// The program's CSV dialect: comma-separated, double-quote quoting with doubled quotes inside,
// read leniently the way spreadsheet programs write it, and written with minimal quoting.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"  // UTF8_BOM, which the program's CSV files begin with

namespace pitamaru::core {

using CsvRecord = std::vector<std::string>;

// What a reader does with the records of read_csv_fields: each field as it ends, in column order
// from 0 (the text lives only during the call), then the record's end with its number of fields
// and the line it began on (from 1). Only what the reader keeps is stored, so a line of a million
// commas costs a million calls rather than a million strings.
struct CsvFields {
    std::function<void(std::size_t column, std::string_view text)> field;
    std::function<void(std::size_t fields, std::size_t line)> end;
};

// Turns lines into records. A line may still carry its line break (CR LF, LF or CR); inside a
// quoted field the break is kept as text, elsewhere it ends the record. A quote only opens a
// quoted field at the very start of a field; anywhere else it is an ordinary character, and text
// after a closing quote is appended to the field. Spaces after a comma belong to the field.
// An empty line is an empty record (no fields).
class CsvLineParser {
public:
    CsvLineParser() = default;
    // Hands each field to `out.field` as it ends instead of storing it; the records that feed
    // and finish return then hold no fields (`fields()` tells how many there were).
    explicit CsvLineParser(const CsvFields& out) : out_(&out) {}

    // Feeds one line, which holds at most one line break, at its end (outside a quoted field,
    // text after a break is ignored). The finished record, or nullopt while a quoted field is
    // still open and the record continues on the next line.
    std::optional<CsvRecord> feed(std::string_view line);

    // True while a quoted field is open at the end of the last line fed.
    bool open() const { return state_ == State::QUOTED; }

    // At the end of the input: the record whose quoted field never closed, ended there; nullopt
    // when no record is pending.
    std::optional<CsvRecord> finish();

    // Fields ended so far in the record under way, or in the last record ended.
    std::size_t fields() const { return column_; }
    // The bytes of the field under way.
    std::size_t field_size() const { return field_.size(); }
    // Ends the open quoted field after its first `keep` bytes, and with it the record.
    std::optional<CsvRecord> cut(std::size_t keep);

private:
    enum class State { RECORD_START, FIELD_START, UNQUOTED, QUOTED, QUOTE_IN_QUOTED, LINE_END };

    void _end_field();
    CsvRecord _end_record();

    const CsvFields* out_ = nullptr;
    State state_ = State::RECORD_START;
    std::string field_;
    CsvRecord record_;
    std::size_t column_ = 0;
    bool ended_ = false;  // the last record has ended: the next line begins a new one at column 0
};

// Every record of a whole CSV text, whose rows end with CR LF, LF or CR; a quoted field may span
// rows and keeps their breaks.
std::vector<CsvRecord> read_csv(std::string_view text);

// Records from lines already split and stripped of their breaks: a quoted field left open at the
// end of a line continues on the next one, joined without a break.
std::vector<CsvRecord> read_csv_lines(const std::vector<std::string_view>& lines);

// A quoted field left open at a line's end goes on over at most this many more lines and bytes:
// a real field spans a few lines at most, and a stray quote would swallow the rest of the file.
// Past either, or at the end of the text, the field ends where its first line ended and reading
// goes on with the line after that one; reading those lines again costs at most the limits.
inline constexpr std::size_t QUOTED_FIELD_MAX_LINES = 64;
inline constexpr std::size_t QUOTED_FIELD_MAX_BYTES = 64 * 1024;

struct CsvReading {
    std::size_t records = 0;
    // The lines (from 1) where a quoted field opened that did not close within the limits above
    // or by the end of the text, in order.
    std::vector<std::size_t> unclosed;
};

// The records of text split into lines as split_lines splits them (a quoted field open at a
// line's end continues on the next line, joined without a break), field by field into `out`.
// With `skip_blank`, lines of white space only are passed over as if they were not there.
CsvReading read_csv_fields(std::string_view text, const CsvFields& out, bool skip_blank = false);

// One record: the fields joined by commas, a field quoted only when it holds a comma, a double
// quote, CR or LF (its quotes doubled), and CR LF at the end.
std::string csv_record(const std::vector<std::string>& fields);

}  // namespace pitamaru::core
