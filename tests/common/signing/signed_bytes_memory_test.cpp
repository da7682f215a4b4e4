#include "common/signing/signed_bytes_memory.h"

#include <gtest/gtest.h>

namespace {

using torva::nexory::SignedBytesMemory;

constexpr platform::FileTime second = 10000000;

platform::FileInfo fileAt(std::uint64_t index, platform::FileTime changed) {
    platform::FileInfo info;
    info.kind = platform::EntryKind::file;
    info.id = {1, index};
    info.size = 4096;
    info.lastWriteTime = changed;
    info.changeTime = changed;
    return info;
}

SignedBytesMemory::Digest digestOf(std::uint8_t seed) {
    SignedBytesMemory::Digest digest{};
    digest.fill(seed);
    return digest;
}

// A digest answers only for the file as it was hashed: any change of its
// identity, size or times misses, and a file changed within the last two
// seconds (one tick of a coarse file clock) is not kept at all.
TEST(SignedBytesMemory, AnswersOnlyForTheFileAsItWasHashed) {
    const platform::FileTime changed = 1000 * second;
    const platform::FileInfo file = fileAt(7, changed);
    SignedBytesMemory memory;

    memory.keep(file, digestOf(1), changed + 1 * second);
    EXPECT_FALSE(memory.find(file)) << "changed too recently";
    memory.keep(file, digestOf(1), changed + 3 * second);
    ASSERT_TRUE(memory.find(file));
    EXPECT_EQ(*memory.find(file), digestOf(1));

    const struct Case {
        const char* what;
        void (*change)(platform::FileInfo&);
    } cases[] = {
        {"another file", [](platform::FileInfo& f) { f.id.index = 8; }},
        {"another size", [](platform::FileInfo& f) { f.size += 1; }},
        {"written since", [](platform::FileInfo& f) { f.lastWriteTime += 1; }},
        {"changed since", [](platform::FileInfo& f) { f.changeTime += 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::FileInfo other = file;
        c.change(other);
        EXPECT_FALSE(memory.find(other));
    }

    // The file changed and hashed again: only its new digest is kept.
    const platform::FileInfo rewritten = fileAt(7, changed + 10 * second);
    memory.keep(rewritten, digestOf(2), changed + 20 * second);
    EXPECT_FALSE(memory.find(file));
    EXPECT_EQ(*memory.find(rewritten), digestOf(2));
}

// A bounded number of files: the oldest goes first.
TEST(SignedBytesMemory, KeepsAFewFilesAndLetsTheOldestGo) {
    SignedBytesMemory memory;
    for (std::uint64_t i = 1; i <= 17; ++i) memory.keep(fileAt(i, second), digestOf(static_cast<std::uint8_t>(i)), 100 * second);
    EXPECT_FALSE(memory.find(fileAt(1, second)));
    for (std::uint64_t i = 2; i <= 17; ++i) EXPECT_TRUE(memory.find(fileAt(i, second))) << i;
}

}  // namespace
