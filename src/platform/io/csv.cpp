/*
 * Parses CSV text into rows of fields in a single forward pass. parseCsv runs a Parser whose
 * methods share the position pos_ and the line counter: run calls readRecord, which calls
 * readField, which leaves quoted fields to readQuoted. The first fault is stored by fail and
 * passed up as false, and run then returns the error without any rows. readCsvFile reads a file
 * whole and parses it the same way.
 */
#include "platform/io/csv.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace platform {

std::string CsvError::describe() const {
    std::ostringstream out;
    out << "row " << row << ", column " << column << " (line " << line << "): " << message;
    return out.str();
}

namespace {

class Parser {
public:
    Parser(std::string_view text, const CsvOptions& options) : text_(text), options_(options) {
        // Skips a UTF-8 byte order mark, which would otherwise become part of the first field.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    }

    CsvTable run() {
        CsvTable table;
        while (pos_ < text_.size()) {
            // Such a line gives no row but still counts as a line, so row and line numbers in an
            // error can differ.
            if (atLineBreak()) {  // a line with no characters at all
                skipLineBreak();
                continue;
            }
            CsvRow row;
            // A quoted field can span lines and move line_ on, so the start is kept for the
            // message in checkWidth.
            recordLine_ = line_;
            if (!readRecord(row)) {
                table.rows.clear();
                table.error = error_;
                return table;
            }
            table.rows.push_back(std::move(row));
            if (!checkWidth(table.rows)) {
                table.rows.clear();
                table.error = error_;
                return table;
            }
        }
        return table;
    }

private:
    // Needs pos_ to be inside the text; callers check that first.
    bool atLineBreak() const { return text_[pos_] == '\n' || text_[pos_] == '\r'; }

    void skipLineBreak() {
        // "\r\n" is one break: pos_ moves by two and line_ by one. A lone '\r' also ends a line.
        if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
        ++pos_;
        ++line_;
    }

    bool fail(size_t column, size_t line, std::string message) {
        // record_ counts finished records, so the one being read is the next number.
        error_ = CsvError{record_ + 1, column, line, std::move(message)};
        return false;
    }

    // Reads one record and the line break that ends it (if any).
    bool readRecord(CsvRow& row) {
        for (;;) {
            std::string field;
            if (!readField(field, row.size() + 1)) return false;
            row.push_back(std::move(field));
            if (pos_ >= text_.size()) break;
            if (text_[pos_] == ',') {
                // The loop then reads another field even at the end of the text, so "a," gives two
                // fields, the second one empty.
                ++pos_;
                continue;
            }
            skipLineBreak();  // readField stops only at a comma, a line break or the end
            break;
        }
        ++record_;
        return true;
    }

    bool readField(std::string& field, size_t column) {
        if (pos_ < text_.size() && text_[pos_] == '"') return readQuoted(field, column);
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == ',' || c == '\n' || c == '\r') return true;
            if (c == '"') return fail(column, line_, "quote inside an unquoted field");
            field.push_back(c);
            ++pos_;
        }
        return true;
    }

    bool readQuoted(std::string& field, size_t column) {
        // An unclosed field runs to the end of the text, where line_ no longer tells where the
        // quote was opened.
        size_t openLine = line_;
        ++pos_;  // opening quote
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '"') {
                // A doubled quote stands for one: "a""b" in quotes gives a"b.
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
                    field.push_back('"');
                    pos_ += 2;
                    continue;
                }
                ++pos_;  // closing quote
                if (pos_ < text_.size() && text_[pos_] != ',' && !atLineBreak())
                    return fail(column, line_, "text after the closing quote of a quoted field");
                return true;
            }
            if (c == '\r' || c == '\n') {
                // Each kind of line break inside quotes is stored as a single line feed, while
                // skipLineBreak keeps the line count right.
                field.push_back('\n');
                skipLineBreak();
                continue;
            }
            field.push_back(c);
            ++pos_;
        }
        return fail(column, openLine, "quoted field is never closed");
    }

    // Checks (and pads, when asked) the record just read against the first record's width.
    bool checkWidth(std::vector<CsvRow>& rows) {
        // The first record sets the width, so alone it has nothing to be compared with.
        if (options_.ragged == CsvRagged::Keep || rows.size() < 2) return true;
        size_t width = rows.front().size();
        CsvRow& last = rows.back();
        if (last.size() == width) return true;
        // Padding only lengthens a row; one that is too long is still a fault.
        if (options_.ragged == CsvRagged::Pad && last.size() < width) {
            last.resize(width);
            return true;
        }
        // readRecord has already counted it and fail adds one, so without this step the third row
        // would be reported as row 4.
        --record_;  // the fault is in the record just read
        std::ostringstream msg;
        msg << "row has " << last.size() << " fields, expected " << width;
        // Points at the first extra or missing field. With a width of 3, a row of 5 fields gives
        // column 4 and a row of 2 gives column 3.
        return fail(std::min(last.size(), width) + 1, recordLine_, msg.str());
    }

    // The parser only views the text and refers to the options, so both must outlive it; parseCsv
    // uses it within one call.
    std::string_view text_;
    const CsvOptions& options_;
    size_t pos_ = 0;
    size_t line_ = 1;
    size_t record_ = 0;      // records completed
    size_t recordLine_ = 1;  // line where the current record starts
    CsvError error_;
};

}  // namespace

CsvTable parseCsv(std::string_view text, const CsvOptions& options) { return Parser(text, options).run(); }

CsvTable readCsvFile(const std::string& path, const CsvOptions& options) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        CsvTable table;
        // The zeros mean that the fault has no place in the text, since nothing was read.
        table.error = CsvError{0, 0, 0, "cannot read file " + path};
        return table;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parseCsv(text, options);
}

}  // namespace platform
