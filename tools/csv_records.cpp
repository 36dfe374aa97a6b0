/*
 * Splits a text into records in one forward pass. The reading position and the line counter are
 * shared by all the steps: readAll goes from record to record, readRecord from field to field, and
 * readField leaves the position at the comma, line break or end of text that stopped it. The first
 * malformed quoted field ends the whole read, and the records gathered before it are dropped.
 */
#include "csv_records.h"

namespace zel::tool {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

class CsvReader {
public:
    // The text is viewed, not copied, so it must outlive the reader; the fields handed out are
    // copies.
    explicit CsvReader(std::string_view text) : text_(text) {
        if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            at_ = kByteOrderMark.size();
        }
    }

    std::optional<std::vector<CsvRecord>> readAll(std::string* error) {
        std::vector<CsvRecord> records;
        while (at_ < text_.size()) {
            if (endOfLine()) {
                continue;  // a blank line
            }
            CsvRecord record;
            // Taken before the fields are read, as line breaks inside a quoted field move line_
            // on.
            record.line = line_;
            if (!readRecord(record.fields, error)) {
                return std::nullopt;
            }
            records.push_back(std::move(record));
        }
        return records;
    }

private:
    // Needs at below text_.size(). compare looks at what is left when that is less than two
    // characters, so a CR that ends the text is no line break.
    bool atLineBreak(size_t at) const { return text_[at] == '\n' || text_.compare(at, 2, "\r\n") == 0; }

    // Steps over a line break at the reading point, if there is one.
    bool endOfLine() {
        if (!atLineBreak(at_)) {
            return false;
        }
        at_ += text_[at_] == '\r' ? 2 : 1;
        ++line_;
        return true;
    }

    // A comma calls for one more field even when nothing follows it: "a," at the end of the text
    // gives "a" and an empty field.
    bool readRecord(std::vector<std::string>& fields, std::string* error) {
        for (;;) {
            std::string field;
            if (!readField(field, error)) {
                return false;
            }
            fields.push_back(std::move(field));
            if (at_ == text_.size() || endOfLine()) {
                return true;
            }
            ++at_;  // the comma readField stopped at
        }
    }

    bool readField(std::string& field, std::string* error) {
        if (at_ < text_.size() && text_[at_] == '"') {
            return readQuotedField(field, error);
        }
        // A lone CR is part of the field; only CR LF or LF ends a record.
        size_t end = at_;
        while (end < text_.size() && text_[end] != ',' && !atLineBreak(end)) {
            ++end;
        }
        field.assign(text_.substr(at_, end - at_));
        at_ = end;
        return true;
    }

    bool readQuotedField(std::string& field, std::string* error) {
        const size_t opened = line_;
        ++at_;
        for (;;) {
            const size_t quote = text_.find('"', at_);
            if (quote == std::string_view::npos) {
                *error = "line " + std::to_string(opened) + ": a quoted field is never closed";
                return false;
            }
            // endOfLine does not step over these breaks, so they are counted here; a CR LF counts
            // once, by its LF.
            for (size_t i = at_; i < quote; ++i) {
                line_ += text_[i] == '\n';
            }
            field.append(text_.substr(at_, quote - at_));
            at_ = quote + 1;
            // A doubled quote stands for one and the field goes on: "x""y" is read as x, then a
            // quote, then y.
            if (at_ < text_.size() && text_[at_] == '"') {
                field += '"';
                ++at_;
                continue;
            }
            // Past this check the position is at a comma, a line break or the end, which is what
            // readRecord relies on when it steps over one character.
            if (at_ < text_.size() && text_[at_] != ',' && !atLineBreak(at_)) {
                *error = "line " + std::to_string(line_) + ": text after the closing quote of a field";
                return false;
            }
            return true;
        }
    }

    std::string_view text_;
    size_t at_ = 0;
    size_t line_ = 1;
};

}  // namespace

std::optional<std::vector<CsvRecord>> readCsvRecords(std::string_view text, std::string* error) {
    return CsvReader(text).readAll(error);
}

}  // namespace zel::tool
