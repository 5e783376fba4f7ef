// The hit tracker over sequences of readings and retunes, the row it
// becomes, and the level scale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/HitLog.h"
#include "log/HitRecorder.h"
#include "support_fixture/Fixture.h"

namespace {

using hitlog::Hit;
using hitlog::HitTracker;
using hitlog::Kind;

// One number sets both clocks: t is the monotonic time and, cut to a whole number, the second of
// the local time. It has to stay below 60 to be a valid second.
hitlog::Stamp At(double t) {
    hitlog::Stamp s;
    s.monotonic = t;
    s.local = {2026, 12, 21, 10, 6, static_cast<int>(t)};
    return s;
}

// One event of a table: 'B' busy, 'Q' quiet reading, 'L' level, 'R' retune,
// 'C' close; on frequency f (100 Hz units).
struct Event {
    char what;
    double t;
    float f = 1455000;
    // A level can be given only after a frequency, as these are filled in order: {'L', 1, 1455000,
    // 20} is level 20.
    int level = 0;
};

// The hits as "start-end@frequency:peak".
std::vector<std::string> Track(const std::vector<Event>& events) {
    HitTracker tracker;
    std::vector<std::string> out;
    // Most events end no hit and give an empty optional, which is passed over. A hit that had no
    // level reading gets "-" as its peak.
    auto note = [&](const std::optional<Hit>& hit) {
        if (!hit) return;
        out.push_back(std::to_string(hit->start.local.second) + "-" + std::to_string(hit->end.local.second) +
                      "@" + std::to_string(static_cast<long>(hit->tuning.frequency)) + ":" +
                      (hit->peakLevel ? std::to_string(*hit->peakLevel) : "-"));
    };
    for (const auto& e : events) {
        // Built for each event but used for 'B' and 'Q' alone, which differ just in the busy flag.
        hitlog::Reading r{At(e.t), e.what == 'B', {e.f, "FM-N"}, "N", "G", Kind::Scan};
        switch (e.what) {
            case 'B':
            case 'Q':
                note(tracker.Read(r));
                break;
            case 'L':
                tracker.Level(e.level);
                break;
            case 'R':
                note(tracker.Retune(At(e.t), {e.f, "FM-N"}));
                break;
            case 'C':
                note(tracker.Close(At(e.t)));
                break;
        }
    }
    // A hit still open after the last event is not in the result; a case that wants it must end it
    // with 'Q', 'R' or 'C'.
    return out;
}

struct TrackerCase {
    const char* what;
    std::vector<Event> events;
    std::vector<std::string> hits;
};

void PrintTo(const TrackerCase& c, std::ostream* os) { *os << c.what; }

class Tracker : public ::testing::TestWithParam<TrackerCase> {};

TEST_P(Tracker, EndsHitsWhereTheyEnd) {
    EXPECT_EQ(Track(GetParam().events), GetParam().hits) << GetParam().what;
}

// A hit ends at the time of the event that ends it, not at its last busy reading: busy at 1, 2, 3
// and quiet at 4 gives "1-4". In the peak case 60 comes before the hit and 63 after it, so the
// larger of 20 and 35 counts. A hit ended by a new tuning keeps the old frequency, and a busy
// reading on the new one both returns the old hit and opens the next.
INSTANTIATE_TEST_SUITE_P(
    Table, Tracker,
    ::testing::Values(
        TrackerCase{"quiet readings make nothing", {{'Q', 1}, {'Q', 2}, {'C', 3}}, {}},
        TrackerCase{"busy to the first quiet reading",
                    {{'B', 1}, {'B', 2}, {'B', 3}, {'Q', 4}, {'Q', 5}},
                    {"1-4@1455000:-"}},
        TrackerCase{"peak is the highest level of the hit only",
                    {{'L', 0, 1455000, 60},
                     {'B', 1},
                     {'L', 1, 1455000, 20},
                     {'B', 2},
                     {'L', 2, 1455000, 35},
                     {'Q', 3},
                     {'L', 3, 1455000, 63}},
                    {"1-3@1455000:35"}},
        TrackerCase{"a retune ends it",
                    {{'B', 1}, {'R', 2, 1455125}, {'B', 3, 1455125}, {'C', 4}},
                    {"1-2@1455000:-", "3-4@1455125:-"}},
        TrackerCase{
            "sending the same tuning again does not", {{'B', 1}, {'R', 2}, {'Q', 3}}, {"1-3@1455000:-"}},
        TrackerCase{"a busy reading on another tuning starts anew",
                    {{'B', 1}, {'B', 2, 1456000}, {'Q', 5, 1456000}},
                    {"1-2@1455000:-", "2-5@1456000:-"}},
        TrackerCase{"closing twice writes once", {{'B', 1}, {'C', 2}, {'C', 3}}, {"1-2@1455000:-"}}),
    testing_support::PrintedName());

TEST(HitRow, FieldsAsTheLogWantsThem) {
    Hit hit;
    hit.start = At(5);
    // The length must follow the monotonic clock: 22.46 - 10.0 = 12.46, written 12.5, though the
    // local seconds 5 and 17 lie 12 apart and the two offsets differ.
    hit.start.monotonic = 10.0;
    hit.end = At(17);
    hit.end.monotonic = 22.46;
    // The sign covers hours and minutes together: -210 minutes is -03:30.
    hit.end.local.utcOffsetMinutes = -(3 * 60 + 30);
    hit.tuning = {1455125, "FM-N"};
    hit.name = "Say \"hi\", \x81";  // CP437 u-umlaut
    hit.group = "2M";
    hit.peakLevel = 7;
    hit.kind = Kind::Priority;
    EXPECT_EQ(hitlog::FormatRow(hit, "sim"),
              "2026-12-21T10:06:05+00:00,2026-12-21T10:06:17-03:30,12.5,145512500,145.512500,FM-N,"
              "\"Say \"\"hi\"\", \xC3\xBC\",2M,7,priority,sim,\n");
    // A missing peak and an empty name leave empty fields, so the later columns keep their places.
    // A tuning of 5 is 500 Hz and still gets six decimals, 0.000500.
    hit.peakLevel.reset();
    hit.name.clear();
    hit.kind = Kind::Monitor;
    hit.tuning = {5, "AM-N"};
    EXPECT_EQ(
        hitlog::FormatRow(hit, "serial"),
        "2026-12-21T10:06:05+00:00,2026-12-21T10:06:17-03:30,12.5,500,0.000500,AM-N,,2M,,monitor,serial,\n");
    // The recording, last; a log of eleven columns gets its eleven.
    hit.audio = "rec/2026-12-21/100605_0.000500.mp3";
    EXPECT_TRUE(
        hitlog::FormatRow(hit, "serial").ends_with(",monitor,serial,rec/2026-12-21/100605_0.000500.mp3\n"));
    // With false the audio column goes together with its comma, even though this hit has a
    // recording.
    EXPECT_TRUE(hitlog::FormatRow(hit, "serial", false).ends_with(",monitor,serial\n"));
}

// Blanks go from both ends, and a name of nothing but blanks becomes empty. The blank inside "CAR
// 7" stays.
TEST(HitRow, ShownNameLosesItsSkipMarkAndBlanks) {
    EXPECT_EQ(hitlog::ShownName("*CAR 7      "), "CAR 7");
    EXPECT_EQ(hitlog::ShownName(" Tower"), "Tower");
    EXPECT_EQ(hitlog::ShownName(std::string(20, ' ')), "");
    EXPECT_EQ(hitlog::ShownGroup("  2M  "), "2M");
}

}  // namespace
