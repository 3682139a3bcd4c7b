// The program's CSV dialect: comma-separated, double-quote quoting with doubled quotes inside,
// read leniently the way spreadsheet programs write it, and written with minimal quoting.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"  // UTF8_BOM, which the program's CSV files begin with

namespace pitamaru::core {

using CsvRecord = std::vector<std::string>;

// Turns lines into records. A line may still carry its line break (CR LF, LF or CR); inside a
// quoted field the break is kept as text, elsewhere it ends the record. A quote only opens a
// quoted field at the very start of a field; anywhere else it is an ordinary character, and text
// after a closing quote is appended to the field. Spaces after a comma belong to the field.
// An empty line is an empty record (no fields).
class CsvLineParser {
public:
    // Feeds one line, which holds at most one line break, at its end (outside a quoted field,
    // text after a break is ignored). The finished record, or nullopt while a quoted field is
    // still open and the record continues on the next line.
    std::optional<CsvRecord> feed(std::string_view line);

    // True while a quoted field is open at the end of the last line fed.
    bool open() const { return state_ == State::QUOTED; }

    // At the end of the input: the record whose quoted field never closed, ended there; nullopt
    // when no record is pending.
    std::optional<CsvRecord> finish();

private:
    enum class State { RECORD_START, FIELD_START, UNQUOTED, QUOTED, QUOTE_IN_QUOTED, LINE_END };

    void _end_field();

    State state_ = State::RECORD_START;
    std::string field_;
    CsvRecord record_;
};

// Every record of a whole CSV text, whose rows end with CR LF, LF or CR; a quoted field may span
// rows and keeps their breaks.
std::vector<CsvRecord> read_csv(std::string_view text);

// Records from lines already split and stripped of their breaks: a quoted field left open at the
// end of a line continues on the next one, joined without a break.
std::vector<CsvRecord> read_csv_lines(const std::vector<std::string_view>& lines);

// One record: the fields joined by commas, a field quoted only when it holds a comma, a double
// quote, CR or LF (its quotes doubled), and CR LF at the end.
std::string csv_record(const std::vector<std::string>& fields);

}  // namespace pitamaru::core
