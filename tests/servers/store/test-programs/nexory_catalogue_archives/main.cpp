// The store double's plug-in archives, made at build time: for every
// artifact of the catalogue documents (the sample catalogue, and the products
// a manual run may add to it), a ZIP of the maker-signed PE32+ plug-in with
// its identity section, exactly the size the catalogue announces, and
// "archives.json" giving each download token its SHA-256.
//   nexory_catalogue_archives <catalogue.json>... <output folder>
#include <cstdio>
#include <filesystem>
#include <string>

#include <juce_core/juce_core.h>

#include "common/base/sha256_hex.h"
#include "common/plugins/plugin_format.h"
#include "support/pe_image_writer.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"

namespace {

namespace fs = std::filesystem;
using namespace torva::nexory;

constexpr const char* downloadPrefix = "/api/nexory/download/";

std::string zipOf(const std::string& entry, const std::string& binary) {
    juce::ZipFile::Builder builder;
    builder.addEntry(new juce::MemoryInputStream(binary.data(), binary.size(), false), 0, juce::String(entry),
                     juce::Time(2026, 0, 1, 0, 0));
    juce::MemoryOutputStream out;
    builder.writeToStream(out, nullptr);
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

// The signed image padded so that its stored ZIP has exactly `size` bytes.
// A signature's length varies by a byte or two from one signing to the next:
// each round pads for the last length and signs again until one fits.
std::string archiveOfSize(const fs::path& work, const std::string& productId, const std::string& version,
                          const std::string& buildId, const plugins::PluginFormat& format, const std::string& root,
                          std::size_t size) {
    const std::string entry = format.isBundle()
                                  ? root + "/" + std::string(format.bundleSubfolder) + "/" + root
                                  : root;
    const auto image = testing_support::pluginImage(productId, version, buildId, std::string(format.displayName));
    std::size_t padded = image.size();
    for (int round = 0; round < 64; ++round) {
        std::string bytes(image.begin(), image.end());
        bytes.resize(padded, '\x5A');
        testing_support::writeHostFile(work, bytes);
        if (!testing_support::signWithTestSigner(work, "maker-signer")) return {};
        const std::string archive = zipOf(entry, testing_support::readHostFile(work));
        if (archive.size() == size) return archive;
        const long long off = static_cast<long long>(size) - static_cast<long long>(archive.size());
        if (off < 0 && static_cast<std::size_t>(-off) > padded - image.size()) return {};
        padded = static_cast<std::size_t>(static_cast<long long>(padded) + off);
    }
    return {};
}

// The archives of one catalogue document's artifacts into `out`, their
// digests into `digests`; false when one cannot be made.
bool makeArchives(const juce::var& catalogue, const fs::path& out, const fs::path& work, juce::DynamicObject& digests) {
    for (const char* list : {"products", "beta"}) {
        const auto* products = catalogue.getProperty(list, juce::var()).getArray();
        if (products == nullptr) continue;
        for (const auto& product : *products) {
            const juce::var block = product.getProperty("installation", juce::var());
            const auto* artifacts = block.getProperty("artifacts", juce::var()).getArray();
            if (artifacts == nullptr) continue;
            const std::string productId = block["productId"].toString().toStdString();
            const std::string name = product["name"].toString().upToFirstOccurrenceOf(" (", false, false).toStdString();
            for (const auto& artifact : *artifacts) {
                const std::string path = artifact["path"].toString().toStdString();
                const auto* format = plugins::formatById(artifact["format"].toString().toStdString());
                if (format == nullptr || !path.starts_with(downloadPrefix)) continue;
                const std::string token = path.substr(std::string(downloadPrefix).size());
                const auto size = static_cast<std::size_t>(static_cast<juce::int64>(artifact["size"]));
                const std::string archive =
                    archiveOfSize(work, productId, block["version"].toString().toStdString(),
                                  block["buildId"].toString().toStdString(), *format,
                                  name + std::string(format->extension), size);
                if (archive.empty()) {
                    std::fprintf(stderr, "nexory_catalogue_archives: no archive of %zu bytes for %s\n", size,
                                 token.c_str());
                    return false;
                }
                testing_support::writeHostFile(out / (token + ".zip"), archive);
                digests.setProperty(juce::String(token), juce::String(sha256Hex(archive)));
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: nexory_catalogue_archives <catalogue.json>... <output folder>\n");
        return 2;
    }
    const fs::path out = argv[argc - 1];
    fs::create_directories(out);
    const fs::path work = out / "signing.bin";
    auto* digests = new juce::DynamicObject();
    const juce::var digestsValue(digests);
    for (int file = 1; file < argc - 1; ++file)
        if (!makeArchives(juce::JSON::parse(juce::File(argv[file])), out, work, *digests)) return 1;
    fs::remove(work);
    testing_support::writeHostFile(out / "archives.json", juce::JSON::toString(digestsValue).toStdString());
    return 0;
}
