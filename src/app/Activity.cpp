/*
 * Turns one or more hit logs into a picture, an HTML page and a printed table. RunActivity reads
 * the options, settles which logs to read and checks both output paths before a log is opened.
 * Every row then goes into one hitlog::Activity, from which the picture and the busiest channels
 * come. GatherRecordings reads the same logs again, since it can only count recordings per channel
 * once those channels are known. Refusals print one line and return 2.
 */
#include "app/Activity.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "app/Options.h"
#include "app/WorkDir.h"
#include "core/StartUp.h"
#include "log/Activity.h"
#include "log/ActivityPage.h"
#include "log/HitLogReader.h"
#include "platform/SafeFile.h"
#include "platform/ScreenOutput.h"
#include "platform/TerminalText.h"
#ifdef MOK_HAVE_SOUND
#include "platform/sound/SoundFile.h"
#endif

namespace app {

namespace {

// Returned for every refusal; help and a period without hits return 0.
constexpr int kRefused = 2;

const char* const kActivityUsage =
    "Usage: mok activity [--dir DIR] [--hit-log FILE] [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--png OUT]\n"
    "                    [--html OUT]\n"
    "Draws the hit log (default: the hit-log of DIR/mok.conf, else DIR/hits.csv) as a 640 x 480 PNG:\n"
    "busy time by frequency and hour of the day, and the busiest channels, also printed here with\n"
    "their recordings. --html writes one page with the picture, the table and the latest recordings\n"
    "to play. At least one of --png and --html. --hit-log given more than once draws all those logs\n"
    "as one; a log of several stations (mok collect) shows each channel as each station heard it.\n";

// The page plays this many of the newest recordings.
constexpr std::size_t kLatestRecordings = 25;

// Seconds of sound in a recording; negative when it cannot be read.
double RecordingSeconds(const std::string& path) {
#ifdef MOK_HAVE_SOUND
    // A file that opens but holds no frames counts as unreadable. In a build without sound support
    // every recording does.
    if (const auto info = sound::ReadSoundInfo(path); info && info->frames > 0) return info->seconds;
#else
    (void)path;
#endif
    return -1;
}

// The recordings the log names: of the busiest channels (count, length),
// and the newest ones with their place relative to `pageFolder`.
struct Recordings {
    // One entry for each of the busiest channels, in the same order.
    std::vector<hitlog::ChannelRecordings> channels;
    std::vector<hitlog::Recording> latest;
    // Set by any row of the period that names a usable recording, even on a channel outside the
    // busiest; it decides whether the recordings table is printed.
    bool any = false;
};

// yyyymmdd of a real date, or nothing.
std::optional<int> ParseDate(const std::string& text) {
    // A fixed time is added so that the reader of full timestamps also checks the date. The result
    // compares as a plain number: 2024-03-09 gives 20240309, which is less than 20240310.
    const auto t = hitlog::ParseIsoTime(text + "T00:00:00Z");
    if (!t) return std::nullopt;
    return t->Date();
}

std::string IsoText(const hitlog::LocalTime& t) {
    char text[32];
    // The remainders cap the digits of each field, so the 19 characters, as in 2024-03-09
    // 07:05:00, and the closing zero fit the buffer.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year % 10000, t.month % 100,
                  t.day % 100, t.hour % 100, t.minute % 100, t.second % 100);
    return text;
}

// A second reading of the log, once the busiest channels are known.
Recordings GatherRecordings(const std::vector<std::string>& logPaths, int from, int to,
                            const std::vector<hitlog::Channel>& busiest, const std::string& html) {
    namespace fs = std::filesystem;
    Recordings found;
    // Channels without recordings stay in the list with zeros.
    for (const auto& c : busiest) found.channels.push_back({c.frequencyHz, c.name, 0, 0, 0});
    std::error_code ec;
    // Without --html there is no page folder, and the list of the newest recordings stays empty.
    const fs::path pageFolder = html.empty() ? fs::path() : fs::absolute(html, ec).parent_path();
    struct Seen {
        std::int64_t endEpoch;
        std::int64_t frequencyHz;
        std::string name, start, audio;  // audio from the page's folder
    };
    std::vector<Seen> newest;
    for (const auto& logPath : logPaths) {
        const fs::path logFolder = fs::absolute(logPath, ec).parent_path();
        hitlog::ReadHitLogFile(logPath, [&](const hitlog::HitRow& row) -> std::optional<std::string> {
            // Both ends of the period belong to it, and 0 leaves that end open.
            if ((from != 0 && row.start.Date() < from) || (to != 0 && row.start.Date() > to))
                return std::nullopt;
            if (!hitlog::TakenAudioPath(row.audio)) return std::nullopt;
            found.any = true;
            // Recordings are named from the folder of their own log, so with several logs each one
            // has its own starting folder.
            const std::string file = (logFolder / std::string(row.audio)).string();
            for (auto& c : found.channels) {
                // Only recordings on the busiest frequencies are opened here; measuring every file
                // of a long log would cost a file access per row.
                if (c.frequencyHz != row.frequencyHz) continue;
                const double seconds = RecordingSeconds(file);
                ++c.count;
                // A recording that cannot be read is counted as missing, and its negative length
                // is kept out of the total.
                if (seconds < 0)
                    ++c.missing;
                else
                    c.seconds += seconds;
            }
            if (html.empty()) return std::nullopt;
            newest.push_back({row.end.Epoch(), row.frequencyHz, std::string(row.name), IsoText(row.start),
                              (logFolder / std::string(row.audio)).string()});
            // Only the newest are kept, whatever the log's length.
            if (newest.size() > 4 * kLatestRecordings) {
                // The list is cut to 25 when the 101st entry arrives, then again after every 76
                // more. An entry dropped here has 25 others that end no earlier, so it is not
                // needed in the final list.
                std::sort(newest.begin(), newest.end(),
                          [](const Seen& a, const Seen& b) { return a.endEpoch > b.endEpoch; });
                newest.resize(kLatestRecordings);
            }
            return std::nullopt;
        });
    }
    // Entries added since the last cut are still unsorted, and with several logs they come from
    // different files.
    std::sort(newest.begin(), newest.end(),
              [](const Seen& a, const Seen& b) { return a.endEpoch > b.endEpoch; });
    // The test matters: resize on a shorter list would fill it up with blank entries.
    if (newest.size() > kLatestRecordings) newest.resize(kLatestRecordings);
    for (const auto& n : newest) {
        const fs::path file = n.audio;
        // The path is worked out from the text alone, without touching the disk. A page in
        // /srv/out and a recording /srv/log/a.mp3 give ../log/a.mp3.
        const std::string relative = file.lexically_normal().lexically_relative(pageFolder).string();
        found.latest.push_back(
            {n.frequencyHz, n.name, n.start, hitlog::UrlPath(relative), RecordingSeconds(file.string())});
    }
    return found;
}

}  // namespace

