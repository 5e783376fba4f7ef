// The shared text form.
//   FieldReader  - fields, quotes, line ends, Ctrl-Z
//   FieldWriter  - records as the program writes them
//   NumberText   - shortest decimal text of a float
//   ParseLeadingNumber / NumericValue - decimal and &H numbers
#include "support/TextForm.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace support {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char kCtrlZ = '\x1A';

}  // namespace

// ---------------------------------------------------------------- FieldReader

FieldReader::FieldReader(std::string data) : data_(std::move(data)) {
    // Ctrl-Z ends a text file wherever it stands. Line ends and Ctrl-Z
    // padding behind it hold nothing.
    if (auto z = data_.find(kCtrlZ); z != std::string::npos) {
        for (std::size_t i = z + 1; i < data_.size() && !textAfterEndMark_; ++i)
            textAfterEndMark_ = !IsLineEnd(data_[i]) && data_[i] != kCtrlZ;
        data_.resize(z);
    }
}

bool FieldReader::AtEnd() const {
    for (std::size_t i = pos_; i < data_.size(); ++i) {
        if (!IsBlank(data_[i]) && !IsLineEnd(data_[i])) return false;
    }
    return true;
}

std::string FieldReader::RawField(bool& quoted) {
    quoted = false;
    lastFieldStrayQuote_ = false;
    const std::size_t n = data_.size();
    // Blanks in front are skipped; at a line start so are empty lines.
    for (;;) {
        while (pos_ < n && IsBlank(data_[pos_])) ++pos_;
        if (!atLineStart_ || pos_ >= n || !IsLineEnd(data_[pos_])) break;
        ++pos_;
    }
    if (pos_ >= n) {
        ranOut_ = true;
        return {};
    }

    std::string field;
    if (data_[pos_] == '"') {
        quoted = true;
        ++pos_;
        std::size_t start = pos_;
        // An unclosed quote ends at the line end, so one stray quote spoils
        // no more than its own line.
        while (pos_ < n && data_[pos_] != '"' && !IsLineEnd(data_[pos_])) ++pos_;
        field.assign(data_, start, pos_ - start);
        if (pos_ < n && data_[pos_] == '"') {
            ++pos_;
        } else {
            lastFieldStrayQuote_ = true;  // never closed
        }
        // Anything between the closing quote and the field's end is dropped.
        while (pos_ < n && data_[pos_] != ',' && !IsLineEnd(data_[pos_])) {
            if (!IsBlank(data_[pos_])) lastFieldStrayQuote_ = true;
            ++pos_;
        }
    } else {
        std::size_t start = pos_;
        while (pos_ < n && data_[pos_] != ',' && !IsLineEnd(data_[pos_])) {
            if (data_[pos_] == '"') lastFieldStrayQuote_ = true;
            ++pos_;
        }
        std::size_t end = pos_;
        while (end > start && IsBlank(data_[end - 1])) --end;
        field.assign(data_, start, end - start);
    }

    // Take the separator: a comma, or a line end of CR LF, LF or CR.
    if (pos_ < n && data_[pos_] == ',') {
        ++pos_;
        atLineStart_ = false;
    } else if (pos_ < n) {
        if (data_[pos_] == '\r' && pos_ + 1 < n && data_[pos_ + 1] == '\n') ++pos_;
        ++pos_;
        atLineStart_ = true;
    }
    return field;
}

std::string FieldReader::ReadText() {
    bool quoted = false;
    return RawField(quoted);
}

float FieldReader::ReadNumber() {
    bool quoted = false;
    std::string field = RawField(quoted);
    // An empty field reads as 0; an empty text in quotes is text, not a number.
    lastNumberMalformed_ = quoted && field.empty();
    if (field.empty()) return 0;

    float value = 0;
    std::size_t used = 0;
    bool found = ParseLeadingNumber(field, value, used);
    std::size_t rest = used;
    while (rest < field.size() && IsBlank(field[rest])) ++rest;
    lastNumberMalformed_ = !found || rest != field.size();
    return found ? value : 0;
}

// ---------------------------------------------------------------- FieldWriter

