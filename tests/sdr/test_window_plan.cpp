// Where the SDR link puts its window: always around the channel tuned, the
// DC spike clear of it, and as many of the scan's next channels inside as
// the window can hold.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "platform/sdr/WindowPlan.h"
#include "support_fixture/Fixture.h"

namespace {

struct Case {
    const char* name;
    double rate;
    int mode;  // 0 LSB .. 5 FM-W
    double step;
    int direction;
    int atLeast;  // next channels of the scan the window must hold
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Placement : public ::testing::TestWithParam<Case> {};

TEST_P(Placement, HoldsTheChannelAndTheNextOnesInTheScansWay) {
    const Case& c = GetParam();
    const double guard = 4.5 * c.rate / 4096;
    for (double hz : {144.0e6, 145.0125e6, 433.92e6}) {
        const sdr::Band band = sdr::ChannelBand(hz, c.mode);
        const sdr::Window w{sdr::PlaceCentre(band, c.direction, c.step, c.rate, guard), c.rate, guard};
        ASSERT_TRUE(sdr::Holds(w, band)) << std::fixed << hz;
        int next = 0;
        const int way = c.direction < 0 ? -1 : 1;
        while (c.step > 0 && sdr::Holds(w, sdr::ChannelBand(hz + way * (next + 1) * c.step, c.mode))) ++next;
        EXPECT_GE(next, c.atLeast) << std::fixed << hz << " centre " << w.centreHz;
    }
}

// At 2.4 MS/s the usable window is 2016 kHz. FM-N's 10 kHz in 12.5 kHz
// steps leaves 2.5 kHz between channels, too little for the DC guard (2.6 kHz
// each side): the spike goes behind the channel and half the window serves
// (80 channels). With 25 kHz steps it fits between two channels and the
// whole window serves (80 of 25 kHz). SSB likewise in 5 kHz steps (half the
// window, 200 channels) and in 10 kHz steps (the whole, 200).
INSTANTIATE_TEST_SUITE_P(Scans, Placement,
                         ::testing::Values(Case{"FM-N 12.5 kHz up", 2.4e6, 4, 12500, 1, 79},
                                           Case{"FM-N 12.5 kHz down", 2.4e6, 4, 12500, -1, 79},
                                           Case{"FM-N 25 kHz up", 2.4e6, 4, 25000, 1, 79},
                                           Case{"FM-N 25 kHz down", 2.4e6, 4, 25000, -1, 79},
                                           Case{"USB 5 kHz up", 2.4e6, 1, 5000, 1, 199},
                                           Case{"LSB 10 kHz down", 2.4e6, 0, 10000, -1, 199},
                                           Case{"AM-N 9 kHz up at 250 kS/s", 250e3, 2, 9000, 1, 11},
                                           Case{"FM-W 200 kHz up", 2.4e6, 5, 200000, 1, 8},
                                           Case{"unknown way and step", 2.4e6, 4, 0, 0, 0}),
                         testing_support::PrintedName());

// A recording's window is where it was made: the channel on the DC spike,
// and one over the edge, are told apart.
TEST(RecordingWindow, TheDcSpikeAndTheEdgesAreNotUsable) {
    const sdr::Window w{145e6, 240000, 4.5 * 240000 / 512};
    EXPECT_TRUE(sdr::Holds(w, sdr::ChannelBand(145.0125e6, 4)));
    EXPECT_FALSE(sdr::Holds(w, sdr::ChannelBand(145e6, 4)));
    EXPECT_TRUE(sdr::OnlyDcInTheWay(w, sdr::ChannelBand(145e6, 4)));
    EXPECT_FALSE(sdr::Holds(w, sdr::ChannelBand(145.1e6, 4)));
    EXPECT_FALSE(sdr::OnlyDcInTheWay(w, sdr::ChannelBand(145.1e6, 4)));
    // USB lies above its frequency: the one just below the spike is clear.
    EXPECT_TRUE(sdr::Holds(w, sdr::ChannelBand(145e6 + 2200, 1)));
    EXPECT_FALSE(sdr::Holds(w, sdr::ChannelBand(145e6 - 1000, 1)));
}

}  // namespace
