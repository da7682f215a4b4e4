#pragma once
// What the benchmark programs share: their few options, medians of rounds
// run side by side with a baseline, and the line each prints.
#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_machine.h"

namespace bench {

using Clock = std::chrono::steady_clock;

struct Options {
    int rounds = 200;
    std::filesystem::path agent = testing_support::buildDir() / "TorvaNexoryAgent";
    std::filesystem::path updater = testing_support::buildDir() / "TorvaNexoryUpdater";
    std::filesystem::path desktop = testing_support::buildDir() / "TorvaNexory";
};

// --rounds N, --agent FILE, --updater FILE, --desktop FILE (another build's
// programs, for before-and-after figures).
inline Options parseOptions(int argc, char** argv, int defaultRounds) {
    Options options;
    options.rounds = defaultRounds;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--rounds") options.rounds = std::max(1, std::atoi(value.c_str()));
        else if (name == "--agent") options.agent = value;
        else if (name == "--updater") options.updater = value;
        else if (name == "--desktop") options.desktop = value;
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--agent FILE] [--updater FILE] [--desktop FILE]\n", argv[0]);
            std::exit(2);
        }
    }
    return options;
}

// A whole host file's bytes.
inline std::vector<std::uint8_t> bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double microsOf(const std::function<void()>& step) {
    const auto start = Clock::now();
    step();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Each round runs every measure once, in turn, so that the machine's drift
// touches them all alike.
// `after`, untimed, puts back what a step changed, so that no step pays for
// what the one before it left behind.
struct Measure {
    std::string name;
    std::function<void()> step;
    std::vector<double> micros;
    std::function<void()> after = {};
};

inline void runInterleaved(std::vector<Measure>& measures, int rounds) {
    const auto afterwards = [](Measure& measure) {
        if (measure.after) measure.after();
    };
    for (auto& measure : measures) {  // warm-up
        measure.step();
        afterwards(measure);
    }
    for (int round = 0; round < rounds; ++round)
        for (auto& measure : measures) {
            measure.micros.push_back(microsOf(measure.step));
            afterwards(measure);
        }
}

// One line per figure: "<name> median <µs> us" and, against a baseline,
// "ratio <x>".
inline void report(const Measure& measure, const Measure* baseline = nullptr) {
    const double m = median(measure.micros);
    if (baseline != nullptr)
        std::printf("%-44s median %10.1f us   ratio %.2f against %s\n", measure.name.c_str(), m,
                    m / median(baseline->micros), baseline->name.c_str());
    else
        std::printf("%-44s median %10.1f us\n", measure.name.c_str(), m);
    std::fflush(stdout);
}

}  // namespace bench
