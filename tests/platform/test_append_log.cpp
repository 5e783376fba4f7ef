// Appending to a shared log: the header once, a foreign file untouched, and
// two processes appending at once never tearing a line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "platform/AppendLog.h"
#include "support_fixture/Fixture.h"

namespace {

using platform::AppendLogLine;
using platform::AppendOutcome;

const std::string kHead = "a,b\n";

TEST(AppendLog, HeaderOnceThenLines) {
    testing_support::TempDir dir;
    EXPECT_EQ(AppendLogLine("log.csv", kHead, "1,2\n").outcome, AppendOutcome::Written);
    EXPECT_EQ(AppendLogLine("log.csv", kHead, "3,4\n").outcome, AppendOutcome::Written);
    EXPECT_EQ(dir.Read("log.csv"), "a,b\n1,2\n3,4\n");
    dir.Write("empty.csv", "");
    EXPECT_EQ(AppendLogLine("empty.csv", kHead, "5,6\n").outcome, AppendOutcome::Written);
    EXPECT_EQ(dir.Read("empty.csv"), "a,b\n5,6\n");
}

TEST(AppendLog, ForeignOrUnwritableFileIsNotWritten) {
    testing_support::TempDir dir;
    for (const char* text : {"x,y\n1,2\n", "a,b", "a,bc\n", "A,B\n"}) {
        dir.Write("other.csv", text);
        EXPECT_EQ(AppendLogLine("other.csv", kHead, "1,2\n").outcome, AppendOutcome::Foreign) << text;
        EXPECT_EQ(dir.Read("other.csv"), text);
    }
    std::filesystem::create_directory(dir.Path() / "folder");
    EXPECT_EQ(AppendLogLine("folder", kHead, "1,2\n").outcome, AppendOutcome::Failed);
    EXPECT_EQ(AppendLogLine("missing/log.csv", kHead, "1,2\n").outcome, AppendOutcome::Failed);
}

TEST(AppendLog, TwoProcessesNeverTearALine) {
    testing_support::TempDir dir;
    constexpr int kLines = 2000;
    const std::string padding(150, 'x');  // long lines make a torn one likely
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            const std::string line = std::to_string(c) + "," + padding + "\n";
            for (int i = 0; i < kLines; ++i)
                if (AppendLogLine("log.csv", kHead, line).outcome != AppendOutcome::Written) _exit(1);
            _exit(0);
        }
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::istringstream in(dir.Read("log.csv"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line + "\n", kHead);
    int counts[2] = {0, 0};
    while (std::getline(in, line)) {
        ASSERT_TRUE(line == "0," + padding || line == "1," + padding) << line.substr(0, 40);
        ++counts[line[0] - '0'];
    }
    EXPECT_EQ(counts[0], kLines);
    EXPECT_EQ(counts[1], kLines);
}

}  // namespace
