#include "platform/posix/PosixClock.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace posix {

double PosixClock::Monotonic() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

platform::DateTime PosixClock::Now() {
    const time_t now = time(nullptr);
    if (static_cast<long long>(now) == cachedSecond_) return cached_;
    tm local{};
    localtime_r(&now, &local);
    cached_ = {local.tm_year + 1900,
               local.tm_mon + 1,
               local.tm_mday,
               local.tm_hour,
               local.tm_min,
               local.tm_sec,
               static_cast<int>(local.tm_gmtoff / 60)};
    cachedSecond_ = static_cast<long long>(now);
    return cached_;
}

double PosixClock::SecondsToNextMinute() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const time_t whole = ts.tv_sec;
    tm local{};
    localtime_r(&whole, &local);
    const double intoMinute = static_cast<double>(local.tm_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    return std::max(0.0, 60.0 - intoMinute);
}

void PosixClock::Sleep(double seconds) {
    if (!(seconds > 0)) return;        // also refuses NaN
    seconds = std::min(seconds, 1e9);  // keeps the conversion to time_t defined
    timespec left{};
    const double whole = std::floor(seconds);
    left.tv_sec = static_cast<time_t>(whole);
    left.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
    if (left.tv_nsec > 999999999L) left.tv_nsec = 999999999L;
    timespec rest{};
    while (nanosleep(&left, &rest) != 0 && errno == EINTR) left = rest;
}

}  // namespace posix
