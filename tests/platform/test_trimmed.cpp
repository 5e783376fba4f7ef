/*
 * Runs platform::Trimmed over a table of texts, each with its own set of blanks: characters of
 * that set go from both ends, inner ones stay, and a text made up of nothing else becomes empty.
 */
#include <gtest/gtest.h>

#include "platform/Trimmed.h"

namespace {

TEST(Trimmed, RemovesTheBlanksAtBothEnds) {
    struct Case {
        const char* text;
        std::string_view blanks;
        const char* trimmed;
    } cases[] = {
        {"  AIR  ", platform::kBlank, "AIR"},
        {"AIR", platform::kBlank, "AIR"},
        {" A I R ", platform::kBlank, "A I R"},
        {"    ", platform::kBlank, ""},
        {"", platform::kBlank, ""},
        {"\tAIR ", platform::kBlank, "\tAIR"},  // a group keeps its tab
        {"\t AIR\t ", platform::kBlanksAndTabs, "AIR"},
        {" \t ", platform::kBlanksAndTabs, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::Trimmed(c.text, c.blanks), c.trimmed) << '"' << c.text << '"';
}

}  // namespace
