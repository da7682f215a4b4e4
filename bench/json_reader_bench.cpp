// The strict JSON reader on one object of N distinct member names against
// an array of the same N texts, each followed by a number (the same bytes
// but for the colons): reading must stay linear in the text's size whatever
// the names, their order and what was read before. The names come shuffled
// and every round reads names never read before. The framework keeps member
// names in one process-wide sorted pool and drops the unheld ones at most
// every 30 s, so a running program reads a text with the names of the texts
// before it still pooled: each round clears the pool, reads a first object
// whose names all sort after the next one's, drops it, and then reads the
// object measured.
//   build/bench/json_reader_bench [--rounds N]
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "common/base/json_reader.h"

namespace {

namespace json = torva::nexory::json;

// Names of a prefix, the set's own two letters and a number: "ab0" to "ab179999".
std::vector<std::string> shuffledNames(std::size_t count, int set, const std::string& prefix = {}) {
    const std::string letters =
        prefix + std::string{static_cast<char>('a' + set / 26 % 26), static_cast<char>('a' + set % 26)};
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) names.push_back(letters + std::to_string(i));
    std::mt19937 order(20260307u + static_cast<unsigned>(set));
    std::shuffle(names.begin(), names.end(), order);
    return names;
}

std::string objectOf(const std::vector<std::string>& names) {
    std::string text = "{";
    for (const auto& name : names) text += (text.size() > 1 ? ",\"" : "\"") + name + "\":0";
    return text + "}";
}

std::string arrayOf(const std::vector<std::string>& names) {
    std::string text = "[";
    for (const auto& name : names) text += (text.size() > 1 ? ",\"" : "\"") + name + "\",0";
    return text + "]";
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options = bench::parseOptions(argc, argv, 7);
    int set = 0;
    for (const std::size_t count : {std::size_t{20000}, std::size_t{180000}}) {
        // Per round and for the warm-up: the array, the first object (its
        // names start with "z", the measured ones with "a") and the object.
        std::vector<std::string> arrays;
        std::vector<std::string> firsts;
        std::vector<std::string> objects;
        for (int round = 0; round <= options.rounds; ++round) {
            const auto names = shuffledNames(count, ++set);
            arrays.push_back(arrayOf(names));
            objects.push_back(objectOf(names));
            firsts.push_back(objectOf(shuffledNames(count, set, "z")));
        }
        bool failed = false;
        // Past the bound on distinct names: the figures are the reader's.
        const json::Limits room{.maxNames = 1u << 20};
        const auto read = [&failed, &room](const std::string& text) { failed |= !json::parseStrict(text, room).ok; };
        bench::Measure array{"json array of " + std::to_string(count) + " texts", {}, {}};
        bench::Measure first{"json object of " + std::to_string(count) + " names", {}, {}};
        bench::Measure after{"  the same, read after one of later names", {}, {}};
        for (int round = 0; round <= options.rounds; ++round) {
            const bool warmUp = round == 0;
            const double arrayTime = bench::microsOf([&] { read(arrays[round]); });
            juce::StringPool::getGlobalPool().garbageCollect();
            const double firstTime = bench::microsOf([&] { read(firsts[round]); });
            const double afterTime = bench::microsOf([&] { read(objects[round]); });
            if (warmUp) continue;
            array.micros.push_back(arrayTime);
            first.micros.push_back(firstTime);
            after.micros.push_back(afterTime);
        }
        juce::StringPool::getGlobalPool().garbageCollect();
        if (failed) {
            std::fprintf(stderr, "json_reader_bench: a text was refused\n");
            return 1;
        }
        std::printf("%zu bytes of object text, %zu of array text\n", objects.front().size(), arrays.front().size());
        bench::report(array);
        bench::report(first, &array);
        bench::report(after, &array);
    }
    return 0;
}
