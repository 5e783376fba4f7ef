// The comma-separated text form that mok.ini, the memory file, mok.set and
// mok.sav share: one reader, one writer, and the number texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace support {

// Reads fields one at a time. A field ends at a comma or a line end; blanks in
// front are skipped; text may be in double quotes (and must be to hold a
// comma); numbers are decimal. A Ctrl-Z or the end of the data ends the file.
class FieldReader {
public:
    explicit FieldReader(std::string data);

    std::string ReadText();
    // The leading number of the field; 0 when there is none. An empty field
    // reads as 0 and is not malformed.
    float ReadNumber();
    // True when nothing but blanks and line ends is left.
    bool AtEnd() const;
    // True once a read found no field left (the data ended too early).
    bool RanOut() const { return ranOut_; }
    // Whether the last number field was not empty and not wholly a number
    // ("abc", "12abc", or an empty text in quotes); ReadNumber still gave its
    // leading number, or 0.
    bool LastNumberMalformed() const { return lastNumberMalformed_; }
    // Whether the last field held a double quote other than an opening one
    // at its start and the closing one at its end (`" News "and" Sport"`,
    // `mem"ories`, a quote never closed): the reader dropped or misplaced
    // some of its text.
    bool LastFieldHadStrayQuote() const { return lastFieldStrayQuote_; }
    // Whether a Ctrl-Z was followed by anything but line ends (and more
    // Ctrl-Z): text the reader never reaches.
    bool TextAfterEndMark() const { return textAfterEndMark_; }

private:
    std::string RawField(bool& quoted);

    std::string data_;
    std::size_t pos_ = 0;
    bool atLineStart_ = true;
    bool ranOut_ = false;
    bool lastNumberMalformed_ = false;
    bool lastFieldStrayQuote_ = false;
    bool textAfterEndMark_ = false;
};

// Writes records: numbers in their shortest form, text in quotes, fields
// separated by single commas, CR LF after each record. Quotes, line ends and
// Ctrl-Z are left out of text, which the form cannot hold.
class FieldWriter {
public:
    void Number(float value);
    void Text(std::string_view text);
    void EndRecord();
    const std::string& Data() const { return data_; }
    std::string TakeData() && { return std::move(data_); }

private:
    void Separate();
    std::string data_;
    bool fieldInRecord_ = false;
};

// Shortest decimal text of a single-precision value that reads back to the
// same value: "1455000", ".5", "-.5", "12.5", "10000000". No blanks; whole
// values as plain digits; infinities as the largest float, NaN as "0".
std::string NumberText(float value);

// The value of the number written at the start of `text` (leading blanks
// skipped, an optional sign, digits, an optional point and fraction, an
// optional exponent; "&H" introduces hexadecimal). 0 when there is none.
float NumericValue(std::string_view text);
// Same, telling whether any number was found at all.
bool ParseLeadingNumber(std::string_view text, float& value);
// Same, also giving how many characters of `text` the number took.
bool ParseLeadingNumber(std::string_view text, float& value, std::size_t& used);

}  // namespace support
