// Map: the value checks; the table; the command line through getopt_long
// built from the table; mok.conf through the same table; the usage text.
#include "app/Options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string_view>

#include "platform/SafeFile.h"
#include "platform/TerminalText.h"
#include "platform/Trimmed.h"
#include "platform/mqtt/BrokerAddress.h"

namespace app {

namespace {

using Error = std::optional<std::string>;

// The flag is set again with every accepted value, so a later serial undoes an earlier sim. A
// refused value changes neither field.
Error SetReceiver(Options& o, const std::string& v) {
    if (v != "serial" && v != "sim" && v != "hamlib" && v != "net" && v != "sdr")
        return "must be serial, sim, hamlib, net or sdr, not '" + platform::Echoed(v) + "'";
    o.receiver = v;
    o.simulated = v == "sim";
    return std::nullopt;
}

// A whole decimal number from `low` to `high`, nothing after it.
std::optional<long> WholeNumber(const std::string& v, long low, long high) {
    // On an empty text strtol converts nothing and leaves end at the closing zero, so without this
    // test it would pass as 0.
    if (v.empty()) return std::nullopt;
    char* end = nullptr;
    // strtol reports overflow only through errno and does not clear it on success, so an old error
    // would otherwise refuse a good number.
    errno = 0;
    const long n = std::strtol(v.c_str(), &end, 10);
    // Both limits are included. With 0 to 100, the text 80 passes, while 80%, 101 and -1 are
    // refused.
    if (*end != '\0' || errno != 0 || n < low || n > high) return std::nullopt;
    return n;
}

std::optional<double> Decimal(const std::string& v) {
    if (v.empty()) return std::nullopt;
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    // strtod also accepts inf and nan, and turns a number such as 1e999 into infinity; none of
    // them may reach a range check, where a NaN would pass every comparison.
    if (*end != '\0' || !std::isfinite(d)) return std::nullopt;
    return d;
}

Error SetModel(Options& o, const std::string& v) {
    // The upper limit keeps the number within an int, so the cast below loses nothing.
    const auto n = WholeNumber(v, 1, 99999999);
    if (!n) return "wants a Hamlib model number (see mok --list-rigs), not '" + platform::Echoed(v) + "'";
    o.rig.model = static_cast<int>(*n);
    return std::nullopt;
}

Error SetRigFile(Options& o, const std::string& v) {
    // Only an empty value is refused; whether the text is a device path or HOST:PORT is not
    // checked here.
    if (v.empty()) return std::string("wants a device path or HOST:PORT");
    o.rig.rigFile = v;
    return std::nullopt;
}

Error SetSerialSpeed(Options& o, const std::string& v) {
    // Any whole number in the range is taken; whether the rig can run at that speed is not known
    // at this point.
    const auto n = WholeNumber(v, 1, 10000000);
    if (!n) return "wants a baud rate, not '" + platform::Echoed(v) + "'";
    o.rig.serialSpeed = static_cast<int>(*n);
    return std::nullopt;
}

// KEY=VALUE[,KEY=VALUE]; given more than once, the settings add up.
Error SetConf(Options& o, const std::string& v) {
    std::size_t begin = 0;
    // For a=1,b=2 begin goes 0, 4, 8 and the loop ends. The test is <= so that an empty value or a
    // trailing comma still gives one empty item, which is then refused.
    while (begin <= v.size()) {
        std::size_t end = v.find(',', begin);
        if (end == std::string::npos) end = v.size();
        const std::string item = v.substr(begin, end - begin);
        const auto equals = item.find('=');
        // The first equals sign splits the item, so the value may hold more of them but no comma.
        // An empty key is refused, an empty value is not.
        if (equals == std::string::npos || equals == 0)
            return "wants KEY=VALUE[,KEY=VALUE], not '" + platform::Echoed(v) + "'";
        // Pairs are added as they are read, so a refusal at a later item leaves the earlier pairs
        // in o. ApplyOptionsFile avoids this by trying the value on a scratch copy first.
        o.rig.conf.emplace_back(item.substr(0, equals), item.substr(equals + 1));
        begin = end + 1;
    }
    return std::nullopt;
}

Error SetBusy(Options& o, const std::string& v) {
    if (v == "dcd")
        o.rig.busy = platform::BusySource::Dcd;
    else if (v == "level")
        o.rig.busy = platform::BusySource::Level;
    else if (v == "none")
        o.rig.busy = platform::BusySource::None;
    else
        return "must be dcd, level or none, not '" + platform::Echoed(v) + "'";
    return std::nullopt;
}

Error SetSquelch(Options& o, const std::string& v) {
    // No range is set, because what the level is measured against depends on the receiver, and
    // negative levels are normal.
    const auto d = Decimal(v);
    if (!d) return "wants a level in dB, not '" + platform::Echoed(v) + "'";
    o.rig.squelch = *d;
    return std::nullopt;
}

Error SetSettle(Options& o, const std::string& v) {
    const auto d = Decimal(v);
    // Zero is allowed and means no wait after a tune.
    if (!d || *d < 0 || *d > 60) return "wants seconds from 0 to 60, not '" + platform::Echoed(v) + "'";
    o.rig.settle = *d;
    return std::nullopt;
}

Error SetTimeout(Options& o, const std::string& v) {
    const auto d = Decimal(v);
    // The lower limit is above zero, so a limit that would run out at once cannot be set.
    if (!d || *d < 0.05 || *d > 60) return "wants seconds from 0.05 to 60, not '" + platform::Echoed(v) + "'";
    o.rig.timeLimit = *d;
    return std::nullopt;
}

Error SetSource(Options& o, const std::string& v) {
    if (v.empty()) return std::string("wants soapy:ARGS, rtl_tcp:HOST:PORT or a recording");
    // The text is stored whole, and its form is not looked at here.
    o.sdr.source = v;
    return std::nullopt;
}

Error SetSampleRate(Options& o, const std::string& v) {
    const auto hz = ParseHertz(v);
    // The limits are tested in hertz after the suffix is applied: 2.4M is 2400000 and passes, 0.5k
    // is 500 and is refused.
    if (!hz || *hz < 1000 || *hz > 1e9)
        return "wants samples a second (2.4M, 2400000), not '" + platform::Echoed(v) + "'";
    o.sdr.sampleRate = *hz;
    return std::nullopt;
}

Error SetCentre(Options& o, const std::string& v) {
    const auto hz = ParseHertz(v);
    // Zero is refused and 100 GHz is the highest value taken.
    if (!hz || *hz <= 0 || *hz > 1e11)
        return "wants a frequency in Hz (145M, 145000000), not '" + platform::Echoed(v) + "'";
    o.sdr.centreHz = *hz;
    return std::nullopt;
}

Error SetGain(Options& o, const std::string& v) {
    if (v == "auto") {
        // An empty gain stands for automatic, so a later auto takes back a fixed gain given before
        // it.
        o.sdr.gainDb.reset();
        return std::nullopt;
    }
    const auto d = Decimal(v);
    if (!d || *d < -50 || *d > 100) return "wants auto or a gain in dB, not '" + platform::Echoed(v) + "'";
    o.sdr.gainDb = *d;
    return std::nullopt;
}

Error SetPpm(Options& o, const std::string& v) {
    const auto d = Decimal(v);
    if (!d || *d < -1000 || *d > 1000)
        return "wants a correction in ppm from -1000 to 1000, not '" + platform::Echoed(v) + "'";
    o.sdr.ppm = *d;
    return std::nullopt;
}

Error SetIqSpeed(Options& o, const std::string& v) {
    if (v == "max") {
        // Zero stands for as fast as possible. A typed 0 is refused below, so only the word max
        // can set it.
        o.sdr.iqSpeed = 0;
        return std::nullopt;
    }
    const auto d = Decimal(v);
    if (!d || *d <= 0 || *d > 1000)
        return "wants 1 (real time), a speed up to 1000 or max, not '" + platform::Echoed(v) + "'";
    o.sdr.iqSpeed = *d;
    return std::nullopt;
}

Error SetRetune(Options& o, const std::string& v) {
    if (v != "outside" && v != "every") return "must be outside or every, not '" + platform::Echoed(v) + "'";
    o.sdr.retuneEvery = v == "every";
    return std::nullopt;
}

Error SetClockStart(Options& o, const std::string& v) {
    // Stored before it is tested, so a refused text leaves the clock start empty instead of
    // keeping an earlier one.
    o.clockStart = ParseClockStart(v);
    if (!o.clockStart) return "wants \"YYYY-MM-DD hh:mm:ss\", not '" + platform::Echoed(v) + "'";
    return std::nullopt;
}

// Every text option is a file or device name.
constexpr std::size_t kLongestPath = 4096;

Error SetHitLog(Options& o, const std::string& v) {
    // An empty name joined to the working directory would mean the directory itself. The word none
    // is stored as it is, and the code that uses the log has to compare against it.
    if (v.empty()) return std::string("wants a file name or none");
    if (v.size() > kLongestPath)
        return "is longer than a file name may be (" + std::to_string(v.size()) + " bytes)";
    o.hitLog = v;
    return std::nullopt;
}

Error SetVolume(Options& o, const std::string& v) {
    const auto n = WholeNumber(v, 0, 100);
    if (!n) return "wants 0 to 100, not '" + v + "'";
    o.volume = static_cast<int>(*n);
    return std::nullopt;
}

Error SetAudioOut(Options& o, const std::string& v) {
    // The words default and none are stored like any device name; whether such a device exists is
    // not checked here.
    if (v.empty()) return std::string("wants a device (see mok --list-audio), default or none");
    o.audioOut = v;
    return std::nullopt;
}

Error SetAudioIn(Options& o, const std::string& v) {
    if (v.empty()) return std::string("wants a device (see mok --list-audio), default or none");
    o.audioIn = v;
    return std::nullopt;
}

Error SetRecord(Options& o, const std::string& v) {
    if (v.empty()) return std::string("wants a folder");
    o.record = v;
    return std::nullopt;
}

// One function for each field and range, so the table can point straight at it. Both limits are
// included, and the same two numbers appear in the message.
template <double Options::*field, int low, int high>
Error SetSeconds(Options& o, const std::string& v) {
    const auto d = Decimal(v);
    if (!d || *d < low || *d > high)
        return "wants seconds from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" + v +
               "'";
    o.*field = *d;
    return std::nullopt;
}

Error SetRecordFormat(Options& o, const std::string& v) {
    // The names must match exactly, so MP3 in capitals is refused.
    if (v != "flac" && v != "wav" && v != "ogg" && v != "mp3")
        return "must be flac, wav, ogg or mp3, not '" + v + "'";
    o.recordFormat = v;
    return std::nullopt;
}

Error SetPublish(Options& o, const std::string& v) {
    std::string error;
    // The error never repeats the value: it may hold a password.
    if (!mqtt::ParseBrokerAddress(v, error)) return error;
    // The address is parsed only to check it, and the text itself is kept.
    o.publish = v;
    return std::nullopt;
}

Error SetStation(Options& o, const std::string& v) {
    // The name becomes one level of the topic, as in TOPIC/STATION/hit. A slash would split it
    // into two levels, and + and # are wildcards in MQTT.
    if (!mqtt::IsTopicLevel(v) || v.size() > 64)
        return "wants a name of up to 64 characters without '/', '+', '#' or control characters";
    o.station = v;
    return std::nullopt;
}

Error SetEvents(Options& o, const std::string& v) {
    if (v.empty()) return std::string("wants - (standard output) or a file name");
    o.events = v;
    return std::nullopt;
}

// One function for each plain text field. Unlike the setters with their own message, it accepts an
// empty value.
template <std::string Options::*field>
Error SetText(Options& o, const std::string& v) {
    if (v.size() > kLongestPath)
        return "is longer than a file name may be (" + std::to_string(v.size()) + " bytes)";
    o.*field = v;
    return std::nullopt;
}

// The value is ignored: ParseCommandLine passes an empty one, and ApplyOptionsFile refuses a flag
// before it gets this far. There is no way to switch a flag off again.
template <bool Options::*field>
Error SetFlag(Options& o, const std::string&) {
    o.*field = true;
    return std::nullopt;
}

}  // namespace

// The receiver and where the log goes belong to a directory, so mok.conf may
// set them; what one run does (its script, clock, outputs, window) stays on
// the command line.
const std::vector<OptionEntry>& OptionTable() {
    // Each row holds the name, the letter or 0, whether a value follows, whether mok.conf may set
    // it, and the setter. ParseCommandLine and ApplyOptionsFile both work from it, so a new option
    // needs one row here and its text in Usage. The table is built once and stays, so pointers to
    // its rows and names remain valid.
    static const std::vector<OptionEntry> table = {
        {"dir", 'C', true, false, SetText<&Options::dir>},
        {"receiver", 0, true, true, SetReceiver},
        {"device", 0, true, true, SetText<&Options::device>},
        {"stations", 0, true, true, SetText<&Options::stationsFile>},
        {"hit-log", 0, true, true, SetHitLog},
        {"publish", 0, true, true, SetPublish},
        {"mqtt-ca", 0, true, true, SetText<&Options::mqttCa>},
        {"station", 0, true, true, SetStation},
        {"events", 0, true, true, SetEvents},
        {"model", 0, true, true, SetModel},
        {"rig-file", 0, true, true, SetRigFile},
        {"serial-speed", 0, true, true, SetSerialSpeed},
        {"set-conf", 0, true, true, SetConf},
        {"busy", 0, true, true, SetBusy},
        {"squelch", 0, true, true, SetSquelch},
        {"settle", 0, true, true, SetSettle},
        {"timeout", 0, true, true, SetTimeout},
        {"source", 0, true, true, SetSource},
        {"sample-rate", 0, true, true, SetSampleRate},
        {"centre", 0, true, true, SetCentre},
        {"gain", 0, true, true, SetGain},
        {"ppm", 0, true, true, SetPpm},
        {"iq-speed", 0, true, true, SetIqSpeed},
        {"retune", 0, true, true, SetRetune},
        {"list-rigs", 0, false, false, SetFlag<&Options::listRigs>},
        {"volume", 0, true, true, SetVolume},
        {"audio-out", 0, true, true, SetAudioOut},
        {"audio-in", 0, true, true, SetAudioIn},
        {"list-audio", 0, false, false, SetFlag<&Options::listAudio>},
        {"record", 0, true, true, SetRecord},
        {"record-preroll", 0, true, true, SetSeconds<&Options::recordPreroll, 0, 10>},
        {"record-hang", 0, true, true, SetSeconds<&Options::recordHang, 0, 30>},
        {"record-min", 0, true, true, SetSeconds<&Options::recordMin, 0, 3600>},
        {"record-format", 0, true, true, SetRecordFormat},
        {"list-sdr", 0, false, false, SetFlag<&Options::listSdr>},
        {"headless", 0, false, false, SetFlag<&Options::headless>},
        {"script", 0, true, false, SetText<&Options::scriptFile>},
        {"clock-start", 0, true, false, SetClockStart},
        {"serial-log", 0, true, false, SetText<&Options::serialLog>},
        {"screenshot", 0, true, false, SetText<&Options::screenshot>},
        {"text-dump", 0, true, false, SetText<&Options::textDump>},
    };
    return table;
}

// Takes a number with an optional k, K, M or G and an optional Hz: 145MHz loses its Hz, then its
// M, and 145 times 1000000 gives 145000000. No sign or range is checked, which is left to callers
// such as SetCentre.
std::optional<double> ParseHertz(const std::string& text) {
    std::string number = text;
    // The length test leaves a bare Hz as it is, and Decimal then refuses it.
    if (number.size() > 2 && (number.ends_with("Hz") || number.ends_with("hz")))
        number.resize(number.size() - 2);
    double scale = 1;
    if (!number.empty()) {
        // A small m is not a suffix, so 145m goes to Decimal unchanged and is refused.
        switch (number.back()) {
            case 'k':
            case 'K':
                scale = 1e3;
                break;
            case 'M':
                scale = 1e6;
                break;
            case 'G':
                scale = 1e9;
                break;
            default:
                break;
        }
        // Only a recognised suffix is cut off. If nothing is left, as with a lone M, Decimal
        // refuses the empty text.
        if (scale != 1) number.pop_back();
    }
    const auto d = Decimal(number);
    if (!d) return std::nullopt;
    // The product can overflow to infinity for huge input; the upper limits in SetSampleRate and
    // SetCentre catch that.
    return *d * scale;
}

std::optional<platform::DateTime> ParseClockStart(const std::string& text) {
    platform::DateTime t;
    char tail = 0;
    // The last field catches anything after the seconds: with extra text seven fields are read
    // instead of six, and the text is refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                    &t.second, &tail) != 6)
        return std::nullopt;
    std::tm tm{};
    // The tm structure counts years from 1900 and months from 0, while DateTime keeps both as
    // typed.
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // timegm rewrites its argument to a real date, so it works on a copy that can be compared with
    // what was typed.
    std::tm check = tm;
    // 2023-02-30 comes back as 2 March, so the day no longer matches and the text is refused.
    // Month 13 comes back as January and fails in the same way.
    if (timegm(&check) == -1 || check.tm_mday != t.day || check.tm_mon != t.month - 1 || t.hour > 23 ||
        t.minute > 59 || t.second > 59 || t.year < 1900)
        return std::nullopt;
    return t;
}

// Applies the options to o in the order given, so the last of a repeated option wins, except
// set-conf, whose pairs add up. Help and version end the parse at once. After a failure the
// options before the bad one are already in o.
ParseOutcome ParseCommandLine(int argc, char** argv, Options& o) {
    using Action = ParseOutcome::Action;
    const auto& table = OptionTable();
    // Options without a letter get 1000 plus their row number, above every character, so they
    // cannot be taken for a letter or for the ':' and '?' that getopt returns.
    constexpr int kLongBase = 1000;
    std::vector<option> longOptions;
    // The leading colon makes getopt return ':' for a missing value, where it would otherwise
    // return '?' as for an unknown option.
    std::string shortOptions = ":";
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& entry = table[i];
        // For example, dir has the code C, and receiver in row 1 has 1001.
        const int code = entry.shortName != 0 ? entry.shortName : kLongBase + static_cast<int>(i);
        longOptions.push_back(
            {entry.name, entry.takesValue ? required_argument : no_argument, nullptr, code});
        if (entry.shortName != 0) {
            // With the present table this gives :C: and, once h and V are added, :C:hV. The second
            // colon says that -C takes a value.
            shortOptions += entry.shortName;
            if (entry.takesValue) shortOptions += ':';
        }
    }
    // Help and version are not rows of the table, so mok.conf cannot name them and
    // ApplyOptionsFile reports them as unknown.
    longOptions.push_back({"help", no_argument, nullptr, 'h'});
    longOptions.push_back({"version", no_argument, nullptr, 'V'});
    // getopt_long finds the end of the list by this empty entry.
    longOptions.push_back({nullptr, 0, nullptr, 0});
    shortOptions += "hV";

