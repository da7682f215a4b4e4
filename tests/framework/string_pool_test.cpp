// The framework's name pool as this build compiles it: a collection drops
// every name nobody holds, keeps the held ones where the pool's search finds
// them, and costs one pass over the pool.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

juce::String numbered(char prefix, int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%c%06d", prefix, n);
    return text;
}

double secondsOf(const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Removed one at a time from the back, each name dropped moved every held
// name after it: 180000 dropped names with 40000 held took 13.9 s, with the
// pool's lock held throughout.
TEST(StringPool, ACollectionCostsOnePassAndKeepsTheHeldNamesFound) {
    juce::StringPool& pool = juce::StringPool::getGlobalPool();
    pool.garbageCollect();
    // Both made in ascending order, each at the pool's end; the held sort after the dropped.
    std::vector<juce::Identifier> dropped;
    const double making = secondsOf([&] {
        for (int i = 0; i < 100000; ++i) dropped.emplace_back(numbered('a', i));
    });
    std::vector<juce::Identifier> held;
    for (int i = 0; i < 20000; ++i) held.emplace_back(numbered('z', i));
    dropped.clear();

    const double collecting = secondsOf([&] { pool.garbageCollect(); });
    EXPECT_LT(collecting, 2 * making + 0.02);

    for (int i = 0; i < 20000; i += 997) EXPECT_TRUE(juce::Identifier(numbered('z', i)) == held[static_cast<std::size_t>(i)]);
    // A dropped name pooled again is one name again, among the held ones' order.
    const juce::Identifier again(numbered('a', 5));
    EXPECT_TRUE(juce::Identifier(numbered('a', 5)) == again);
    EXPECT_TRUE(juce::Identifier(numbered('z', 0)) == held.front());
    EXPECT_TRUE(juce::Identifier(numbered('z', 19999)) == held.back());
}

}  // namespace
