#include "common/plugin_engine/plugin_source.h"

#include "common/base/sha256_hex.h"
#include "platform/crypto/cng_hash.h"
#include "support/test_pki.h"
#include "tests/common/plugin_engine/plugin_test_support.h"

namespace {

using namespace plugin_testing;
using torva::nexory::plugins::PluginSource;

class PluginSourceTest : public PluginEngineTest {
protected:
    // A file of `size` bytes in a pattern no block boundary hides.
    std::vector<std::uint8_t> fileOf(const std::string& path, std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4099);
        EXPECT_EQ(platform::writeFileReplacing(path, std::string(bytes.begin(), bytes.end())), platform::winerr::success);
        return bytes;
    }
    bool noStagingCopies() { return platform::listFolder(programFolder, "plugin-*.incoming")->empty(); }
};

// A file over several blocks: the staging copy holds its very bytes, the
// digest is theirs, and the copy goes with the source.
TEST_F(PluginSourceTest, AFileIsCopiedAndHashedInOnePassAndItsCopyGoesWithIt) {
    const std::string path = programFolder + "\\request.bin";
    const auto bytes = fileOf(path, 2 * 1048576 + 12345);
    auto file = platform::openFile(path, platform::accessRead, platform::shareRead, platform::Disposition::openExisting);
    ASSERT_TRUE(file);
    {
        PluginSource source(*file, bytes.size(), programFolder);
        EXPECT_EQ(source.digest(), torva::nexory::sha256Hex(bytes));
        const std::string staged = source.staged();
        ASSERT_FALSE(staged.empty());
        EXPECT_TRUE(read(staged) == bytesText(bytes));
        EXPECT_EQ(source.staged(), staged);  // made once
    }
    EXPECT_TRUE(noStagingCopies());
}

// A file shorter than it was said to be (cut while held) has no digest and
// leaves no copy; bytes in memory stage the same way a file does.
TEST_F(PluginSourceTest, ACutFileHasNoDigestAndMemoryStagesAsAFileDoes) {
    const std::string path = programFolder + "\\request.bin";
    const auto bytes = fileOf(path, 300000);
    auto file = platform::openFile(path, platform::accessRead, platform::shareRead, platform::Disposition::openExisting);
    ASSERT_TRUE(file);
    {
        PluginSource cut(*file, bytes.size() + 1, programFolder);
        EXPECT_EQ(cut.digest(), "");
        EXPECT_EQ(cut.staged(), "");
        EXPECT_TRUE(noStagingCopies());
    }
    PluginSource inMemory(bytes, programFolder);
    EXPECT_EQ(inMemory.digest(), torva::nexory::sha256Hex(bytes));
    const std::string staged = inMemory.staged();
    ASSERT_FALSE(staged.empty());
    EXPECT_TRUE(read(staged) == bytesText(bytes));
}

// The part a signature trailer covers is hashed in the same pass, from a
// file or from memory; bytes without a trailer have no such digest.
TEST_F(PluginSourceTest, TheSignedBytesAreHashedOnTheWay) {
    const std::string path = programFolder + "\\signed.bin";
    auto bytes = fileOf(path, 2 * 1048576 + 999);
    ASSERT_TRUE(testing_support::signWithTestSigner(machine.host(path), "maker-signer"));
    const std::string signedText = testing_support::readHostFile(machine.host(path));
    const std::vector<std::uint8_t> signedBytes(signedText.begin(), signedText.end());
    platform::cng::Sha256Hash part;
    part.update(std::span(bytes));
    const auto expected = part.finish();

    auto file = platform::openFile(path, platform::accessRead, platform::shareRead, platform::Disposition::openExisting);
    ASSERT_TRUE(file);
    PluginSource fromFile(*file, signedBytes.size(), programFolder);
    EXPECT_EQ(fromFile.digest(), torva::nexory::sha256Hex(signedBytes));
    ASSERT_NE(fromFile.signedBytesDigest(), nullptr);
    EXPECT_EQ(*fromFile.signedBytesDigest(), expected);

    PluginSource inMemory(signedBytes, programFolder);
    (void)inMemory.digest();
    ASSERT_NE(inMemory.signedBytesDigest(), nullptr);
    EXPECT_EQ(*inMemory.signedBytesDigest(), expected);

    PluginSource plain(bytes, programFolder);
    (void)plain.digest();
    EXPECT_EQ(plain.signedBytesDigest(), nullptr);
}

}  // namespace