    auto fail = [](const std::string& line) { return ParseOutcome{Action::Fail, line}; };
    // Silences getopt's own messages, as the failures here are returned as text for the caller to
    // print.
    opterr = 0;
    // The position is a global of getopt, so it is set back in case another parse ran before.
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr)) != -1) {
        if (c == 'h') return {Action::Help, {}};
        if (c == 'V') return {Action::Version, {}};
        // Must be tested before the table is searched, since no row has this code and it would be
        // reported as an unknown option.
        if (c == ':') return fail("option " + platform::Echoed(argv[optind - 1]) + " needs a value");
        const OptionEntry* entry = nullptr;
        for (std::size_t i = 0; i < table.size(); ++i) {
            // Has to be the same formula as in the loop that built longOptions, or an option would
            // reach the wrong setter.
            const int code = table[i].shortName != 0 ? table[i].shortName : kLongBase + static_cast<int>(i);
            if (code == c) entry = &table[i];
        }
        if (entry == nullptr)
            return fail("unknown option " + platform::Echoed(argv[optind - 1]) + " (see mok --help)");
        // optarg is null for an option without a value, so an empty text is passed in its place.
        if (auto error = entry->apply(o, entry->takesValue ? optarg : ""))
            return fail(std::string("--") + entry->name + " " + *error);
        // The full name from the table is noted, even if the user typed a shortened one.
        // ApplyOptionsFile looks here to let the command line win, so it has to run after this
        // function.
        o.given.insert(entry->name);
    }
    if (optind < argc)
        return fail("unexpected argument '" + platform::Echoed(argv[optind]) + "' (see mok --help)");
    // Checked after the loop, so --script may stand before or after --headless.
    if (!o.scriptFile.empty() && !o.headless) return fail("--script needs --headless");
    if (o.clockStart && !o.headless) return fail("--clock-start needs --headless");
    return {};
}

