#pragma once
// A CSV reader after RFC 4180, as spreadsheets export it.
//
// - Fields are separated by commas; records end at CRLF, LF or a lone CR.
// - A field that starts with a double quote is quoted: it runs to the next lone quote and may
//   hold commas, line breaks and doubled quotes ("" stands for one "). A line break inside a
//   quoted field is kept as a single LF, whatever the file used.
// - A quote inside an unquoted field, or anything but a comma or a line break after the
//   closing quote of a quoted field, is an error; so is a quoted field that never closes.
// - A UTF-8 byte-order mark at the very start is skipped. A final line break is optional.
// - A line with no characters at all is skipped (it is not a record of one empty field).
// - Ragged rows (records with a different number of fields from the first record) are kept
//   as they are, padded to the first record's width, or refused, as the options ask.
// Errors name the record (1-based, the first record is row 1), the field (1-based column)
// and the physical line where the fault is.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using CsvRow = std::vector<std::string>;

enum class CsvRagged {
    Keep,   // rows keep the number of fields they have
    Pad,    // shorter rows get empty fields up to the first row's width; longer rows are an error
    Error,  // any row whose width differs from the first row's is an error
};

struct CsvOptions {
    CsvRagged ragged = CsvRagged::Keep;
};

struct CsvError {
    size_t row = 0;     // record number, 1-based
    size_t column = 0;  // field number, 1-based
    size_t line = 0;    // physical line, 1-based
    std::string message;

    // "row R, column C (line L): message"
    std::string describe() const;
};

struct CsvTable {
    std::vector<CsvRow> rows;
    std::optional<CsvError> error;  // set when the text was refused; rows are then empty

    bool ok() const { return !error.has_value(); }
};

CsvTable parseCsv(std::string_view text, const CsvOptions& options = {});

// Reads and parses a file. An unreadable file is reported as an error at row 0, column 0.
CsvTable readCsvFile(const std::string& path, const CsvOptions& options = {});

}  // namespace platform
