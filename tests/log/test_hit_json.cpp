// Hit events as JSON, and what the collector makes of such a message: the
// same row the station's own log has, with the station; every field checked.
#include <gtest/gtest.h>

#include "log/CollectedHit.h"
#include "log/HitJson.h"
#include "support_fixture/Fixture.h"

namespace {

// The monotonic times lie 4.25 s apart and the clock times 4 s, so the 4.2 expected in the message
// comes from the monotonic pair. The offset counts minutes: -300 is written as -05:00.
hitlog::HitEvent ClosedHit() {
    hitlog::HitEvent e;
    e.phase = hitlog::HitPhase::Close;
    e.receiver = "sim";
    auto& h = e.hit;
    h.start = {{2026, 12, 21, 10, 6, 5, -300}, 100.0};
    h.end = {{2026, 12, 21, 10, 6, 9, -300}, 104.25};
    h.tuning = {1455000, "FM-N"};
    h.name = "CAR \"7\", \x81";  // a quote, a comma and CP437 u-umlaut
    h.group = "POLICE";
    h.peakLevel = 40;
    h.kind = hitlog::Kind::Scan;
    return e;
}

TEST(HitJson, ACloseCarriesTheRowsFieldsEscaped) {
    // The tuning is in units of 100 Hz: 1455000 becomes 145500000 Hz and 145.500000 MHz. The CP437
    // byte 0x81 turns into the UTF-8 bytes C3 BC, and a hit without a recording has null for its
    // audio.
    EXPECT_EQ(
        hitlog::EventJson(ClosedHit(), "roof"),
        "{\"event\":\"close\",\"station\":\"roof\",\"start\":\"2026-12-21T10:06:05-05:00\","
        "\"end\":\"2026-12-21T10:06:09-05:00\",\"seconds\":4.2,\"frequency_hz\":145500000,"
        "\"frequency_mhz\":145.500000,\"mode\":\"FM-N\",\"name\":\"CAR \\\"7\\\", \xC3\xBC\","
        "\"group\":\"POLICE\",\"peak_level\":40,\"kind\":\"scan\",\"receiver\":\"sim\",\"audio\":null}");
}

TEST(HitJson, AnOpenHasNoLengthNorLevelYet) {
    // The copy still holds ClosedHit's end of 10:06:09. An open event must write its start there
    // instead, with a length of 0.0.
    auto e = ClosedHit();
    e.phase = hitlog::HitPhase::Open;
    e.hit.peakLevel.reset();
    const std::string json = hitlog::EventJson(e, "roof");
    EXPECT_NE(json.find("\"event\":\"open\""), std::string::npos);
    EXPECT_NE(json.find("\"end\":\"2026-12-21T10:06:05-05:00\",\"seconds\":0.0"), std::string::npos) << json;
    EXPECT_NE(json.find("\"peak_level\":null"), std::string::npos);
    EXPECT_EQ(hitlog::JsonString("a\x01\n\\"), "\"a\\u0001\\u000a\\\\\"");
}

// A station's close, collected, is its own row with the station after it.
TEST(CollectHit, MakesTheStationsOwnRow) {
    const auto e = ClosedHit();
    std::string error;
    const auto c = hitlog::CollectHit(hitlog::EventJson(e, "roof"), "roof", error);
    ASSERT_TRUE(c) << error;
    ASSERT_TRUE(c->isClose);
    // The row ends in a newline, so the station goes in before the last character. With no
    // recording the collected row ends in "sim,,roof".
    std::string row = hitlog::FormatRow(e.hit, "sim");
    row.insert(row.size() - 1, ",roof");
    EXPECT_EQ(c->row, row);
    std::string header(hitlog::kHeader);
    header.insert(header.size() - 1, ",station");
    EXPECT_EQ(hitlog::CollectedHeader(), header);

    // An opening is accepted without an error too; isClose is what tells it from a finished hit.
    auto open = e;
    open.phase = hitlog::HitPhase::Open;
    const auto o = hitlog::CollectHit(hitlog::EventJson(open, "roof"), "roof", error);
    ASSERT_TRUE(o) << error;
    EXPECT_FALSE(o->isClose);
}

struct Refusal {
    const char* what;
    std::string from, to;  // replaced in a good message
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.what; }

class CollectRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(CollectRefuses, WhatNoStationWouldSend) {
    std::string json = hitlog::EventJson(ClosedHit(), "roof");
    // The first match alone is replaced. "145500000" is found in frequency_hz, since frequency_mhz
    // has a point in it, and the start's time differs from the end's in its seconds.
    const auto at = json.find(GetParam().from);
    // If the message's format changes, the case stops here and names the text it missed; replace
    // at npos would throw instead.
    ASSERT_NE(at, std::string::npos) << GetParam().from;
    json.replace(at, GetParam().from.size(), GetParam().to);
    std::string error;
    EXPECT_FALSE(hitlog::CollectHit(json, "roof", error)) << json;
    EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CollectRefuses,
    ::testing::Values(Refusal{"another station", "\"station\":\"roof\"", "\"station\":\"shack\""},
                      Refusal{"no event", "\"event\":\"close\"", "\"event\":\"shut\""},
                      Refusal{"huge frequency", "145500000", "9223372036854775807"},
                      Refusal{"negative frequency", "145500000", "-1"},
                      Refusal{"fractional frequency", "145500000", "145500000.5"},
                      Refusal{"seconds beyond a year", "\"seconds\":4.2", "\"seconds\":1e308"},
                      Refusal{"level beyond 63", "\"peak_level\":40", "\"peak_level\":64"},
                      Refusal{"a control byte in a name", "POLICE", "POL\\u001b[2JICE"},
                      Refusal{"a start that is no time", "2026-12-21T10:06:05", "yesterday"},
                      Refusal{"a kind of its own", "\"kind\":\"scan\"", "\"kind\":\"sweep\""},
                      Refusal{"a number for a name", "\"group\":\"POLICE\"", "\"group\":7"},
                      Refusal{"not an object", "{\"event\"", "[\"event\""},
                      Refusal{"cut short", ",\"audio\":null}", ",\"audio\":nu"}),
    testing_support::PrintedName());

}  // namespace
