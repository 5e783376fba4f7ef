// SHELL's command interpreter: /bin/sh -c, waited for, nothing for a blank line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/PosixShell.h"

namespace {

TEST(PosixShell, RunsThroughShAndWaits) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "mok-shell-test";
    std::filesystem::create_directories(dir);
    const std::filesystem::path out = dir / "out.txt";
    std::filesystem::remove(out);
    posix::PosixShell shell;
    // A comma and quotes reach the shell unchanged; the file is there when Run returns.
    EXPECT_EQ(shell.Run("printf '%s' \"a, b\" > '" + out.string() + "'; exit 3"), 3);
    std::ifstream in(out);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "a, b");
    std::filesystem::remove_all(dir);
}

TEST(PosixShell, BlankCommandRunsNothing) {
    posix::PosixShell shell;
    EXPECT_EQ(shell.Run(""), 0);
    EXPECT_EQ(shell.Run("   \t"), 0);
    EXPECT_EQ(shell.Run("kill -9 $$"), 128 + 9);
}

}  // namespace
