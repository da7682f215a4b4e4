// What outside names cost the framework's process-wide name pool, at 1×, 2×
// and 4× the names:
// - the feed's XML reader on documents of distinct attribute names, 64 an
//   element, in descending and in ascending order (the pool is one sorted
//   array: a name pooled in front of the others moves them all);
// - one collection of the pool after a text of 180 000 names was dropped,
//   with names held that sort after them (a collection that removes one
//   name at a time moves every held name after it, once per name dropped);
// - one text read by each of four threads while a fifth collects the pool
//   again and again, against the same text read alone.
//   build/bench/name_pool_bench [--rounds N]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/update/bounded_xml.h"
#include "bench_figures.h"
#include "common/base/json_reader.h"

namespace {

namespace json = torva::nexory::json;
namespace updates = torva::nexory::updates;

void collect() { juce::StringPool::getGlobalPool().garbageCollect(); }

// XML names of three characters in ascending byte order: 53 × 64 × 64 of them.
std::vector<std::string> xmlNames(std::size_t count) {
    std::string first = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    std::string next = "-.0123456789" + first;
    std::sort(first.begin(), first.end());
    std::sort(next.begin(), next.end());
    std::vector<std::string> names;
    for (const char a : first)
        for (const char b : next)
            for (const char c : next) {
                if (names.size() == count) return names;
                names.push_back({a, b, c});
            }
    return names;
}

std::string feedOf(const std::vector<std::string>& names, bool descending) {
    std::string text = "<r>";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i % 64 == 0) text += i == 0 ? "<e" : "/><e";
        text += ' ' + names[descending ? names.size() - 1 - i : i] + "=\"\"";
    }
    return text + "/></r>";
}

std::string objectOf(const std::string& prefix, std::size_t count) {
    std::string text = "{";
    for (std::size_t i = 0; i < count; ++i) text += (i == 0 ? "\"" : ",\"") + prefix + std::to_string(i) + "\":0";
    return text + "}";
}

// Every distinct name allowed: the figures are of the pool, not of the bound.
const json::Limits unbounded{.maxBytes = 64u << 20, .maxDepth = 64, .maxNames = 1u << 24};
const updates::XmlBounds unboundedXml{.maxNames = 1u << 24};

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options = bench::parseOptions(argc, argv, 3);
    const std::size_t scales[] = {1, 2, 4};

    // The feed: 30 000 names at 1×; the documents are read as sent and,
    // to show what the pool alone costs, with no bound on names.
    for (const bool bounded : {true, false})
        for (const std::size_t scale : scales) {
            const auto names = xmlNames(30000 * scale);
            bench::Measure descending{"feed of " + std::to_string(names.size()) + " names, descending", {}, {}};
            bench::Measure ascending{"  the same, ascending", {}, {}};
            std::string outcome;
            for (int round = 0; round <= options.rounds; ++round)
                for (auto* measure : {&descending, &ascending}) {
                    const std::string feed = feedOf(names, measure == &descending);
                    bool read = false;
                    const double micros = bench::microsOf([&] {
                        read = updates::parseBoundedXml(feed, bounded ? updates::XmlBounds{} : unboundedXml) != nullptr;
                    });
                    collect();
                    outcome = (read ? "read, " : "refused, ") + std::to_string(feed.size()) + " bytes";
                    if (round > 0) measure->micros.push_back(micros);
                }
            std::printf("%s (%s)\n", bounded ? "as sent" : "no bound on names", outcome.c_str());
            bench::report(descending);
            bench::report(ascending, &descending);
        }

    // One collection after 180 000 names were dropped, 10 000 held at 1×.
    const std::string dropped = objectOf("a", 180000);
    for (const std::size_t scale : scales) {
        std::vector<juce::Identifier> held;
        for (std::size_t i = 0; i < 10000 * scale; ++i) held.emplace_back("z" + juce::String(static_cast<int>(i)));
        bench::Measure collection{"collection, 180000 dropped, " + std::to_string(held.size()) + " held", {}, {}};
        for (int round = 0; round <= options.rounds; ++round) {
            if (!json::parseStrict(dropped, unbounded).ok) return 1;
            const double micros = bench::microsOf(collect);
            if (round > 0) collection.micros.push_back(micros);
        }
        bench::report(collection);
        held.clear();
        collect();
    }

    // Four readers and one collecting thread: 45 000 new names a text at 4×.
    for (const std::size_t scale : scales) {
        const std::size_t count = 11250 * scale;
        std::vector<juce::Identifier> held;
        for (std::size_t i = 0; i < 10000 * scale; ++i) held.emplace_back("z" + juce::String(static_cast<int>(i)));
        bench::Measure alone{"text of " + std::to_string(count) + " names, read alone", {}, {}};
        bench::Measure together{"  the same, 4 readers and a collector", {}, {}};
        for (int round = 0; round <= options.rounds; ++round) {
            const std::string text = objectOf("r" + std::to_string(round) + "_", count);
            const double micros = bench::microsOf([&] { json::parseStrict(text, unbounded); });
            collect();
            if (round > 0) alone.micros.push_back(micros);
        }
        std::atomic<bool> reading{true};
        std::thread collector([&reading] {
            while (reading) collect();
        });
        std::vector<std::thread> readers;
        std::vector<std::vector<double>> times(4);
        for (std::size_t r = 0; r < 4; ++r)
            readers.emplace_back([&, r] {
                for (int round = 0; round <= options.rounds; ++round) {
                    const std::string text = objectOf("t" + std::to_string(r) + "_" + std::to_string(round) + "_", count);
                    const double micros = bench::microsOf([&] { json::parseStrict(text, unbounded); });
                    if (round > 0) times[r].push_back(micros);
                }
            });
        for (auto& reader : readers) reader.join();
        reading = false;
        collector.join();
        for (const auto& t : times) together.micros.insert(together.micros.end(), t.begin(), t.end());
        bench::report(alone);
        bench::report(together, &alone);
        held.clear();
        collect();
    }
    return 0;
}