// Reads name=value lines and stops at the first bad one, returning its place and reason; values
// from the lines before it stay in o. Needs the given names from ParseCommandLine if a command
// line is to win; with fresh Options every line of the file takes effect.
std::optional<std::string> ApplyOptionsFile(const std::string& text, Options& o,
                                            const std::string& fileName) {
    std::set<std::string> seen;
    std::size_t lineNumber = 0;
    std::size_t begin = 0;
    // A last line without a line break is still read, and a file that ends in one gets no extra
    // empty line.
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + begin, end - begin);
        begin = end + 1;
        ++lineNumber;
        // Lets files with Windows line ends read the same.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view content = platform::Trimmed(line, platform::kBlanksAndTabs);
        // A comment must be a line of its own; a # later in the line belongs to the value.
        if (content.empty() || content.front() == '#') continue;
        const std::string where = fileName + ":" + std::to_string(lineNumber) + ": ";
        // Only the first equals sign splits the line, so set-conf=KEY=VALUE gives the name
        // set-conf and the value KEY=VALUE.
        const auto equals = content.find('=');
        if (equals == std::string_view::npos) return where + "expected name=value";
        const std::string name(platform::Trimmed(content.substr(0, equals), platform::kBlanksAndTabs));
        const std::string value(platform::Trimmed(content.substr(equals + 1), platform::kBlanksAndTabs));
        const OptionEntry* entry = nullptr;
        for (const auto& s : OptionTable())
            if (name == s.name) entry = &s;
        if (entry == nullptr) return where + "unknown option '" + platform::Echoed(name) + "'";
        // Known options that belong to a single run get their own message, apart from misspelt
        // names.
        if (!entry->inOptionsFile) return where + name + " can only be given on the command line";
        if (!entry->takesValue) return where + name + " takes no value";
        // Every name may appear once, set-conf too, so several of its pairs go on one line with
        // commas between them.
        if (!seen.insert(name).second) return where + name + " is set twice";
        // The file's value is checked even where the command line wins.
        Options scratch;
        if (auto error = entry->apply(scratch, value)) return where + name + " " + *error;
        // The result is not looked at because the same value has just passed on the scratch copy.
        // If set-conf was on the command line, the file's pairs are left out entirely, not added.
        if (o.given.count(name) == 0) entry->apply(o, value);
        // The place is noted even when the command line's value was kept, so an entry here does
        // not prove that the file's value is in use.
        o.setAt[name] = fileName + ":" + std::to_string(lineNumber);
    }
    return std::nullopt;
}

