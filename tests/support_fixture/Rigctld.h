// A real rigctld with Hamlib's dummy rig on a free localhost port, for the
// tests of the rig links; stopped by its process id.
#pragma once

#include <sys/types.h>

#include <string>

namespace testing_support {

bool Have(const char* program);

class Rigctld {
public:
    // The dummy rig with its STRENGTH fixed at -12 dB.
    Rigctld();
    ~Rigctld();
    Rigctld(const Rigctld&) = delete;
    Rigctld& operator=(const Rigctld&) = delete;
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    // What the rig holds, read back by Hamlib's own rigctl ("f", "m").
    std::string Ask(const std::string& command) const;

private:
    int port_;
    pid_t pid_ = -1;
};

}  // namespace testing_support