void FieldWriter::Separate() {
    if (fieldInRecord_) data_ += ',';
    fieldInRecord_ = true;
}

void FieldWriter::Number(float value) {
    Separate();
    data_ += NumberText(value);
}

void FieldWriter::Text(std::string_view text) {
    Separate();
    data_ += '"';
    // A quote would end the field early, a line end would split the record
    // and a Ctrl-Z would end the whole file there: none of them can be kept.
    for (char c : text) {
        if (c != '"' && !IsLineEnd(c) && c != kCtrlZ) data_ += c;
    }
    data_ += '"';
}

void FieldWriter::EndRecord() {
    data_ += "\r\n";
    fieldInRecord_ = false;
}

// ---------------------------------------------------------------- NumberText

std::string NumberText(float value) {
    if (std::isnan(value) || value == 0) return "0";
    if (std::isinf(value)) value = std::copysign(std::numeric_limits<float>::max(), value);

    // Fixed notation, shortest text that reads back to the same float; the
    // largest float has 39 digits.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // ".5" and "-.5" rather than "0.5" and "-0.5".
    if (text.starts_with("0.")) {
        text.erase(0, 1);
    } else if (text.starts_with("-0.")) {
        text.erase(1, 1);
    }
    return text;
}

// ---------------------------------------------------------------- numbers in

bool ParseLeadingNumber(std::string_view text, float& value, std::size_t& used) {
    value = 0;
    used = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsBlank(text[i])) ++i;

    // &H hexadecimal: whole numbers only.
    if (i + 1 < n && text[i] == '&' && (text[i + 1] == 'H' || text[i + 1] == 'h')) {
        std::size_t j = i + 2;
        double v = 0;
        while (j < n && HexDigit(text[j]) >= 0) {
            v = v * 16 + HexDigit(text[j]);
            ++j;
        }
        if (j == i + 2) return false;
        value =
            v > std::numeric_limits<float>::max() ? std::numeric_limits<float>::max() : static_cast<float>(v);
        used = j;
        return true;
    }

    // Copy the number into the form from_chars takes: no '+', 'e' for the
    // exponent letter.
    std::string number;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Rough decimal magnitude, to tell an overflow from an underflow.
    long long magnitude = 0;
    bool nonZeroSeen = false;
    std::size_t digits = 0;
    while (i < n && IsDigit(text[i])) {
        if (text[i] != '0') nonZeroSeen = true;
        if (nonZeroSeen) ++magnitude;
        number += text[i++];
        ++digits;
    }
    if (i < n && text[i] == '.') {
        number += text[i++];
        while (i < n && IsDigit(text[i])) {
            if (text[i] != '0') nonZeroSeen = true;
            if (!nonZeroSeen) --magnitude;
            number += text[i++];
            ++digits;
        }
    }
    if (digits == 0) return false;
    if (number == ".") return false;

    if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < n && (text[j] == '+' || text[j] == '-')) {
            expNegative = text[j] == '-';
            ++j;
        }
        if (j < n && IsDigit(text[j])) {
            long long exponent = 0;
            while (j < n && IsDigit(text[j])) {
                if (exponent < 1000000) exponent = exponent * 10 + (text[j] - '0');
                ++j;
            }
            if (expNegative) exponent = -exponent;
            magnitude += exponent;
            number += 'e';
            number += std::to_string(exponent);
            i = j;
        }
    }
    used = i;

    if (!nonZeroSeen) {
        value = negative ? -0.0f : 0.0f;
        return true;
    }
    float parsed = 0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), parsed);
    if (result.ec == std::errc::result_out_of_range) {
        parsed = magnitude > 0 ? std::numeric_limits<float>::max() : 0.0f;
    } else if (result.ec != std::errc()) {
        return false;
    }
    value = negative ? -parsed : parsed;
    return true;
}

bool ParseLeadingNumber(std::string_view text, float& value) {
    std::size_t used = 0;
    return ParseLeadingNumber(text, value, used);
}

float NumericValue(std::string_view text) {
    float value = 0;
    return ParseLeadingNumber(text, value) ? value : 0;
}

}  // namespace support
