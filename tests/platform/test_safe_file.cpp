#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/SafeFile.h"
#include "support_fixture/Fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::ReadWholeFile;
using platform::ReplaceFile;

TEST(SafeFile, ReplacesKeepingModeAndLinksAndLeavesNoTemporary) {
    testing_support::TempDir dir;
    dir.Write("real.txt", "old");
    ASSERT_EQ(chmod("real.txt", 0640), 0);
    fs::create_symlink("real.txt", "link.txt");

    ASSERT_FALSE(ReplaceFile("link.txt", "new", "x.tmp").has_value());
    EXPECT_TRUE(fs::is_symlink("link.txt"));
    EXPECT_EQ(dir.Read("real.txt"), "new");
    struct stat sb {};
    ASSERT_EQ(stat("real.txt", &sb), 0);
    EXPECT_EQ(sb.st_mode & 07777, 0640u);
    EXPECT_FALSE(dir.Exists("x.tmp"));
}

TEST(SafeFile, ALeftoverTemporaryLinkDoesNotEmptyWhatItPointsTo) {
    testing_support::TempDir dir;
    dir.Write("precious.txt", "keep me");
    fs::create_symlink("precious.txt", "x.tmp");

    ASSERT_FALSE(ReplaceFile("target.txt", "data", "x.tmp").has_value());
    EXPECT_EQ(dir.Read("precious.txt"), "keep me");
    EXPECT_EQ(dir.Read("target.txt"), "data");
}

TEST(SafeFile, AFailedRenameIsReportedAndLeavesTheTargetAlone) {
    testing_support::TempDir dir;
    fs::create_directory("target");
    dir.Write("target/inside", "x");

    EXPECT_TRUE(ReplaceFile("target", "data", "x.tmp").has_value());
    EXPECT_EQ(dir.Read("target/inside"), "x");
    EXPECT_FALSE(dir.Exists("x.tmp"));
    EXPECT_TRUE(ReplaceFile("no-such-dir/f", "data", "x.tmp").has_value());
}

TEST(SafeFile, ReadWholeFileGivesAllOrNothing) {
    testing_support::TempDir dir;
    std::string big(200000, 'a');
    big.back() = 'z';
    dir.Write("big", big);
    dir.Write("empty", "");
    fs::create_directory("folder");

    EXPECT_EQ(ReadWholeFile("big"), big);
    EXPECT_EQ(ReadWholeFile("empty"), std::string());
    EXPECT_FALSE(ReadWholeFile("missing").has_value());
    // A read error must not pass for an empty (or shortened) file.
    EXPECT_FALSE(ReadWholeFile("folder").has_value());
}

}  // namespace