int RunActivity(int argc, char** argv, std::ostream& out, std::ostream& err) {
    // Prints the line with its control bytes made harmless and hands back the status, so callers
    // can return it directly.
    auto refuse = [&err](const std::string& line) {
        err << "mok activity: " << platform::TerminalSafe(line) << "\n";
        return kRefused;
    };
    // The value of kDir is the letter C, so -C and --dir reach the same case. The others start at
    // 1000, above any character that getopt returns.
    enum { kDir = 'C', kLog = 1000, kFrom, kTo, kPng, kHtml };
    static const option longOptions[] = {
        {"dir", required_argument, nullptr, kDir},   {"hit-log", required_argument, nullptr, kLog},
        {"from", required_argument, nullptr, kFrom}, {"to", required_argument, nullptr, kTo},
        {"png", required_argument, nullptr, kPng},   {"html", required_argument, nullptr, kHtml},
        {"help", no_argument, nullptr, 'h'},         {nullptr, 0, nullptr, 0},
    };
    std::string dir;
    std::vector<std::string> logPaths;  // several: one picture of all their hits
    std::string png, html;
    int from = 0, to = 0;
    opterr = 0;
    // getopt keeps its position in a global, so it is set back to the first argument after the
    // command word.
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, ":C:h", longOptions, nullptr)) != -1) {
        switch (c) {
            case kDir:
                dir = optarg;
                break;
            case kLog:
                logPaths.push_back(optarg);
                break;
            case kFrom:
            case kTo: {
                // Both dates share this code; c tells which variable and which option name to use.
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
            case kHtml:
                html = optarg;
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
    if (png.empty() && html.empty())
        return refuse("--png OUT or --html OUT is needed (see mok activity --help)");
    // Equal dates are accepted and mean a single day.
    if (from != 0 && to != 0 && from > to) return refuse("--from lies after --to");

    const std::filesystem::path base = FindWorkDir(dir);
    // The log the program writes in that directory.
    Options o;
    // mok.conf is read even when --hit-log is given, because its log must still be kept from being
    // overwritten. An error in it refuses the run only when the log has to come from it.
    const auto confPath = (base / kOptionsFile).string();
    const auto confError = ApplyOptionsFileAt(confPath, o);
    const std::string dirLog = o.hitLog == "none" ? std::string() : (base / o.hitLog).string();
    if (logPaths.empty()) {
        if (confError) return refuse(*confError);
        if (o.hitLog == "none") return refuse(confPath + " turns the hit log off (hit-log=none)");
        logPaths.push_back(dirLog);
    }

    // mok.ini's limits frame the band when they hold every hit.
    std::optional<hitlog::Span> limits;
    core::WorkingState st;
    // A missing or unreadable mok.ini is no refusal here; the picture is then drawn without
    // limits.
    if (const auto ini = platform::ReadWholeFile((base / core::kConfigFile).string())) {
        // Limits count only when the low one is above zero and the high one above it. The cast to
        // 64 bits comes before the multiplication, so 30000000 can become 3000000000.
        if (!core::ReadConfiguration(*ini, st) && st.lowLimit > 0 && st.highLimit > st.lowLimit)
            limits = hitlog::Span{static_cast<std::int64_t>(st.lowLimit) * 100,
                                  static_cast<std::int64_t>(st.highLimit) * 100};
    }

    // The picture never goes over a file of the program's, nor anywhere a
    // replace may not write; both are known before the log is read.
    auto own = OwnFiles(base, st.memoryFileName, dirLog);
    // Logs given with --hit-log may lie outside the working directory, so they are added by name.
    own.insert(own.end(), logPaths.begin(), logPaths.end());
    // Both outputs are checked before either is written, so a refused --html path leaves no PNG
    // behind.
    for (const auto& [option, path] : {std::pair{"--png", png}, std::pair{"--html", html}}) {
        if (path.empty()) continue;
        if (auto refused = RefuseOwnFile(option, path, own)) return refuse(*refused);
        std::string target;
        if (auto refused = platform::WriteTarget(path, target))
            return refuse(std::string(option) + " " + path + ": " + *refused);
    }

    // One object takes the rows of all the logs, which is what joins them into one picture.
    hitlog::Activity activity(from, to);
    for (const auto& logPath : logPaths) {
        const auto read = hitlog::ReadHitLogFile(
            logPath, [&activity](const hitlog::HitRow& row) { return activity.Add(row); });
        // Appends only: GCC 12 misreads joined temporaries here (-Wrestrict).
        auto where = [&logPath](const hitlog::ReadError& e) {
            std::string text = logPath;
            // Gives, for example, hits.csv:12: and the reason; an error without a line number
            // leaves the number out.
            if (e.line > 0) text.append(":").append(std::to_string(e.line));
            return text.append(": ").append(e.reason);
        };
        // An error ends the run before any output is written, while a torn log only gives a
        // warning and its hits still count.
        if (read.error) return refuse(where(*read.error));
        if (read.torn) err << "mok activity: " << platform::TerminalSafe(where(*read.torn)) << "\n";
    }

    platform::Framebuffer fb;
    hitlog::DrawActivity(fb, activity, limits);
    if (!png.empty()) {
        if (auto error = platform::WritePng(fb, png)) return refuse(*error);
    }
    const auto busiest = activity.Busiest(hitlog::kTableRows);
    // Runs without --html too, because the printed table needs the counts and lengths.
    const auto recordings = GatherRecordings(logPaths, from, to, busiest, html);
    std::string logNames;
    for (const auto& logPath : logPaths) logNames += (logNames.empty() ? "" : ", ") + logPath;
    if (!html.empty()) {
        hitlog::Page page;
        page.title = "mok activity of " + std::filesystem::path(logPaths.front()).filename().string();
        // Three logs give a title such as: mok activity of hits.csv and 2 more.
        if (logPaths.size() > 1) page.title += " and " + std::to_string(logPaths.size() - 1) + " more";
        std::string bytes;
        // The PNG is collected in memory, so the page can carry the picture inside itself and
        // needs no second file.
        const auto encoded = platform::EncodePng(fb, [&bytes](const std::uint8_t* data, std::size_t size) {
            bytes.append(reinterpret_cast<const char*>(data), size);
            return true;
        });
        if (encoded) return refuse(*encoded);
        page.pngBase64 = hitlog::Base64(bytes);
        page.busiest = busiest;
        page.recorded = recordings.channels;
        page.latest = recordings.latest;
        if (auto error = platform::ReplaceFile(html, hitlog::ActivityHtml(page), ".mok-activity"))
            return refuse("--html " + html + ": " + *error);
    }

    // By now the picture and the page are written, so an empty period still gives its files and
    // status 0.
    if (activity.Hits() == 0) {
        out << "no hits in " << platform::TerminalSafe(logNames)
            << (from != 0 || to != 0 ? " in that period" : "") << "\n";
        return 0;
    }
    for (const auto& line : hitlog::ChannelTable(busiest)) out << line << "\n";
    if (recordings.any) {
        out << "\n";
        for (const auto& line : hitlog::RecordingTable(recordings.channels)) out << line << "\n";
    }
    return 0;
}

}  // namespace app
