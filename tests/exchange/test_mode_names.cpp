/*
 * Takes one memory record per entry of platform::kModes through each writer and the matching
 * reader, and expects the record back unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "exchange/Chirp.h"
#include "exchange/Gqrx.h"
#include "platform/Modes.h"

namespace {

// Every mode goes out and comes back as itself through both formats.
TEST(ModeNames, EveryModeComesBackFromBothFormats) {
    for (const auto& m : platform::kModes) {
        // Frequencies count in units of 100 Hz, so 1455000 is 145.5 MHz; the name's leading space
        // is the place of the skip mark.
        const memories::MemoryRecord record{1455000, "", std::string(m.word), " Name"};
        for (bool chirp : {true, false}) {
            const auto w = chirp ? exchange::WriteChirp({record}) : exchange::WriteGqrx({record});
            ASSERT_EQ(w.written, 1u) << m.word;
            const auto r = chirp ? exchange::ReadChirp(w.text, {}) : exchange::ReadGqrx(w.text, {});
            ASSERT_EQ(r.records.size(), 1u) << m.word << (chirp ? " chirp" : " gqrx");
            EXPECT_EQ(r.records[0].record, record) << (chirp ? "chirp" : "gqrx");
        }
    }
}

}  // namespace
