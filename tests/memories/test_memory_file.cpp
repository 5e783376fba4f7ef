/*
 * Checks the memory file from its text form up to the stores that rewrite it and the cached reads
 * that follow. ParseMemoryFile and FormatMemoryFile are tested on strings, while the other cases
 * set st, call StoreMemory or RewriteMemoryFile, and compare the bytes on disk, the message and
 * the list from ReadMemoryFile. Stores must either change exactly the records they should or leave
 * the file as it was and say why. The cache tests manipulate size, time and identity of the file,
 * because a list may be reused only while the file is known to be unchanged. Relative paths are
 * used throughout, so the temporary folder has to be the current one.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "memories/MemoryFile.h"
#include "support_fixture/Fixture.h"

namespace memories {
namespace {

namespace fs = std::filesystem;

std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

class MemoryFileTest : public testing_support::HeadlessTest {
protected:
    bool MessageBeeped() {
        for (const auto& t : hl().Tones()) {
            // 2300 Hz is the tone that goes with a message. Other tones may be in the list too, so
            // one match is enough.
            if (t.hz == 2300) return true;
        }
        return false;
    }
    // Make the file look old, so its stamp is trusted by the cache.
    void Age(const std::string& name) {
        // An hour is far longer than any clock tick, so a later write could not share this time by
        // accident.
        fs::last_write_time(dir.Path() / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
};

TEST(MemoryRecords, ParseAndFormat) {
    // Blanks around a field are dropped, and only quotes preserve them: " 21-12-1994 10:06:00"
    // keeps its first blank while the bare NAME loses it. A line may end in LF alone, and an empty
    // line makes no record.
    auto records = ParseMemoryFile(
        "1455000,\"\",\"FM-N\",\"*SKIP\"\r\n"
        "\r\n"
        "  1460000 , \"SCANNED\" ,FM-W, \" 21-12-1994 10:06:00\"\n"
        "1470000,G,AM-N, NAME\r\n"
        "9000000,\"END\"");
    const std::vector<MemoryRecord> expected = {
        {1455000, "", "FM-N", "*SKIP"},
        {1460000, "SCANNED", "FM-W", " 21-12-1994 10:06:00"},
        {1470000, "G", "AM-N", "NAME"},  // unquoted: the blank mark is lost
        {9000000, "END", "", ""},        // cut short by the end: kept
    };
    EXPECT_EQ(records, expected);
    EXPECT_EQ(FormatMemoryFile({expected[0]}), "1455000,\"\",\"FM-N\",\"*SKIP\"\r\n");
    // The short END record comes back equal because it is written out with all four fields, the
    // missing ones as empty text.
    EXPECT_EQ(ParseMemoryFile(FormatMemoryFile(expected)), expected);
    EXPECT_TRUE(ParseMemoryFile("").empty());
    // Nothing behind the 0x1A end mark is read. The literal is split after it because a hex escape
    // takes every hex digit that follows, so 1455000 would become part of the escape.
    EXPECT_TRUE(ParseMemoryFile("\r\n  \r\n\x1A"
                                "1455000")
                    .empty());
}

// The match is exact: lower case or a trailing blank makes an ordinary group name.
TEST(MemoryRecords, EndMarkers) {
    EXPECT_TRUE(IsEndMarker("END"));
    EXPECT_TRUE(IsEndMarker("FINE"));
    EXPECT_FALSE(IsEndMarker("end"));
    EXPECT_FALSE(IsEndMarker("END "));
}

struct StoreCase {
    const char* what;
    // An empty vector is different from nothing: it stands for a file that exists with no bytes in
    // it.
    std::optional<std::vector<std::string>> before;  // nothing: no file
    float frequency;
    core::StoreKind storeWhat;
    const char* group;
    const char* name;
    std::vector<std::string> after;
};

// Each case gives a file, one store and the file expected after it. A frequency already present is
// updated in every record that has it, always taking the current mode: Name changes the name,
// Group the group, Find both. A new frequency goes in before the first higher record, or at the
// end. In the unsorted case 1450000 therefore lands before 1500000, and the 1400000 further down
// stays where it is.
const StoreCase kStoreCases[] = {
    {"below every record",
     std::vector<std::string>{R"(1450000,"","FM-N"," A")", R"(1460000,"","FM-N"," B")"},
     1440000,
     core::StoreKind::Name,
     "",
     " NEW",
     {R"(1440000,"","FM-N"," NEW")", R"(1450000,"","FM-N"," A")", R"(1460000,"","FM-N"," B")"}},
    {"above every record, behind END",
     std::vector<std::string>{R"(1450000,"","FM-N"," A")", R"(1455000,"END","FM-N","")"},
     1458000,
     core::StoreKind::Group,
     "G",
     "",
     {R"(1450000,"","FM-N"," A")", R"(1455000,"END","FM-N","")", R"(1458000,"G","FM-N","")"}},
    {"name in place keeps the group, takes the mode",
     std::vector<std::string>{R"(1450000,"","FM-N"," A")", R"(1455000,"G","AM-N"," OLD")",
                              R"(1460000,"","FM-N"," B")"},
     1455000,
     core::StoreKind::Name,
     "IGNORED",
     " NEW",
     {R"(1450000,"","FM-N"," A")", R"(1455000,"G","FM-N"," NEW")", R"(1460000,"","FM-N"," B")"}},
    {"group in place keeps the name",
     std::vector<std::string>{R"(1455000,"G","AM-N"," OLD")"},
     1455000,
     core::StoreKind::Group,
     "NEWG",
     "IGNORED",
     {R"(1455000,"NEWG","FM-N"," OLD")"}},
    {"two records, name: each keeps its group",
     std::vector<std::string>{R"(1455000,"G1","AM-N"," A")", R"(1455000,"G2","USB"," B")"},
     1455000,
     core::StoreKind::Name,
     "",
     " N",
     {R"(1455000,"G1","FM-N"," N")", R"(1455000,"G2","FM-N"," N")"}},
    {"two records, group: each keeps its name",
     std::vector<std::string>{R"(1455000,"G1","AM-N"," A")", R"(1455000,"G2","USB"," B")"},
     1455000,
     core::StoreKind::Group,
     "X",
     "",
     {R"(1455000,"X","FM-N"," A")", R"(1455000,"X","FM-N"," B")"}},
    {"two records, automatic: both the same",
     std::vector<std::string>{R"(1455000,"G1","AM-N"," A")", R"(1455000,"G2","USB"," B")"},
     1455000,
     core::StoreKind::Find,
     "SCANNED",
     " 21-12-1994 10:06:00",
     {R"(1455000,"SCANNED","FM-N"," 21-12-1994 10:06:00")",
      R"(1455000,"SCANNED","FM-N"," 21-12-1994 10:06:00")"}},
    {"unsorted file loses nothing",
     std::vector<std::string>{R"(1500000,"","FM-N","")", R"(1400000,"","FM-N","")"},
     1450000,
     core::StoreKind::Name,
     "",
     " X",
     {R"(1450000,"","FM-N"," X")", R"(1500000,"","FM-N","")", R"(1400000,"","FM-N","")"}},
    {"missing file is created",
     std::nullopt,
     1455000,
     core::StoreKind::Group,
     "G",
     "",
     {R"(1455000,"G","FM-N","")"}},
    {"empty file",
     std::vector<std::string>{},
     1455000,
     core::StoreKind::Name,
     "",
     "*SKIP",
     {R"(1455000,"","FM-N","*SKIP")"}},
    {"quotes never reach the file",
     std::vector<std::string>{},
     1455000,
     core::StoreKind::Find,
     "A\"B",
     " say \"hi\"",
     {R"(1455000,"AB","FM-N"," say hi")"}},
    {"a fraction of 8 digits is found again",
     std::vector<std::string>{R"(1455000.1,"","FM-N"," OLD")"},
     1455000.1f,
     core::StoreKind::Name,
     "",
     " NEW",
     {R"(1455000.1,"","FM-N"," NEW")"}},
};

TEST_F(MemoryFileTest, StoreCases) {
    for (const auto& c : kStoreCases) {
        SCOPED_TRACE(c.what);
        // The case before left its file behind, and the missing file case needs there to be none.
        fs::remove("mok.mem");
        if (c.before) dir.Write("mok.mem", Lines(*c.before));
        // The fraction case works on floats: near 1455000 they are 0.125 apart, so both 1455000.1f
        // and the text 1455000.1 become 1455000.125 and compare equal. Written with only 7 digits
        // the frequency would lose its fraction and no longer be found.
        st.frequency = c.frequency;
        st.mode = "FM-N";
        st.currentGroup = c.group;
        st.currentName = c.name;
        StoreMemory(ctx, c.storeWhat);
        EXPECT_EQ(dir.Read("mok.mem"), Lines(c.after));
        // A store uses up the group and the name, even the one it ignored for its kind, so they
        // cannot leak into the next store.
        EXPECT_EQ(st.currentGroup, "");
        EXPECT_EQ(st.currentName, "");
        // The prefix check also catches temporary files with something added to the name.
        EXPECT_FALSE(dir.ExistsStartingWith("dummy.$$$"));
    }
}

TEST_F(MemoryFileTest, BlankMarkSurvivesTheRoundTrip) {
    st.currentName = " MARKLESS";
    StoreMemory(ctx, core::StoreKind::Name);
    ASSERT_EQ(ReadMemoryFile(ctx).size(), 1u);
    // The leading blank survives because names are written in quotes. Unquoted it would be trimmed
    // on reading.
    EXPECT_EQ(ReadMemoryFile(ctx)[0].name, " MARKLESS");
}

TEST_F(MemoryFileTest, StoreThenNameElsewhereHasNoStaleGroup) {
    st.currentGroup = "G";
    StoreMemory(ctx, core::StoreKind::Group);
    // The first store went to 1455000. At a new frequency a name store writes the current group as
    // well, so a "G" left over from before would turn up in this record.
    st.frequency = 1456000;
    st.currentName = " N";
    StoreMemory(ctx, core::StoreKind::Name);
    EXPECT_EQ(ReadMemoryFile(ctx).back(), (MemoryRecord{1456000, "", "FM-N", " N"}));
}

TEST_F(MemoryFileTest, FailedRewriteKeepsTheFileAndSaysSo) {
    const std::string old = Lines({R"(1450000,"","FM-N"," A")"});
    dir.Write("mok.mem", old);
    fs::create_directory("mok.mem.lock");  // the lock cannot be taken
    // The file inside makes the directory non-empty, so it cannot simply be removed as an empty
    // one to make way for the lock.
    dir.Write("mok.mem.lock/x", "");
    st.currentName = " NEW";
    StoreMemory(ctx, core::StoreKind::Name);
    EXPECT_EQ(dir.Read("mok.mem"), old);
    EXPECT_EQ(LastMessage(), "MEMORY FILE NOT SAVED");
    EXPECT_TRUE(MessageBeeped());
    // The name is used up on failure too, so the next store does not pick up a rejected one.
    EXPECT_EQ(st.currentName, "");
    EXPECT_EQ(ReadMemoryFile(ctx).size(), 1u);
}

TEST_F(MemoryFileTest, FolderThatDoesNotExist) {
    st.memoryFileName = "nowhere/mok.mem";
    EXPECT_TRUE(ReadMemoryFile(ctx).empty());
    // The first callback receives a record and decides what goes out for it; the second adds
    // records of its own. A missing file would be created, but a missing folder is not, so the
    // rewrite returns false.
    EXPECT_FALSE(RewriteMemoryFile(
        ctx, [](const MemoryRecord& r, std::vector<MemoryRecord>& out) { out.push_back(r); },
        [](std::vector<MemoryRecord>& out) {
            out.push_back({1, "", "", ""});
        }));
    EXPECT_EQ(LastMessage(), "MEMORY FILE NOT SAVED");
}

// A hand edit that put text where a frequency belongs (a note line, a
// record short of a field) shifts every field after it: rewriting such a
// file would turn names into frequencies and lose them.
TEST_F(MemoryFileTest, DamagedFileIsNotRewritten) {
    // Fields are taken four at a time, whatever line they stand on. With "my memories" in front,
    // 1450000 becomes a group, FM-N a name, and " A" lands where the next frequency belongs. In
    // the second file the 1460000 of the next line would become the name of the first record.
    for (const std::string& damaged :
         {Lines({"my memories", R"(1450000,"","FM-N"," A")"}),
          Lines({R"(1450000,"FM-N"," A")", R"(1460000,"","FM-N"," B")"}),
          Lines({R"(145.0MHz,"","FM-N"," A")"}),
          // A quote inside a field: the reader drops what follows it.
          Lines({R"(1450000,"","FM-N"," News "and" Sport")"}), Lines({R"(1450000,"AI"R","FM-N"," A")"}),
          // A DOS editor's end mark with records behind it.
          Lines({R"(1450000,"","FM-N"," A")"}) + "\x1A" + Lines({R"(1460000,"","FM-N"," B")"})}) {
        SCOPED_TRACE(damaged);
        dir.Write("mok.mem", damaged);
        // Messages stay from one file to the next, so an old DAMAGED would hide a store that said
        // nothing.
        ClearMessages();
        st.currentName = " NEW";
        StoreMemory(ctx, core::StoreKind::Name);
        EXPECT_EQ(dir.Read("mok.mem"), damaged);
        EXPECT_EQ(LastMessage(), "MEMORY FILE DAMAGED");
        EXPECT_EQ(st.currentName, "");
        EXPECT_FALSE(ReadMemoryFile(ctx).empty());  // still read for the lookup
    }
    // An end mark with nothing but line ends behind it is no damage.
    dir.Write("mok.mem", Lines({R"(1450000,"","FM-N"," A")"}) + "\x1A\r\n\x1A");
    ClearMessages();
    st.currentName = " NEW";
    StoreMemory(ctx, core::StoreKind::Name);
    EXPECT_EQ(LastMessage(), "");
    // The record in front of the end mark plus the new one. The store must not end up behind the
    // mark, where it would not be read.
    EXPECT_EQ(ReadMemoryFile(ctx).size(), 2u);
    // Empty fields and blanks around numbers are no damage.
    dir.Write("mok.mem", Lines({R"( 1450000 ,"","FM-N"," A")", R"(,"","FM-N"," Z")"}));
    ClearMessages();
    st.currentName = " NEW";
    StoreMemory(ctx, core::StoreKind::Name);
    EXPECT_EQ(LastMessage(), "");
    // The record with an empty frequency field still counts, so two old ones and the new one make
    // three.
    EXPECT_EQ(ReadMemoryFile(ctx).size(), 3u);
}

TEST_F(MemoryFileTest, UnreadableFileIsNotOverwritten) {
    // A directory under the file's name exists but cannot be read as a file. Taking that for a
    // missing file would let the store write a new one over it, so it has a message of its own.
    fs::create_directory("mok.mem");
    st.currentName = " NEW";
    StoreMemory(ctx, core::StoreKind::Name);
    EXPECT_TRUE(fs::is_directory("mok.mem"));
    EXPECT_EQ(LastMessage(), "MEMORY FILE NOT READ");
    EXPECT_TRUE(ReadMemoryFile(ctx).empty());
}

// A memory file that is a link, or not writable: written through a link
// only to a regular file of the user's own, never created at a link's end.
TEST_F(MemoryFileTest, LinksAndReadOnlyFiles) {
    // Only root may give files to another user, so the last two cases are skipped for everybody
    // else. The read-only cases run for root as well, whom permission bits do not stop: the
    // refusal cannot rest on a failed open.
    const bool root = geteuid() == 0;
    const std::string old = Lines({R"(1450000,"","FM-N"," A")"});
    const struct {
        const char* what;
        std::function<void(const testing_support::TempDir&)> make;
        bool saved;
        bool needsRoot;
    } cases[] = {
        {"a link to my file",
         [&](auto& d) {
             d.Write("real.mem", old);
             fs::create_symlink("real.mem", "mok.mem");
         },
         true, false},
        {"a dangling link", [](auto&) { fs::create_symlink("real.mem", "mok.mem"); }, false, false},
        {"a read-only file",
         [&](auto& d) {
             d.Write("mok.mem", old);
             // Replacing a file by a rename needs write permission on the folder, not on the file,
             // so a read-only file has to be refused deliberately.
             fs::permissions("mok.mem",
                             fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         false, false},
        {"a link to a read-only file of mine",
         [&](auto& d) {
             d.Write("real.mem", old);
             fs::permissions("real.mem", fs::perms::owner_read);
             fs::create_symlink("real.mem", "mok.mem");
         },
         false, false},
        {"a link to a file of another user",
         [&](auto& d) {
             d.Write("real.mem", old);
             // A failed ASSERT returns from this lambda only, not from the test, and needs a
             // function that returns void.
             ASSERT_EQ(chown("real.mem", 65534, 65534), 0);
             fs::create_symlink("real.mem", "mok.mem");
         },
         false, true},
        {"a link another user planted",
         [&](auto& d) {
             d.Write("real.mem", old);
             fs::create_symlink("real.mem", "mok.mem");
             // lchown changes the owner of the link itself, whereas chown would follow it to
             // real.mem. The target thus stays the user's own, and only the link is foreign.
             ASSERT_EQ(lchown("mok.mem", 65534, 65534), 0);
         },
         false, true},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && !root) continue;
        SCOPED_TRACE(c.what);
        // Each case gets a fresh folder, which has to be the current one while d lives: make and
        // the store both use bare names.
        testing_support::TempDir d;
        c.make(d);
        const bool hadReal = d.Exists("real.mem");
        // For the dangling link this value is not compared later; the check there is that real.mem
        // has not appeared.
        const std::string before = hadReal ? d.Read("real.mem") : d.Read("mok.mem");
        ClearMessages();
        st.currentName = " NEW";
        StoreMemory(ctx, core::StoreKind::Name);
        EXPECT_EQ(LastMessage(), c.saved ? "" : "MEMORY FILE NOT SAVED");
        if (c.saved) {
            EXPECT_TRUE(fs::is_symlink("mok.mem"));
            // The old record and the new one. They must be in the target, with mok.mem still a
            // link to it.
            EXPECT_EQ(ParseMemoryFile(d.Read("real.mem")).size(), 2u);
        } else if (hadReal) {
            EXPECT_EQ(d.Read("real.mem"), before);
        } else if (fs::is_symlink("mok.mem")) {
            EXPECT_FALSE(d.Exists("real.mem"));  // the link's end is never created
        } else {
            EXPECT_EQ(d.Read("mok.mem"), before);
        }
        EXPECT_FALSE(d.ExistsStartingWith("dummy.$$$"));
    }
}

TEST_F(MemoryFileTest, TempFileLivesBesideTheMemoryFile) {
    fs::create_directory("sub");
    st.memoryFileName = "sub/mok.mem";
    fs::create_directory("dummy.$$$");  // in the current folder: in the way only if used
    StoreMemory(ctx, core::StoreKind::Name);
    // The store goes through although dummy.$$$ is blocked here, so its temporary file was made in
    // sub. That also keeps a rename within one folder.
    EXPECT_EQ(ReadMemoryFile(ctx).size(), 1u);
    EXPECT_FALSE(dir.Exists("sub/dummy.$$$"));
}

TEST_F(MemoryFileTest, CacheSeesEveryChange) {
    dir.Write("mok.mem", Lines({R"(1450000,"","FM-N"," A")"}));
    EXPECT_EQ(ReadMemoryFile(ctx)[0].name, " A");
    // Same size, written at once: the timestamp may not have moved.
    dir.Write("mok.mem", Lines({R"(1450000,"","FM-N"," B")"}));
    // Both versions have the same length, so a cache that went by the size would still answer "
    // A".
    EXPECT_EQ(ReadMemoryFile(ctx)[0].name, " B");

    // An old file is trusted: the second call gives the same list.
    Age("mok.mem");
    const MemoryList first = ReadMemoryFile(ctx);
    EXPECT_TRUE(ReadMemoryFile(ctx).SameList(first));

    // A new file renamed in with the same size and time is another file.
    const auto oldTime = fs::last_write_time("mok.mem");
    dir.Write("other", Lines({R"(1450000,"","FM-N"," C")"}));
    // A rename keeps the time of the file it moves, so setting it beforehand leaves mok.mem with
    // the size and time the cache knows. Only the identity of the file tells them apart.
    fs::last_write_time("other", oldTime);
    fs::rename("other", "mok.mem");
    EXPECT_EQ(ReadMemoryFile(ctx)[0].name, " C");

    fs::remove("mok.mem");
    // Once the file is gone, the cached list must not be handed out in its place.
    EXPECT_TRUE(ReadMemoryFile(ctx).empty());
}

TEST_F(MemoryFileTest, AListHeldAcrossStoresStaysAsItWasRead) {
    dir.Write("mok.mem", Lines({R"(1450000,"","FM-N"," A")"}));
    const auto& held = ReadMemoryFile(ctx);
    // Each frequency is above all earlier ones, so the new record is always the last and back()
    // shows that the read is current.
    for (float f : {1451000.0f, 1452000.0f, 1453000.0f}) {
        st.frequency = f;
        st.currentName = " NEW";
        StoreMemory(ctx, core::StoreKind::Name);
        ASSERT_EQ(ReadMemoryFile(ctx).back().frequency, f);
    }
    // Were the cached list refreshed in place, held would show 4 records by now. Callers may keep
    // a list while stores go on.
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].name, " A");
    EXPECT_EQ(ReadMemoryFile(ctx).size(), 4u);
}

// A write in the same clock tick as the read leaves the same size and time:
// a stamp that young proves nothing, so the next call reads again.
TEST_F(MemoryFileTest, StampFromTheTickOfAWriteIsNotTrusted) {
    struct Case {
        const char* what;
        bool ownStore;  // the cached list is the one a store wrote
    } cases[] = {{"after a read", false}, {"after a store", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("mok.mem", Lines({R"(1450000,"","FM-N"," A")"}));
        fs::file_time_type tick;
        if (c.ownStore) {
            // A steady clock is used because setting the wall clock would distort the measurement.
            const auto start = std::chrono::steady_clock::now();
            st.frequency = 1456000;
            // Nothing reads the file between this store and the outside change, so a cached list
            // can only come from the store itself. 1456000 sorts behind 1450000, which leaves
            // record 0 the one that gets changed.
            StoreMemory(ctx, core::StoreKind::Name);
            tick = fs::last_write_time("mok.mem");
            // After a slow store the stamp may already be old enough to count as proof, and the
            // check below would then test something else.
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(50))
                GTEST_SKIP() << "the store took longer than a clock tick";
        } else {
            tick = fs::file_time_type::clock::now();
            // The time is set before the read, so the list is cached with a stamp that is
            // practically now.
            fs::last_write_time("mok.mem", tick);
            ASSERT_EQ(ReadMemoryFile(ctx)[0].mode, "FM-N");
        }
        // Another program changes the first mode, same size, same tick.
        std::string changed = dir.Read("mok.mem");
        // Four characters replace four, and find stops at the first FM-N, so the size stays the
        // same and only record 0 changes.
        changed.replace(changed.find("FM-N"), 4, "AM-N");
        dir.Write("mok.mem", changed);
        // Writing moved the time on. Putting it back leaves no difference in size or time, only
        // the youth of the stamp as a reason to read again.
        fs::last_write_time("mok.mem", tick);
        EXPECT_EQ(ReadMemoryFile(ctx)[0].mode, "AM-N");
    }
}

TEST_F(MemoryFileTest, OwnRewriteIsSeenAtOnce) {
    dir.Write("mok.mem", Lines({R"(1450000,"","FM-N"," A")"}));
    Age("mok.mem");
    ASSERT_EQ(ReadMemoryFile(ctx).size(), 1u);
    // The aged file had made the cached list of one record trustworthy. The store has to replace
    // or drop that list, or the next read would still return 1.
    StoreMemory(ctx, core::StoreKind::Name);
    EXPECT_EQ(ReadMemoryFile(ctx).size(), 2u);
}

TEST_F(MemoryFileTest, PermissionsAreKept) {
    dir.Write("mok.mem", Lines({R"(1450000,"","FM-N"," A")"}));
    fs::permissions("mok.mem", fs::perms::owner_read | fs::perms::owner_write);
    StoreMemory(ctx, core::StoreKind::Name);
    // If a store replaces the file with a new one, the new one must take over the old permissions,
    // or a private file could become readable to others.
    EXPECT_EQ(fs::status("mok.mem").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(MemoryFileTest, SymbolicLinkStaysALink) {
    fs::create_directory("real");
    dir.Write("real/mem", "");
    fs::create_symlink("real/mem", "mok.mem");
    StoreMemory(ctx, core::StoreKind::Name);
    // Renaming a new file onto mok.mem would replace the link itself and leave real/mem empty, so
    // the store has to work on the link's target.
    EXPECT_TRUE(fs::is_symlink("mok.mem"));
    EXPECT_EQ(ParseMemoryFile(dir.Read("real/mem")).size(), 1u);
}

// The lookup of a pass, read from the top as the records lie.
const MemoryRecord* LinearLookup(const std::vector<MemoryRecord>& records, float f) {
    // Among duplicates the last one wins, and the search stops at the first higher frequency. In
    // 1000, 1010, 1010, 1005 a lookup of 1010 gives the third record and 1005 gives null, hidden
    // behind the 1010s. The pointer is valid only as long as records is.
    const MemoryRecord* found = nullptr;
    for (const auto& r : records) {
        if (r.frequency > f) break;
        if (r.frequency == f) found = &r;
    }
    return found;
}

TEST_F(MemoryFileTest, LookupMatchesReadingFromTheTop) {
    // The fixed seed makes the same 50 files on every run, so a file number in a failure message
    // can be found again.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, 9);
    for (int file = 0; file < 50; ++file) {
        std::vector<MemoryRecord> records;
        // Gives 0 to 27 records, so empty files are among them.
        int count = pick(random) * 3;
        // Even files draw from 1000 to 1090 in any order, with many duplicates. Odd files rise by
        // 10 per record, except that about one in ten drops by 50: record 3 would be 980 instead
        // of 1030.
        for (int i = 0; i < count; ++i) {
            // Mostly ascending, with duplicates and records out of order.
            float f = 1000 + 10 * (file % 2 == 0 ? pick(random) : i + (pick(random) == 0 ? -5 : 0));
            records.push_back({f, "", "FM-N", " R" + std::to_string(i)});
        }
        fs::remove("mok.mem");
        dir.Write("mok.mem", FormatMemoryFile(records));
        const MemoryList read = ReadMemoryFile(ctx);
        // Makes sure the text form changed nothing, duplicates and order included, before lookups
        // are compared.
        ASSERT_EQ(read.Records(), records);
        // Records lie on multiples of 10 from 950 to 1260, so steps of 5 also ask between them and
        // above the highest.
        for (float f = 950; f <= 1400; f += 5) {
            const MemoryRecord* expected = LinearLookup(read.Records(), f);
            const MemoryRecord* got = read.Lookup(f);
            // Compares pointers, not contents: among duplicates Lookup has to pick the very same
            // element, and it has to point into the list's own records.
            ASSERT_EQ(got, expected) << "file " << file << " at " << f;
        }
    }
}

}  // namespace
}  // namespace memories
