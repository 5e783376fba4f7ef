// The level readings of the serial line's sources on the 0-63 scale the hit
// log records: "minix" bytes as they come, "joy" readings / 4; the rig links
// read in that scale already.
#include <gtest/gtest.h>

#include "platform/net/NetLink.h"
#include "receiver/SerialLink.h"
#include "support_fixture/Fixture.h"

namespace {

class SerialLinkLevel : public testing_support::HeadlessTest {};

TEST_F(SerialLinkLevel, ReadingsOnZeroToSixtyThree) {
    struct {
        const char* source;
        float reading;
        int level;
    } cases[] = {
        {"minix", 0, 0},    {"minix", 40, 40}, {"minix", 63, 63},
        {"minix", 133, 63},  // bit 7 set: over the scale
        {"joy", 0, 0},      {"joy", 160, 40},  {"joy", 255, 63},
    };
    receiver::SerialLink link(ctx);
    for (const auto& c : cases) {
        st.signalInput = c.source;
        EXPECT_EQ(link.LevelOnScale(c.reading), c.level) << c.source << " " << c.reading;
    }
    st.signalInput = "none";
    EXPECT_FALSE(link.HasLevelSource());

    net::NetLink rig({}, {});
    EXPECT_EQ(rig.LevelOnScale(23), 23);
    EXPECT_EQ(rig.LevelOnScale(-1), 0);
    EXPECT_EQ(rig.LevelOnScale(70), 63);
}

}  // namespace
