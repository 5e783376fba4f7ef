// The tests' synthesizer from the command line, for the benchmarks and for
// trying the SDR link by hand:
//   mok_iqsynth --plan FILE --rate R --centre HZ --seconds S --format cu8|cs8|cs16|cf32 --out PATH [--sigmf]
// The plan is IqSynth.h's text form; with --sigmf PATH is the pair's base name.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "sdr_support/IqSynth.h"

int main(int argc, char** argv) {
    std::string planFile, out, format = "cu8";
    double rate = 2.4e6, centre = 145e6, seconds = 1;
    bool sigmf = false;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--sigmf") {
            sigmf = true;
            continue;
        }
        if (i + 1 >= argc) return 2;
        const std::string value = argv[++i];
        if (name == "--plan") planFile = value;
        if (name == "--rate") rate = std::stod(value);
        if (name == "--centre") centre = std::stod(value);
        if (name == "--seconds") seconds = std::stod(value);
        if (name == "--format") format = value;
        if (name == "--out") out = value;
    }
    std::ifstream in(planFile);
    std::stringstream text;
    text << in.rdbuf();
    iqsynth::Plan plan = iqsynth::ParsePlan(text.str());
    plan.sampleRate = rate;
    plan.centreHz = centre;
    const auto f = sdr::FormatOfExtension("." + format);
    if (!f || out.empty()) {
        std::fprintf(stderr, "usage: see the file's head\n");
        return 2;
    }
    if (sigmf)
        iqsynth::WriteSigmf(plan, seconds, *f, out);
    else
        iqsynth::WriteRaw(plan, seconds, *f, out);
    return 0;
}
