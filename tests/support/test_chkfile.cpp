/*
 * Checks one existence test against a folder of plain, hidden, linked and nested entries: -1 means
 * a name or pattern finds a visible plain file, 0 that it does not.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/Chkfile.h"
#include "support_fixture/Fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(Chkfile, Cases) {
    testing_support::TempDir dir;
    dir.Write("mok.sav", "x");
    dir.Write(".hidden", "x");
    dir.Write("mok.set", "x");
    // This name is relative, so it lands beside dir's files while their folder is the current
    // directory.
    fs::create_directory("sub");
    dir.Write("sub/data.mem", "x");
    fs::create_directory("folder.sav");
    fs::create_symlink("mok.sav", "link.sav");
    fs::create_symlink("nothing", "dangling.lnk");

    // Seven question marks fit mok.sav, eight fit link.sav, and no entry has five characters.
    struct Case {
        const char* name;
        int result;
    } cases[] = {
        {"mok.sav", -1},   {"./mok.sav", -1},   {"mok.SAV", 0},   {"absent", 0},        {"", 0},
        {".hidden", 0},    {"folder.sav", 0},   {"sub", 0},       {"sub/data.mem", -1}, {"sub/", 0},
        {"link.sav", -1},  {"dangling.lnk", 0}, {"*.sav", -1},    {"mok.s?t", -1},      {"*.mem", 0},
        {"sub/*.mem", -1}, {"folder.*", 0},     {"*hidden", 0},   {"nodir/*", 0},       {"m*k.s*", -1},
        {"*", -1},         {"???????", -1},     {"????????", -1}, {"?????", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CHKFILE(c.name), c.result) << c.name;

    fs::remove("mok.sav");
    EXPECT_EQ(CHKFILE("mok.sav"), 0);
    EXPECT_EQ(CHKFILE(dir.Path() / "mok.set"), -1);
}

}  // namespace
