#pragma once
// The Sonwick VST3 archive as the store's download server hands it out: the
// bundle zipped around its binary, the store double's answer carrying it,
// and the delivery the catalogue lists for it.
#include <string>

#include <juce_core/juce_core.h>

#include "common/base/sha256_hex.h"
#include "common/catalogue/installation_block.h"

namespace install_testing {

inline const std::string sonwickDownloadPath =
    "/api/nexory/download/sonwick-2-0-0-vst3-0123456789abcdef0123456789abcdef0123";

// Lower-case hexadecimal, as the store double's "body_hex" takes bytes.
inline std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

// The store double's answer list: one 200 whose body is the bytes.
inline std::string answerWith(const std::string& bytes) {
    return "[{\"status\": 200, \"body_hex\": \"" + hexOf(bytes) + "\"}]";
}

// Sonwick.vst3/Contents/x86_64-win/Sonwick.vst3 holding the binary.
inline std::string vst3ArchiveOf(const std::string& binary) {
    juce::ZipFile::Builder builder;
    builder.addEntry(new juce::MemoryInputStream(binary.data(), binary.size(), true), 0,
                     "Sonwick.vst3/Contents/x86_64-win/Sonwick.vst3", juce::Time());
    juce::MemoryOutputStream out;
    builder.writeToStream(out, nullptr);
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

// Build b2 of Sonwick 2.0.0 with the archive at sonwickDownloadPath, as the
// catalogue checks it against the download origin; void when refused.
inline juce::var sonwickDelivery(const std::string& archive, const std::string& downloadOrigin, juce::String& issue) {
    const std::string block = R"({"schemaVersion": 1, "productId": "sonwick", "buildId": "b2", "version": "2.0.0",)"
                              R"( "artifacts": [{"format": "vst3", "sha256": ")" +
                              torva::nexory::sha256Hex(archive) + R"(", "size": )" + std::to_string(archive.size()) +
                              R"(, "path": ")" + sonwickDownloadPath + "\"}]}";
    return torva::nexory::parseInstallation(juce::JSON::parse(juce::String(block)), "sonwick",
                                            juce::String(downloadOrigin), issue);
}

}  // namespace install_testing
