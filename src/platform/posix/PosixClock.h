// The real clock: CLOCK_MONOTONIC for waits, the local time zone for the
// time of day. Idle just sleeps: this clock has no input source of its own.
#pragma once

#include "platform/Platform.h"

namespace posix {

class PosixClock : public platform::Clock {
public:
    double Monotonic() override;
    platform::DateTime Now() override;
    void Sleep(double seconds) override;
    void Idle(double seconds) override { Sleep(seconds); }
    // Seconds until the local time of day next turns its minute.
    double SecondsToNextMinute();

private:
    // The local time of the last second asked for: the time zone lookup
    // costs file system calls, and the panel asks many times a second.
    long long cachedSecond_ = -1;
    platform::DateTime cached_;
};

}  // namespace posix
