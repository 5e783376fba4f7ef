// The receiver links the app can choose beside the serial line: Hamlib and
// the rigctl text protocol.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "app/Options.h"
#include "platform/ReceiverLink.h"

namespace app {

// The link that --receiver hamlib or net names; nothing (and `error` says
// why) when this build lacks it.
std::unique_ptr<platform::ReceiverLink> MakeRigLink(const Options& o, platform::WaitPump pump,
                                                    std::string& error);

// What --list-rigs says of model 1 after the list.
inline constexpr const char* kDummyRigNote =
    "\nModel 1, Hamlib's dummy rig, turns its carrier detect over at every read, so mok senses\n"
    "its busy channels by level unless --busy dcd is given. Its strength stays near -50 dB,\n"
    "below the default squelch; --busy level --set-conf static_data=1 fixes it at -12 dB\n"
    "(a busy channel everywhere; rigctld -m 1 -C static_data=1 for the same through rigctld).\n";

// --list-rigs; false when this build has no Hamlib.
bool ListRigs(std::ostream& out);

// The link that --receiver sdr names, not yet opened; nothing (and `error`
// says why) when this build lacks it. `sdrLink` is the same link, for what
// only an SDR link has (its clock, the sample tap).
std::unique_ptr<platform::ReceiverLink> MakeSdrLink(const Options& o, platform::WaitPump pump,
                                                    sdr::SdrLink*& sdrLink, std::string& error);

// --list-sdr; false when this build has no SoapySDR.
bool ListSdr(std::ostream& out);

// What this build was made without, for --help ("" when nothing).
std::string BuildLacks();

// The message shown once when the receiver cannot tell a busy channel (it
// fits the message line).
inline constexpr const char* kNoBusySensing = "NO BUSY SIGNAL, NO STOPS";

}  // namespace app
