#ifndef KELVARA_EXAMPLES_SERIES_FILE_H
#define KELVARA_EXAMPLES_SERIES_FILE_H

// Reads a series from a delimited text file, one value per line, oldest
// first, or says which line it cannot read and why. No value is ever
// guessed: what could be read two ways is refused.
//
// - Text: ASCII or UTF-8, a byte-order mark skipped; lines end in LF or CRLF.
// - Fields: the first line sets the separator: tab if it has one outside
//   double quotes, else ';' if it has one, else ','. Every line has as many
//   fields as the first.
// - The value is the last field, with the spaces and tabs around it and one
//   pair of double quotes removed: a decimal number ([+-]digits[.digits]
//   [e[+-]digits]), finite as a double.
// - Decimal mark: '.'; with ';' or tab fields also ','. The first value
//   with a mark sets it for the file; a value with the other mark, or both,
//   is refused (digit grouping). In ','-fields a comma inside a value, or a
//   whole number with a leading zero such as '05' (the decimals of a
//   decimal comma, split off), is refused.
// - Header: the first line, when its value is not a number.
// - Blank lines: none before the last value, so that values[i] is on line
//   firstLine + i; blank lines at the end are ignored.

#include <string>
#include <vector>

namespace kelvara_demo {

struct SeriesFile {
    std::vector<double> values;  // oldest first
    int firstLine = 1;           // line number of values[0]
    std::string header;          // the header line, empty when there is none
    char separator = ',';
    char decimalMark = '.';
    std::string error;           // "path:line: what", empty when the file was read
};

SeriesFile readSeriesFile(const std::string& path);

}  // namespace kelvara_demo

#endif
