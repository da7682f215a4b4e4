// Taking the plug-in binary out of an archive held in memory: a binary
// stored uncompressed is the archive's own bytes (a view, no copy), one
// compressed is inflated; an entry whose headers disagree is read through
// the ZIP reader instead.
#include "app/install/delivery_archive.h"

#include <gtest/gtest.h>

#include "common/plugins/plugin_format.h"
#include "support/pe_image_writer.h"

namespace {

using namespace torva::nexory;
const std::string binaryEntry = "Sonwick.vst3/Contents/x86_64-win/Sonwick.vst3";

ArchiveBytes zipOf(const std::string& bytes, int compression) {
    juce::ZipFile::Builder builder;
    builder.addEntry(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), compression,
                     juce::String(binaryEntry), juce::Time());
    juce::MemoryOutputStream out;
    builder.writeToStream(out, nullptr);
    const auto* data = static_cast<const std::uint8_t*>(out.getData());
    return std::make_shared<const std::vector<std::uint8_t>>(data, data + out.getDataSize());
}

bool inside(const BinaryBytes& view, const std::vector<std::uint8_t>& whole) {
    return view.data() >= whole.data() && view.data() + view.size() <= whole.data() + whole.size();
}

TEST(DeliveryArchiveTest, AStoredBinaryIsAViewAndACompressedOneIsTakenOut) {
    const auto image = testing_support::pluginImage("Sonwick", "2.0.0", "b2", "VST3");
    std::string binary(image.begin(), image.end());
    binary.resize(300000, 'z');  // compresses well
    const auto* vst3 = plugins::formatById("vst3");
    std::string reason;
    for (const int compression : {0, 9}) {
        SCOPED_TRACE(compression);
        const ArchiveBytes zip = zipOf(binary, compression);
        const DeliveryArchive opened = checkDeliveryArchive(*vst3, zip, reason);
        ASSERT_TRUE(opened.ok) << reason;
        EXPECT_EQ(opened.name, "Sonwick.vst3");
        EXPECT_EQ(std::string(opened.bytes.begin(), opened.bytes.end()), binary);
        EXPECT_EQ(inside(opened.bytes, *zip), compression == 0);
        EXPECT_EQ(storedEntry(*zip, binaryEntry, binary.size()).has_value(), compression == 0);
    }

    // The local header naming another entry than the directory: no view.
    const ArchiveBytes stored = zipOf(binary, 0);
    std::vector<std::uint8_t> renamed = *stored;
    renamed[30] ^= 1;  // the first letter of the local header's name
    EXPECT_FALSE(storedEntry(renamed, binaryEntry, binary.size()));
    EXPECT_FALSE(storedEntry(*stored, binaryEntry, binary.size() + 1));
    EXPECT_FALSE(storedEntry(std::vector<std::uint8_t>(21, 0), binaryEntry, 1));
}

}  // namespace
