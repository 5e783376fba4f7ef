#include "app/Activity.h"

#include <getopt.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "app/Options.h"
#include "app/WorkDir.h"
#include "core/StartUp.h"
#include "log/Activity.h"
#include "log/HitLogReader.h"
#include "platform/SafeFile.h"
#include "platform/ScreenOutput.h"
#include "platform/TerminalText.h"

namespace app {

namespace {

constexpr int kRefused = 2;

const char* const kActivityUsage =
    "Usage: mok activity [--dir DIR] [--hit-log FILE] [--from YYYY-MM-DD] [--to YYYY-MM-DD] --png OUT\n"
    "Draws the hit log (default: the hit-log of DIR/mok.conf, else DIR/hits.csv) as a 640 x 480 PNG:\n"
    "busy time by frequency and hour of the day, and the busiest channels, also printed here.\n";

// yyyymmdd of a real date, or nothing.
std::optional<int> ParseDate(const std::string& text) {
    const auto t = hitlog::ParseIsoTime(text + "T00:00:00Z");
    if (!t) return std::nullopt;
    return t->Date();
}

}  // namespace

int RunActivity(int argc, char** argv, std::ostream& out, std::ostream& err) {
    auto refuse = [&err](const std::string& line) {
        err << "mok activity: " << platform::TerminalSafe(line) << "\n";
        return kRefused;
    };
    enum { kDir = 'C', kLog = 1000, kFrom, kTo, kPng };
    static const option longOptions[] = {
        {"dir", required_argument, nullptr, kDir},
        {"hit-log", required_argument, nullptr, kLog},
        {"from", required_argument, nullptr, kFrom},
        {"to", required_argument, nullptr, kTo},
        {"png", required_argument, nullptr, kPng},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    std::string dir;
    std::string logPath, png;
    int from = 0, to = 0;
    opterr = 0;
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, ":C:h", longOptions, nullptr)) != -1) {
        switch (c) {
            case kDir:
                dir = optarg;
                break;
            case kLog:
                logPath = optarg;
                break;
            case kFrom:
            case kTo: {
                const auto date = ParseDate(optarg);
                if (!date)
                    return refuse(std::string(c == kFrom ? "--from" : "--to") + " wants YYYY-MM-DD, not '" +
                                  platform::Echoed(optarg) + "'");
                (c == kFrom ? from : to) = *date;
                break;
            }
            case kPng:
                png = optarg;
                break;
            case 'h':
                out << kActivityUsage;
                return 0;
            case ':':
                return refuse("option " + platform::Echoed(argv[optind - 1]) + " needs a value");
            default:
                return refuse("unknown option " + platform::Echoed(argv[optind - 1]) +
                              " (see mok activity --help)");
        }
    }
    if (optind < argc) return refuse("unexpected argument '" + platform::Echoed(argv[optind]) + "'");
    if (png.empty()) return refuse("--png OUT is needed (see mok activity --help)");
    if (from != 0 && to != 0 && from > to) return refuse("--from lies after --to");

    const std::filesystem::path base = FindWorkDir(dir);
    // The log the program writes in that directory.
    Options o;
    const auto confPath = (base / kOptionsFile).string();
    const auto confError = ApplyOptionsFileAt(confPath, o);
    const std::string dirLog = o.hitLog == "none" ? std::string() : (base / o.hitLog).string();
    if (logPath.empty()) {
        if (confError) return refuse(*confError);
        if (o.hitLog == "none") return refuse(confPath + " turns the hit log off (hit-log=none)");
        logPath = dirLog;
    }

    // mok.ini's limits frame the band when they hold every hit.
    std::optional<hitlog::Span> limits;
    core::WorkingState st;
    if (const auto ini = platform::ReadWholeFile((base / core::kConfigFile).string())) {
        if (!core::ReadConfiguration(*ini, st) && st.lowLimit > 0 && st.highLimit > st.lowLimit)
            limits = hitlog::Span{static_cast<std::int64_t>(st.lowLimit) * 100,
                                  static_cast<std::int64_t>(st.highLimit) * 100};
    }

    // The picture never goes over a file of the program's, nor anywhere a
    // replace may not write; both are known before the log is read.
    auto own = OwnFiles(base, st.memoryFileName, dirLog);
    own.push_back(logPath);
    if (auto refused = RefuseOwnFile("--png", png, own)) return refuse(*refused);
    std::string target;
    if (auto refused = platform::WriteTarget(png, target)) return refuse("--png " + png + ": " + *refused);

    hitlog::Activity activity(from, to);
    const auto read =
        hitlog::ReadHitLogFile(logPath, [&activity](const hitlog::HitRow& row) { return activity.Add(row); });
    // Appends only: GCC 12 misreads joined temporaries here (-Wrestrict).
    auto where = [&logPath](const hitlog::ReadError& e) {
        std::string text = logPath;
        if (e.line > 0) text.append(":").append(std::to_string(e.line));
        return text.append(": ").append(e.reason);
    };
    if (read.error) return refuse(where(*read.error));
    if (read.torn) err << "mok activity: " << platform::TerminalSafe(where(*read.torn)) << "\n";

    platform::Framebuffer fb;
    hitlog::DrawActivity(fb, activity, limits);
    if (auto error = platform::WritePng(fb, png)) return refuse(*error);

    if (activity.Hits() == 0) {
        out << "no hits in " << platform::TerminalSafe(logPath)
            << (from != 0 || to != 0 ? " in that period" : "") << "\n";
        return 0;
    }
    for (const auto& line : hitlog::ChannelTable(activity.Busiest(hitlog::kTableRows))) out << line << "\n";
    return 0;
}

}  // namespace app
