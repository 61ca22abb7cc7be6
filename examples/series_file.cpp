#include "series_file.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

namespace kelvara_demo {
namespace {

const char* const kUtf8ByteOrderMark = "\xEF\xBB\xBF";
const char* const kDecimalCommaHint =
    "write decimals with '.' or separate the fields with ';'";

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool isBlank(const std::string& line) {
    return line.find_first_not_of(" \t") == std::string::npos;
}

// The early return matters: substr with npos as its start would throw on a field of nothing but
// padding.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// The fields of a line, split at the separators outside double quotes;
// false when a quote is left open.
bool splitFields(const std::string& line, char separator,
                 std::vector<std::string>* fields) {
    // Starting with one empty field keeps back() valid and makes an empty line count as one field.
    fields->assign(1, "");
    bool quoted = false;
    for (char c : line) {
        // Quotes only switch the state and stay in the field, so with ';' the line "a;b";3 gives
        // "a;b" in its quotes and then 3. A doubled quote switches twice and changes nothing.
        if (c == '"') quoted = !quoted;
        if (c == separator && !quoted) {
            fields->emplace_back();
        } else {
            fields->back() += c;
        }
    }
    return !quoted;
}

// Tab is tried before ';', so a line holding both is split at tabs. An open quote fails both
// candidates and falls through to ','; readLine then splits again and reports the quote.
char separatorOf(const std::string& firstLine) {
    std::vector<std::string> fields;
    for (char candidate : {'\t', ';'}) {
        if (splitFields(firstLine, candidate, &fields) && fields.size() > 1) {
            return candidate;
        }
    }
    return ',';
}

// The field without the spaces and tabs around it and one pair of quotes.
std::string unquoted(const std::string& field) {
    std::string text = trimmed(field);
    // The length test keeps a lone quote from serving as both the opening and the closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return trimmed(text.substr(1, text.size() - 2));
    }
    return text;
}

std::size_t skipDigits(const std::string& text, std::size_t at) {
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) ++at;
    return at;
}

std::size_t skipSign(const std::string& text, std::size_t at) {
    return at < text.size() && (text[at] == '+' || text[at] == '-') ? at + 1 : at;
}

// [+-]digits[.digits][e[+-]digits], with a digit before or after the '.'.
bool isDecimalNumber(const std::string& text) {
    const std::size_t integerStart = skipSign(text, 0);
    std::size_t at = skipDigits(text, integerStart);
    // Digits on both sides of the '.' are counted together: '5.' and '.5' pass with one digit,
    // while '.' or a bare sign has none and fails.
    std::size_t digits = at - integerStart;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fractionStart = at + 1;
        at = skipDigits(text, fractionStart);
        digits += at - fractionStart;
    }
    if (digits == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        const std::size_t exponentStart = skipSign(text, at + 1);
        at = skipDigits(text, exponentStart);
        if (at == exponentStart) return false;
    }
    // Anything left over fails, as in '12abc'. This is stricter than strtod, which would stop
    // there and would also take 'nan', 'inf' or hexadecimal.
    return at == text.size();
}

// A whole number such as '05': what a ',' leaves of a decimal comma.
bool isWholeWithLeadingZero(const std::string& text) {
    // A single '0' is too short to match and '0.5' stops at the '.', so both remain ordinary
    // numbers; '05' and '-05' match.
    const std::size_t start = skipSign(text, 0);
    return text.size() > start + 1 && text[start] == '0' &&
           skipDigits(text, start) == text.size();
}

// What the value field of a line holds.
struct Reading {
    enum class Kind { number, notNumber, refused };
    Kind kind = Kind::notNumber;
    std::string text;       // the field without padding and quotes
    double value = 0.0;     // when a number
    char decimalMark = 0;   // the mark the number is written with, 0 if none
    std::string refusal;    // why a number-like field is not read
};

// Works on a copy, so the caller's reference to its own reading's text stays valid while the
// message is being built from it.
Reading refused(Reading reading, std::string why) {
    reading.kind = Reading::Kind::refused;
    reading.refusal = std::move(why);
    return reading;
}

Reading readValue(const std::string& field, char separator, bool hasOtherFields) {
    Reading reading;
    reading.text = unquoted(field);
    const std::string& text = reading.text;
    const bool hasComma = text.find(',') != std::string::npos;
    const bool hasDot = text.find('.') != std::string::npos;
    // Splitting has already used up unquoted commas, so one found here was inside quotes, as in
    // "3,5".
    if (hasComma && separator == ',') {
        return refused(reading, "'" + text + "' holds a comma: in ','-separated " +
                                    "fields a decimal comma cannot be told from " +
                                    "digit grouping; " + kDecimalCommaHint);
    }
    if (hasComma && hasDot) {
        return refused(reading, "'" + text + "' has both '.' and ',': write it " +
                                    "without digit grouping");
    }
    std::string number = text;
    // Only the first comma is replaced: '3,5' becomes '3.5', but '1,234,567' becomes '1.234,567'
    // and fails the number check.
    if (hasComma) number.replace(number.find(','), 1, ".");
    if (!isDecimalNumber(number)) return reading;
    // The two differ only when unquoted removed a pair of quotes. A quoted "05" was written as one
    // field, so it is read as 5.
    const bool quoted = trimmed(field) != text;
    // For example 7,3,05 splits into 7, 3 and 05, which may have been 7 and 3,05. A line with a
    // single field has nothing to be split from, so '05' is accepted there.
    if (separator == ',' && hasOtherFields && !quoted && isWholeWithLeadingZero(number)) {
        return refused(reading, "'" + text + "' has a leading zero: decimals " +
                                    "split off a decimal comma by the ','? " +
                                    kDecimalCommaHint);
    }
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good value.
    errno = 0;
    reading.value = std::strtod(number.c_str(), nullptr);
    if (errno == ERANGE || !std::isfinite(reading.value)) {
        return refused(reading, "'" + text + "' is beyond the range of a double");
    }
    reading.kind = Reading::Kind::number;
    reading.decimalMark = hasComma ? ',' : hasDot ? '.' : '\0';
    return reading;
}

