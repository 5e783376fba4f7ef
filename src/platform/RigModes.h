// What the rig links (Hamlib and the rigctl text protocol) share: the
// program's mode words in the rigs' own terms, and their signal strengths on
// the 0-63 scale of the other level sources.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// How busy is sensed: the rig's carrier detect, its signal strength against
// a squelch level, or not at all. Auto: carrier detect when the rig has it.
enum class BusySource { Auto, Dcd, Level, None };

// The settings of a rig link, from the command line or mok.conf.
struct RigOptions {
    std::string rigFile;                                    // Hamlib: rig_pathname; net: host:port
    int model = 1;                                          // Hamlib model number
    int serialSpeed = 0;                                    // 0: the backend's default
    std::vector<std::pair<std::string, std::string>> conf;  // extra Hamlib settings
    BusySource busy = BusySource::Auto;
    std::optional<double> squelch;  // dB (STRENGTH) or dBFS (gqrx)
    std::optional<double> settle;   // seconds after a tune before the busy reading
    double timeLimit = 1.0;         // seconds a call may take before the link counts as lost
};

// Busy through the level, without a squelch of the user's or the rig's:
// S5 (-24 dB relative to S9).
inline constexpr double kDefaultSquelchDb = -24.0;

// A rig mode as rigctl names it ("FM", "WFM", "AMN"...) and the passband to
// ask for: 0 means the rig's normal one, -1 its narrow one (the caller knows
// what that is, or sends the `narrowHz` fallback).
struct RigMode {
    std::string name;
    int passbandHz = 0;
};

// The rig mode for a mode word, given the modes the rig knows (empty: assume
// all). Nothing for a word that is not one of the six (the rig keeps its mode).
std::optional<RigMode> RigModeFor(const std::string& modeWord, const std::vector<std::string>& rigModes);

// The passband the program asks of a receiver that has no "normal" of its own
// (gqrx keeps the old passband when given 0); 0 for a word that is no mode.
int ExplicitPassbandHz(const std::string& modeWord);

// Hamlib's STRENGTH (dB relative to S9): S0 (-54 dB) and below is 0, S9+60 dB
// and above is 63, linear between (S9 = 30).
float LevelFromStrengthDb(double db);
// A dBFS reading (gqrx): -100 dBFS and below is 0, -20 dBFS and above 63.
float LevelFromDbfs(double dbfs);

// Hamlib's dummy rig, as Hamlib or a rigctld serving it names itself. Its
// carrier detect turns over at every read, so busy is not sensed by it
// unless asked for.
inline bool IsHamlibDummy(const std::string& rig) { return rig == "Hamlib Dummy"; }

// "host:port", "[v6]:port" or "host"; false when the port is not a number.
bool SplitHostPort(const std::string& text, int defaultPort, std::string& host, int& port);

}  // namespace platform
