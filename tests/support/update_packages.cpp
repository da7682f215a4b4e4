/*
 * Builds update test data in memory and runs the version patcher for real programs. Images are
 * filler with a version block laid over it; package and feed signatures read a key from the build
 * folder and share one signing routine, so both need the build to have made those keys. A signed
 * feed is the document followed by a comment that carries its signature and length.
 */
#include "support/update_packages.h"

#include <sodium.h>

#include <stdexcept>

#include "platform/processes/process.h"
#include "support/little_endian.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"
#include "tools/package_writer.h"

namespace fs = std::filesystem;
namespace writer = torva::nexory::package_writer;

namespace testing_support {
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes versionBlock(std::uint16_t major, std::uint16_t minor, std::uint16_t patch, std::uint16_t build) {
    // The 92 bytes are a 40-byte head and a 52-byte value, the sizes written at offsets 0 and 2.
    // The 15 key characters take two bytes each from offset 6 to 36, and the zeros up to 40 end
    // and pad the key.
    Bytes b(92, 0);
    put16(b, 0, 92);
    put16(b, 2, 52);
    const std::string_view key = "VS_VERSION_INFO";
    for (std::size_t i = 0; i < key.size(); ++i) put16(b, 6 + 2 * i, static_cast<std::uint8_t>(key[i]));
    put32(b, 40, 0xFEEF04BDu);
    put32(b, 48, (std::uint32_t{major} << 16) | minor);
    put32(b, 52, (std::uint32_t{patch} << 16) | build);
    return b;
}

Bytes imageWithVersion(std::uint16_t major, std::uint16_t minor, std::uint16_t patch, std::uint16_t build,
                       std::size_t size, std::size_t offset) {
    Bytes image(size, 0);
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>('A' + i % 23);
    const Bytes block = versionBlock(major, minor, patch, build);
    // The image does not grow, so offset + 92 must not exceed size. The defaults use bytes 200 to
    // 291 of 600.
    std::copy(block.begin(), block.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
    return image;
}

Bytes storedPackage(std::string_view name, const Bytes& entry) { return writer::storedPackage(name, entry); }

fs::path packageSignerKeyFile() { return buildDir() / "package-signer" / "package-signer.key.pem"; }
fs::path packageTool() { return buildDir() / "tools" / "nexory-package"; }
fs::path versionPatchTool() { return buildDir() / "tools" / "nexory-version-patch"; }

std::string packageSignature(const Bytes& bytes) {
    std::string pem = readHostFile(packageSignerKeyFile());
    auto seed = writer::seedFromPem(pem);
    if (!seed) throw std::runtime_error("no package signer key in the build folder");
    return writer::signatureText(bytes, *seed);
}

fs::path feedSignerKeyFile() { return buildDir() / "feed-signer" / "feed-signer.key.pem"; }

std::string feedSignature(std::string_view document) {
    std::string pem = readHostFile(feedSignerKeyFile());
    auto seed = writer::seedFromPem(pem);
    if (!seed) throw std::runtime_error("no feed signer key in the build folder");
    return writer::signatureText(std::span(reinterpret_cast<const std::uint8_t*>(document.data()), document.size()),
                                 *seed);
}

std::string signedFeed(const std::string& document) {
    // Signature and length cover the document alone, without the comment added here, so a checker
    // must cut the comment off first.
    return document + "<!-- sparkle-signatures:\nedSignature: " + feedSignature(document) +
           "\nlength: " + std::to_string(document.size()) + "\n-->\n";
}

std::string foreignSignature(const Bytes& bytes) {
    // sodium_init returns 1 when it has run before, so only a negative result is an error.
    if (sodium_init() < 0) throw std::runtime_error("sodium_init");
    std::array<unsigned char, 32> seed{};
    // A new random seed for each call means that even the same bytes get a different signature
    // each time.
    randombytes_buf(seed.data(), seed.size());
    return writer::signatureText(bytes, seed);
}

bool patchProgramVersion(const fs::path& in, const fs::path& out, const std::string& version,
                         const std::string& signer) {
    platform::ChildOptions options;
    options.program = versionPatchTool().string();
    options.arguments = {"--in", in.string(), "--out", out.string(), "--version", version};
    // An empty signer leaves out the key and chain, so the tool is run without signing options.
    if (!signer.empty()) {
        options.arguments.insert(options.arguments.end(),
                                 {"--key", (testPkiDir() / (signer + ".key.pem")).string(), "--chain",
                                  (testPkiDir() / (signer + ".chain.pem")).string()});
    }
    const auto outcome = platform::runChild(options);
    // The exit code counts only if the tool was started at all.
    return outcome.started && outcome.exitCode == 0;
}

}  // namespace testing_support