// Reads one file once: the result, field count and decimal mark build up in the members, so a
// second read() would add to the first.
class Reader {
public:
    explicit Reader(std::string path) : path_(std::move(path)) {}

    SeriesFile read() {
        // Binary mode hands over the line ends unchanged on every platform; the loop strips the
        // '\r' itself.
        std::ifstream file(path_, std::ios::binary);
        if (!file) {
            series_.error = "cannot open '" + path_ + "'";
            return series_;
        }
        std::string line;
        int blankLine = 0;
        for (int lineNumber = 1; std::getline(file, line); ++lineNumber) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Has to come before the blank test and the separator choice, since a byte-order mark
            // would otherwise count as content of the first field.
            if (lineNumber == 1 && !readFirstBytes(&line)) break;
            if (isBlank(line)) {
                if (blankLine == 0) blankLine = lineNumber;
                continue;
            }
            if (blankLine != 0) {
                fail(blankLine, "blank line before the last value: remove it or "
                                "fill in the value (indices follow the lines)");
                break;
            }
            if (!readLine(lineNumber, line)) break;
        }
        return series_;
    }

private:
    // Skips a UTF-8 byte-order mark; false for UTF-16 text.
    bool readFirstBytes(std::string* line) {
        if (startsWith(*line, "\xFF\xFE") || startsWith(*line, "\xFE\xFF")) {
            series_.error = path_ + ": UTF-16 text; save the file as UTF-8";
            return false;
        }
        if (startsWith(*line, kUtf8ByteOrderMark)) line->erase(0, std::strlen(kUtf8ByteOrderMark));
        return true;
    }

    // Returns false so that callers can record the error and stop in one statement.
    bool fail(int lineNumber, const std::string& what) {
        series_.error = path_ + ":" + std::to_string(lineNumber) + ": " + what;
        return false;
    }

    bool readLine(int lineNumber, const std::string& line) {
        if (lineNumber == 1) series_.separator = separatorOf(line);
        std::vector<std::string> fields;
        if (!splitFields(line, series_.separator, &fields)) {
            return fail(lineNumber, "a double quote is not closed");
        }
        if (lineNumber == 1) fieldCount_ = fields.size();
        if (fields.size() != fieldCount_) {
            return fail(lineNumber, fieldCountMismatch(fields.size()));
        }
        const Reading reading = readValue(fields.back(), series_.separator, fields.size() > 1);
        switch (reading.kind) {
            case Reading::Kind::notNumber:
                if (lineNumber == 1) {
                    series_.header = line;
                    series_.firstLine = 2;
                    return true;
                }
                return fail(lineNumber, reading.text.empty()
                                            ? "the last field is empty"
                                            : "'" + reading.text + "' is not a number");
            case Reading::Kind::refused:
                return fail(lineNumber, reading.refusal);
            case Reading::Kind::number:
                break;
        }
        // Checked before the value is stored, so a number with a conflicting mark never enters the
        // series.
        if (!acceptDecimalMark(lineNumber, reading)) return false;
        series_.values.push_back(reading.value);
        return true;
    }

    std::string fieldCountMismatch(std::size_t count) const {
        std::string what = std::to_string(count) + (count == 1 ? " field" : " fields") +
                           " where line 1 has " + std::to_string(fieldCount_);
        // In a ',' file whose first line is 3, a later 3,5 arrives as two fields, hence the hint.
        if (series_.separator == ',') what += std::string(": a decimal comma? ") + kDecimalCommaHint;
        return what;
    }

    // The first value with a decimal mark sets the file's.
    bool acceptDecimalMark(int lineNumber, const Reading& reading) {
        // Whole numbers such as '12' fit either mark and leave the choice open.
        if (reading.decimalMark == 0) return true;
        if (markLine_ == 0) {
            series_.decimalMark = reading.decimalMark;
            markLine_ = lineNumber;
            return true;
        }
        if (reading.decimalMark == series_.decimalMark) return true;
        return fail(lineNumber, "'" + reading.text + "' has '" + reading.decimalMark +
                                    "' where line " + std::to_string(markLine_) +
                                    " has '" + series_.decimalMark +
                                    "' as its decimal mark: write one mark " +
                                    "throughout, without digit grouping");
    }

    std::string path_;
    SeriesFile series_;
    std::size_t fieldCount_ = 0;
    // Line that set the decimal mark, quoted in the mismatch message; 0 means none yet, as lines
    // count from 1.
    int markLine_ = 0;
};

}  // namespace

SeriesFile readSeriesFile(const std::string& path) { return Reader(path).read(); }

}  // namespace kelvara_demo
