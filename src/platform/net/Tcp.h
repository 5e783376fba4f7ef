// A TCP client's plain parts: the steady clock its deadlines are read on,
// and a connect bounded by a deadline.
#pragma once

#include <string>

namespace net {

// Seconds on the steady clock.
double NowSeconds();
// What is left of `deadline` as poll's milliseconds, 0 once it has passed.
int PollMs(double deadline);
// A connected, non-blocking, close-on-exec socket to `host`:`port` (each
// address tried in turn, within `timeoutSeconds` in all) with Nagle off, so
// short commands go out at once; -1 and `error` when none answered.
int ConnectTcp(const std::string& host, int port, double timeoutSeconds, std::string& error);

}  // namespace net
