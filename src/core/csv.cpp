// A small state machine over the bytes of each line; every special character is ASCII, so UTF-8
// text passes through untouched.
#include "core/csv.hpp"

namespace pitamaru::core {

void CsvLineParser::_end_field() {
    if (out_) {
        out_->field(column_, field_);
    } else {
        record_.push_back(std::move(field_));
    }
    field_.clear();
    ++column_;
}

CsvRecord CsvLineParser::_end_record() {
    ended_ = true;
    state_ = State::RECORD_START;
    CsvRecord out = std::move(record_);
    record_.clear();
    return out;
}

std::optional<CsvRecord> CsvLineParser::feed(std::string_view line) {
    if (ended_) {
        column_ = 0;
        ended_ = false;
    }
    for (char c : line) {
        const bool brk = c == '\r' || c == '\n';
        switch (state_) {
            case State::RECORD_START:
                if (brk) {
                    state_ = State::LINE_END;
                    break;
                }
                state_ = State::FIELD_START;
                [[fallthrough]];
            case State::FIELD_START:
                if (brk) {
                    _end_field();
                    state_ = State::LINE_END;
                } else if (c == '"') {
                    state_ = State::QUOTED;
                } else if (c == ',') {
                    _end_field();
                } else {
                    field_ += c;
                    state_ = State::UNQUOTED;
                }
                break;
            case State::UNQUOTED:
                if (brk) {
                    _end_field();
                    state_ = State::LINE_END;
                } else if (c == ',') {
                    _end_field();
                    state_ = State::FIELD_START;
                } else {
                    field_ += c;
                }
                break;
            case State::QUOTED:
                if (c == '"')
                    state_ = State::QUOTE_IN_QUOTED;
                else
                    field_ += c;
                break;
            case State::QUOTE_IN_QUOTED:
                if (c == '"') {
                    field_ += c;
                    state_ = State::QUOTED;
                } else if (c == ',') {
                    _end_field();
                    state_ = State::FIELD_START;
                } else if (brk) {
                    _end_field();
                    state_ = State::LINE_END;
                } else {
                    // Text after the closing quote joins the field.
                    field_ += c;
                    state_ = State::UNQUOTED;
                }
                break;
            case State::LINE_END:
                // Only further break characters belong here; a line carries one break at its end.
                break;
        }
    }

    // The end of the line.
    switch (state_) {
        case State::QUOTED: return std::nullopt;
        case State::FIELD_START:
        case State::UNQUOTED:
        case State::QUOTE_IN_QUOTED: _end_field(); break;
        case State::RECORD_START:
        case State::LINE_END: break;
    }
    return _end_record();
}

std::optional<CsvRecord> CsvLineParser::finish() {
    if (state_ != State::QUOTED) return std::nullopt;
    _end_field();
    return _end_record();
}

std::optional<CsvRecord> CsvLineParser::cut(std::size_t keep) {
    if (state_ != State::QUOTED) return std::nullopt;
    if (keep < field_.size()) field_.resize(keep);
    return finish();
}

std::vector<CsvRecord> read_csv(std::string_view text) {
    std::vector<CsvRecord> rows;
    CsvLineParser parser;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        } else {
            end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
        }
        if (auto rec = parser.feed(text.substr(start, end - start)))
            rows.push_back(std::move(*rec));
        start = end;
    }
    if (auto rec = parser.finish()) rows.push_back(std::move(*rec));
    return rows;
}

std::vector<CsvRecord> read_csv_lines(const std::vector<std::string_view>& lines) {
    std::vector<CsvRecord> rows;
    CsvLineParser parser;
    for (std::string_view line : lines)
        if (auto rec = parser.feed(line)) rows.push_back(std::move(*rec));
    if (auto rec = parser.finish()) rows.push_back(std::move(*rec));
    return rows;
}

CsvReading read_csv_fields(std::string_view text, const CsvFields& out, bool skip_blank) {
    CsvReading reading;
    CsvLineParser parser(out);
    LineCursor lines(text);
    size_t record_line = 0;
    // The quoted field open at the end of the last line: where it opened, how many bytes it had
    // at that line's end, and the cursor just after that line, to go back to when it runs away.
    bool open = false;
    LineCursor after = lines;
    size_t open_line = 0, open_column = 0, kept = 0, spanned = 0;
    const auto end_record = [&] {
        ++reading.records;
        out.end(parser.fields(), record_line);
        open = false;
    };
    for (;;) {
        const auto line = lines.next();
        if (!line) {
            if (!parser.open()) break;
            // Never closed: the same as running past the limits, so the lines after it are read.
            parser.cut(kept);
            reading.unclosed.push_back(open_line);
            end_record();
            lines = after;
            continue;
        }
        if (skip_blank && strip_ws(*line).empty()) continue;
        if (!parser.open()) record_line = lines.line();
        if (parser.feed(*line)) {
            end_record();
            continue;
        }
        // A record's fields only grow: the same column still open is the same field.
        if (!open || open_column != parser.fields()) {
            open = true;
            after = lines;
            open_line = lines.line();
            open_column = parser.fields();
            kept = parser.field_size();
            spanned = 1;
        } else if (++spanned > QUOTED_FIELD_MAX_LINES || parser.field_size() - kept > QUOTED_FIELD_MAX_BYTES) {
            parser.cut(kept);
            reading.unclosed.push_back(open_line);
            end_record();
            lines = after;
        }
    }
    return reading;
}

std::string csv_record(const std::vector<std::string>& fields) {
    // A lone empty field is quoted, or the line would read back as a record without fields.
    if (fields.size() == 1 && fields[0].empty()) return "\"\"\r\n";
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        const std::string& f = fields[i];
        if (f.find_first_of(",\"\r\n") == std::string::npos) {
            out += f;
            continue;
        }
        out += '"';
        for (char c : f) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
    return out;
}

}  // namespace pitamaru::core
