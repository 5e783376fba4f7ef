/*
 * Serves waits from the monotonic clock and the time of day from the system's real-time clock, so
 * setting the system time does not stretch or cut a sleep.
 */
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
    // Within one second the cached value is the answer; the fields hold nothing finer than
    // seconds.
    if (static_cast<long long>(now) == cachedSecond_) return cached_;
    tm local{};
    localtime_r(&now, &local);
    // The tm fields count years from 1900 and months from 0. Its offset is in seconds east of UTC,
    // so 3600 becomes 60 minutes.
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
    // At 45.25 seconds into the minute this gives 14.75. A leap second can make tm_sec 60, and the
    // floor keeps the result from going negative.
    return std::max(0.0, 60.0 - intoMinute);
}

void PosixClock::Sleep(double seconds) {
    if (!(seconds > 0)) return;        // also refuses NaN
    seconds = std::min(seconds, 1e9);  // keeps the conversion to time_t defined
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double whole = std::floor(seconds);
    end.tv_sec += static_cast<time_t>(whole);
    end.tv_nsec += std::min(static_cast<long>((seconds - whole) * 1e9), 999999999L);
    // Both parts are below one second, so one carry is enough: 0.7 s on the clock plus a 1.5 s
    // sleep gives 1.2 s of nanoseconds, stored as one more second and 0.2 s.
    if (end.tv_nsec > 999999999L) {
        end.tv_sec += 1;
        end.tv_nsec -= 1000000000L;
    }
    // To an end on the clock: a signal that breaks the wait costs no drift.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &end, nullptr) == EINTR) {
    }
}

}  // namespace posix
