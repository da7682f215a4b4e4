// The strict JSON reader on one object of N distinct member names against
// an array of the same N texts, each followed by a number (the same bytes
// but for the colons): reading must stay linear in the text's size whatever
// the names and their order. The names come shuffled, and every round reads
// names never read before; the framework keeps member names in one
// process-wide pool, which each round first clears of the names no longer
// held, as the framework itself does every 30 s.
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

// Names of the set's own two letters and a number: "ab0" to "ab179999".
std::vector<std::string> shuffledNames(std::size_t count, int set) {
    const std::string letters{static_cast<char>('a' + set / 26 % 26), static_cast<char>('a' + set % 26)};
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
        // One text per round and one for the warm-up, each of its own names.
        std::vector<std::string> objects;
        std::vector<std::string> arrays;
        for (int round = 0; round <= options.rounds; ++round) {
            const auto names = shuffledNames(count, ++set);
            objects.push_back(objectOf(names));
            arrays.push_back(arrayOf(names));
        }
        bool failed = false;
        std::size_t nextArray = 0;
        std::size_t nextObject = 0;
        const auto read = [&failed](const std::string& text) {
            juce::StringPool::getGlobalPool().garbageCollect();
            failed |= !json::parseStrict(text).ok;
        };
        std::vector<bench::Measure> measures;
        measures.push_back({"json array of " + std::to_string(count) + " texts", [&] { read(arrays[nextArray++]); }});
        measures.push_back({"json object of " + std::to_string(count) + " names", [&] { read(objects[nextObject++]); }});
        bench::runInterleaved(measures, options.rounds);
        if (failed) {
            std::fprintf(stderr, "json_reader_bench: a text was refused\n");
            return 1;
        }
        std::printf("%zu bytes of object text, %zu of array text\n", objects.front().size(), arrays.front().size());
        bench::report(measures[0]);
        bench::report(measures[1], &measures[0]);
    }
    return 0;
}