std::optional<std::string> ApplyOptionsFileAt(const std::string& path, Options& o) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a mok.conf that links to a missing file does not
    // count as absent and is reported below.
    const auto type = std::filesystem::symlink_status(path, ec).type();
    if (type == std::filesystem::file_type::not_found) return std::nullopt;  // no mok.conf: defaults
    auto read = platform::ReadRegularFile(path);
    // Any mok.conf that is there but cannot be read is an error; falling back to the defaults
    // would hide that its settings were not used.
    if (!read.data) {
        if (read.failure == platform::ReadFailure::Missing && type == std::filesystem::file_type::symlink)
            return path + ": is a link to a missing file";
        return path + ": " + read.error;
    }
    // The path goes along as the file name, so messages begin with the path and line number.
    return ApplyOptionsFile(*read.data, o, path);
}

// All the pieces join into one string literal that lives as long as the program, so the caller
// must not free it. The MQTT line is joined in the same way only in builds without that support,
// which is why the semicolon stands alone. The option names and defaults are typed by hand here
// and must be kept in step with OptionTable.
const char* Usage() {
    return "Usage: mok [options]\n"
           "       mok import FILE [--dir DIR] [--format chirp|gqrx] [--group NAME] [--replace]\n"
           "       mok export FILE [--dir DIR] --format chirp|gqrx [--group NAME]\n"
           "       mok activity [--dir DIR] [--hit-log FILE] [--from YYYY-MM-DD] [--to YYYY-MM-DD] --png "
           "OUT\n"
           "       mok collect mqtt://[USER[:PASSWORD]@]HOST[:PORT]/TOPIC --hit-log FILE [--mqtt-ca FILE]\n"
           "Control and scan a communications receiver: on a serial port, through Hamlib, over\n"
           "the rigctl network protocol (rigctld, gqrx, SDR++), or an SDR (SoapySDR, rtl_tcp, IQ "
           "recordings).\n"
           "\n"
           "  -C, --dir DIR         work in DIR (mok.ini, the memory file, mok.set, mok.sav)\n"
           "                        default: here when mok.ini is here, else ~/.config/mok\n"
           "      --receiver KIND   serial (default): the port of mok.ini; sim: the simulated receiver;\n"
           "                        hamlib: a rig through libhamlib; net: a rigctl server (rigctld, gqrx, "
           "SDR++);\n"
           "                        sdr: an SDR, every channel of its window checked at once\n"
           "      --model N         Hamlib model number (hamlib; default 1, the dummy rig; 2: rigctld)\n"
           "      --rig-file PATH   the rig's device (hamlib) or HOST:PORT (net; default localhost:4532)\n"
           "      --serial-speed BAUD  the rig's serial speed (hamlib)\n"
           "      --set-conf KEY=VALUE[,KEY=VALUE]  Hamlib settings of the rig\n"
           "      --busy dcd|level|none  how busy is sensed (default: dcd when the rig has it, else level;\n"
           "                        level with Hamlib's dummy rig, whose dcd turns over at every read)\n"
           "      --squelch LEVEL   busy at or above LEVEL: dB of S9 (Hamlib's STRENGTH), dBFS for gqrx\n"
           "                        (default -24, S5; against gqrx: gqrx's own squelch); sdr: dB over\n"
           "                        the noise floor (default 6)\n"
           "      --settle SECONDS  wait after a tune before the busy reading (default 0; gqrx 0.25);\n"
           "                        sdr: after a retune (RTL-SDR 0.02, rtl_tcp 0.07, other devices 0.01)\n"
           "      --timeout SECONDS a receiver call that takes longer is RECEIVER NOT CONNECTED (default 1)\n"
           "      --list-rigs       list Hamlib's rig models and exit\n"
           "      --source SPEC     sdr: soapy:ARGS (a SoapySDR device), rtl_tcp:HOST:PORT, "
           "NAME.sigmf-meta,\n"
           "                        or a raw FILE.cu8, .cs8, .cs16, .cf32 (default: the first SoapySDR "
           "device)\n"
           "      --sample-rate RATE  sdr: samples a second (default: 2.4M for an RTL-SDR, else the nearest\n"
           "                        the device has; a raw recording needs it)\n"
           "      --centre HZ       sdr: the centre frequency of a raw recording (145M, 145000000)\n"
           "      --gain auto|DB    sdr: automatic gain (default) or a fixed gain in dB\n"
           "      --ppm N           sdr: the device's frequency correction\n"
           "      --iq-speed 1|N|max  sdr: a recording in real time (default), N times faster, or as fast\n"
           "                        as it goes\n"
           "      --retune outside|every  sdr: retune only when the channel leaves the window (default),\n"
           "                        or for every channel, as receivers of one channel at a time do\n"
           "      --list-sdr        list the SoapySDR devices and exit\n"
           "      --device PATH     serial device to open instead of the one comPort names\n"
           "      --stations FILE   activity plan of the simulated receiver (default: built in)\n"
           "      --hit-log FILE    append every busy period to FILE (default hits.csv; none: no log)\n"
           "      --audio-in DEVICE|default|none  the radio's speaker or line out into the computer\n"
           "                        (default none); hits are recorded from it\n"
           "      --audio-out DEVICE|default|none  where an SDR's audio plays (default: default in a\n"
           "                        window, none headless)\n"
           "      --volume 0-100    loudness of that audio (default 80)\n"
           "      --list-audio      list the sound outputs and inputs and exit\n"
           "      --record DIR      one recording per hit in DIR/YYYY-MM-DD/HHMMSS_MHZ_NAME.EXT\n"
           "      --record-preroll SECONDS  sound kept from before the hit opened (default 0.5)\n"
           "      --record-hang SECONDS     sound kept after the hit ended (default 1)\n"
           "      --record-min SECONDS      hits shorter than this leave no file (default 0.5)\n"
           "      --record-format flac|wav|ogg|mp3  (default mp3)\n"
           "      --publish mqtt://[USER[:PASSWORD]@]HOST[:PORT]/TOPIC  publish every hit opening and\n"
           "                        closing to TOPIC/STATION/hit, the panel's state to TOPIC/STATION/state\n"
           "                        (mqtts:// for TLS)\n"
           "      --mqtt-ca FILE    the CA certificate an mqtts:// broker is checked against\n"
           "                        (default: the system's certificates)\n"
           "      --station NAME    this station's name in the topics and events (default: the host name)\n"
           "      --events -|FILE   every hit opening and closing as a JSON line, to standard output\n"
           "                        or appended to FILE\n"
           "      --headless        no window and no sound device; virtual clock (real time with\n"
           "                        --audio-in or --audio-out)\n"
           "      --script FILE     operator input from FILE; the program quits when it ends\n"
           "      --clock-start \"YYYY-MM-DD hh:mm:ss\"  start of the virtual clock (headless)\n"
           "      --serial-log FILE one line per write to the receiver: \"<seconds> <hex bytes>\"; for\n"
           "                        sdr, hamlib and net one per tuning and per busy reading\n"
           "      --screenshot FILE PNG of the screen when the program ends\n"
           "      --text-dump FILE  the text cells of the screen when the program ends\n"
           "  -h, --help            show this help and exit\n"
           "  -V, --version         show the version and exit\n"
           "\n"
           "mok.conf in the working directory may set receiver, device, stations, hit-log, publish,\n"
           "mqtt-ca, station, events, the receiver options (model, rig-file, serial-speed,\n"
           "set-conf, busy, squelch, settle, timeout, source, sample-rate, centre, gain, ppm,\n"
           "iq-speed, retune), the sound (audio-in, audio-out, volume) and the recordings (record,\n"
           "record-preroll, record-hang, record-min, record-format), one name=value a line; the\n"
           "command line wins.\n"
           "A publish= with a password is taken only from a mok.conf that others cannot read.\n"
           "mok import merges a CHIRP CSV or gqrx bookmarks file into the memory file;\n"
           "mok export writes the memory file in one of those formats;\n"
           "mok activity draws the hit log as a PNG and prints the busiest channels;\n"
           "mok collect gathers the hits every station publishes under a topic into one hit log.\n"
#ifndef MOK_HAVE_MQTT
           "This build has no MQTT support (libmosquitto): --publish and mok collect are refused.\n"
#endif
        ;
}

}  // namespace app
