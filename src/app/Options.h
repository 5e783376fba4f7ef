// The program's long options: one table that both the command line and the
// options file mok.conf (name=value lines in the working directory) are read
// through. The command line wins over mok.conf; mok.conf over the defaults.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/RigModes.h"
#include "platform/sdr/SdrLink.h"

namespace app {

inline constexpr const char* kOptionsFile = "mok.conf";
inline constexpr const char* kDefaultHitLog = "hits.csv";

struct Options {
    std::string dir;
    // serial (the command blocks on mok.ini's port), sim, hamlib, net or sdr.
    std::string receiver = "serial";
    bool simulated = false;    // receiver is sim
    platform::RigOptions rig;  // hamlib and net; squelch, settle and timeout also for sdr
    sdr::SdrOptions sdr;       // sdr
    bool listRigs = false;
    bool listSdr = false;
    std::string device;
    std::string stationsFile;
    bool headless = false;
    std::string scriptFile;
    std::optional<platform::DateTime> clockStart;
    std::string serialLog;
    std::string screenshot;
    std::string textDump;
    std::string hitLog = kDefaultHitLog;  // "none": no log
    // Sound: the output the SDR's audio plays on (empty: the default device
    // in a window, none headless; "none"; a device name), its volume, the
    // input a radio's speaker comes in on ("none", "default" or a name).
    std::string audioOut;
    int volume = 80;
    std::string audioIn = "none";
    bool listAudio = false;
    // Recordings of hits: the folder (empty: none) and their figures.
    std::string record;
    double recordPreroll = 0.5;
    double recordHang = 1.0;
    double recordMin = 0.5;
    std::string recordFormat = "mp3";
    // Hit events to an MQTT broker and as JSON lines ("-": standard output).
    std::string publish;  // the broker's address as given (it may hold a password)
    std::string mqttCa;
    std::string station;  // empty: the host name
    std::string events;
    // The long names given on the command line, which mok.conf does not override.
    std::set<std::string> given;
    // Where mok.conf set a name ("mok.conf:3"), for errors found later.
    std::map<std::string, std::string> setAt;
};

struct OptionEntry {
    const char* name;
    char shortName;  // 0: long only
    bool takesValue;
    bool inOptionsFile;  // may be set in mok.conf
    // Applies a value; an error text ("must be serial or sim, not 'x'") when it is refused.
    std::optional<std::string> (*apply)(Options& o, const std::string& value);
};

// Every option but --help and --version; a new option is one entry here.
const std::vector<OptionEntry>& OptionTable();

struct ParseOutcome {
    enum class Action { Run, Help, Version, Fail } action = Action::Run;
    std::string error;  // for Fail: one line, without the "mok: " in front
};

ParseOutcome ParseCommandLine(int argc, char** argv, Options& o);

// Applies the text of mok.conf: `name=value` a line, '#' lines and blank
// lines ignored, blanks around name and value removed. Names given on the
// command line keep their value (the file's value is still checked). An
// error line naming the file and line for an unknown name, a bad value, a
// name set twice or a line without '='.
std::optional<std::string> ApplyOptionsFile(const std::string& text, Options& o,
                                            const std::string& fileName = kOptionsFile);

// ApplyOptionsFile for the file at `path` when there is one. One that is
// there but cannot be read (a dangling link, a link loop, a FIFO, a folder)
// is an error line, as a bad line in it is.
std::optional<std::string> ApplyOptionsFileAt(const std::string& path, Options& o);

std::optional<platform::DateTime> ParseClockStart(const std::string& text);

// "2400000", "2.4M", "240k", "145.5M", "1.2G" (an optional "Hz" after it):
// a frequency or a rate; nothing when the text is not one.
std::optional<double> ParseHertz(const std::string& text);

const char* Usage();

}  // namespace app
