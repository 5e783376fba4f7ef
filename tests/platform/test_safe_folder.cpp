// The recordings' folder under the files' rules: made when missing; a link
// followed only when it and the folder are the user's; a dangling link never
// gets its folder made; a folder without write permission left alone.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/SafeFolder.h"
#include "support_fixture/Fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(WritableFolder, TheLinkAndOwnerRules) {
    testing_support::TempDir dir;
    const fs::path d = dir.Path();
    std::string target;
    // The result tests false when the folder can be used and holds the reason when it cannot;
    // target receives the folder to write to.
    EXPECT_FALSE(platform::WritableFolder((d / "new").string(), true, target));
    EXPECT_EQ(target, (d / "new").string());
    EXPECT_TRUE(fs::is_directory(d / "new"));

    fs::create_directory_symlink(d / "new", d / "mine");
    EXPECT_FALSE(platform::WritableFolder((d / "mine").string(), true, target));
    // target names the folder behind the link, d/new, not the link d/mine that was asked for.
    EXPECT_EQ(target, (d / "new").string());

    fs::create_directory_symlink(d / "nowhere", d / "dangling");
    EXPECT_EQ(platform::WritableFolder((d / "dangling").string(), true, target), "link to a missing folder");
    EXPECT_FALSE(fs::exists(d / "nowhere"));

    dir.Write("file", "x");
    EXPECT_EQ(platform::WritableFolder((d / "file").string(), true, target), "not a folder");

    fs::create_directory(d / "shut");
    chmod((d / "shut").c_str(), 0555);
    // Expected for root as well, whom mode 0555 does not normally stop from writing, so a mere
    // attempt to write would not do as the check.
    EXPECT_EQ(platform::WritableFolder((d / "shut").string(), true, target), "folder is not writable");
    chmod((d / "shut").c_str(), 0755);

    // The skip leaves the function here, so the checks that need no root have to come before it.
    if (geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to make";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    fs::create_directory_symlink(d / "new", d / "theirs");
    // lchown changes the link itself; chown would follow it and give d/new away instead. The group
    // of -1 leaves the group as it is.
    ASSERT_EQ(lchown((d / "theirs").c_str(), nobody->pw_uid, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(platform::WritableFolder((d / "theirs").string(), true, target), "link of another user");
    fs::create_directory(d / "their-folder");
    ASSERT_EQ(chown((d / "their-folder").c_str(), nobody->pw_uid, static_cast<gid_t>(-1)), 0);
    // This link is the running user's own, so only the owner of the folder behind it can cause the
    // refusal.
    fs::create_directory_symlink(d / "their-folder", d / "to-theirs");
    EXPECT_EQ(platform::WritableFolder((d / "to-theirs").string(), true, target),
              "link to a folder of another user");
}

}  // namespace
