#include "app/install/delivery_archive.h"

#include <memory>
#include <stdexcept>

#include <juce_core/juce_core.h>

#include "app/look/text_lookup.h"
#include "common/base/sha256_hex.h"
#include "common/plugins/plugin_identity.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

constexpr std::size_t entryNameLimit = 1024;
constexpr int readPiece = 1048576;

std::string firstComponent(const std::string& name) { return name.substr(0, name.find('/')); }

}  // namespace

bool isSafeRelativePath(std::string_view name) {
    if (name.empty() || name.size() > entryNameLimit || name.front() == '/') return false;
    for (const char c : name)
        if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32 || c == 127) return false;
    if (name.back() == '/') name.remove_suffix(1);
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == name.size()) return true;
        start = end + 1;
    }
}

std::string binaryPathInArchive(std::string_view root, const plugins::PluginFormat& format) {
    if (!format.isBundle()) return std::string(root);
    return std::string(root) + "/" + std::string(format.bundleSubfolder) + "/" + std::string(root);
}

DeliveryArchive checkDeliveryArchive(const plugins::PluginFormat& format, const std::vector<std::uint8_t>& bytes,
                                     std::string& reason) {
    DeliveryArchive archive;
    reason = "rejected archive";
    if (bytes.empty() || bytes.size() > archiveLimit) return archive;
    juce::ZipFile zip(new juce::MemoryInputStream(bytes.data(), bytes.size(), false), true);
    const int count = zip.getNumEntries();
    if (count < 1 || count > archiveEntryLimit) return archive;
    std::string root;
    for (int i = 0; i < count; ++i) {
        const auto* entry = zip.getEntry(i);
        if (entry == nullptr || entry->isSymbolicLink) return archive;
        const std::string name = entry->filename.toStdString();
        if (!isSafeRelativePath(name)) return archive;
        if (i == 0) root = firstComponent(name);
        else if (firstComponent(name) != root) return archive;
    }
    if (!plugins::isValidFileName(root, format)) {
        reason = "rejected name";
        return archive;
    }
    const int index = zip.getIndexOfFileName(juce::String::fromUTF8(binaryPathInArchive(root, format).c_str()), false);
    const auto* binary = index < 0 ? nullptr : zip.getEntry(index);
    if (binary == nullptr || binary->uncompressedSize < 1 ||
        static_cast<std::uint64_t>(binary->uncompressedSize) > binaryLimit)
        return archive;
    std::unique_ptr<juce::InputStream> stream(zip.createStreamForEntry(index));
    if (stream == nullptr) return archive;
    archive.bytes.resize(static_cast<std::size_t>(binary->uncompressedSize));
    std::size_t got = 0;
    while (got < archive.bytes.size()) {
        const int want = static_cast<int>(std::min<std::size_t>(readPiece, archive.bytes.size() - got));
        const int n = stream->read(archive.bytes.data() + got, want);
        if (n < 1) return {};
        got += static_cast<std::size_t>(n);
    }
    // A binary that yields more than it declared is no archive we made.
    char extra = 0;
    if (stream->read(&extra, 1) > 0) return {};
    archive.name = root;
    archive.ok = true;
    reason.clear();
    return archive;
}

DeliveryArchive checkArchive(const plugins::PluginFormat& format, const std::vector<std::uint8_t>& bytes,
                             const std::string& expectedSha256, const juce::var& delivery, std::string& reason) {
    const auto fail = [](ui::Text text) { throw std::runtime_error(ui::text(text).toStdString()); };
    // The file may have changed since the download hashed it: these bytes count.
    if (sha256Hex(bytes) != expectedSha256) fail(ui::Text::installerAltered);
    if (bytes.empty() || bytes.size() > archiveLimit) fail(ui::Text::installerUnpackedTooLarge);
    {
        juce::ZipFile zip(new juce::MemoryInputStream(bytes.data(), bytes.size(), false), true);
        const int count = zip.getNumEntries();
        if (count < 1 || count > archiveEntryLimit) fail(ui::Text::installerUnpackedTooLarge);
        std::string root;
        for (int i = 0; i < count; ++i) {
            const auto* entry = zip.getEntry(i);
            if (entry == nullptr || entry->isSymbolicLink) fail(ui::Text::installerNotHarbelle);
            const std::string name = entry->filename.toStdString();
            if (!isSafeRelativePath(name)) fail(ui::Text::installerDangerousPath);
            if (i == 0) root = firstComponent(name);
            else if (firstComponent(name) != root) fail(ui::Text::installerOnePlugin);
        }
        if (!plugins::isValidFileName(root, format)) fail(ui::Text::installerNotHarbelle);
        const int index =
            zip.getIndexOfFileName(juce::String::fromUTF8(binaryPathInArchive(root, format).c_str()), false);
        const auto* binary = index < 0 ? nullptr : zip.getEntry(index);
        if (binary == nullptr || binary->uncompressedSize < 1 ||
            static_cast<std::uint64_t>(binary->uncompressedSize) > binaryLimit)
            fail(ui::Text::installerNotHarbelle);
    }
    DeliveryArchive archive = checkDeliveryArchive(format, bytes, reason);
    if (!archive.ok) return archive;
    const auto identity = plugins::parseIdentityRecord(plugins::readIdentitySection(archive.bytes));
    const auto member = [&](const char* name) { return delivery.getProperty(name, juce::var()).toString().toStdString(); };
    if (!identity || identity->productId != member("productId") || identity->buildId != member("buildId") ||
        identity->version != member("version") || identity->format != format.displayName)
        fail(ui::Text::installerWrongFile);
    return archive;
}

std::vector<std::uint8_t> readArchiveFile(const std::string& path) {
    const auto fail = [](ui::Text text) { throw std::runtime_error(ui::text(text).toStdString()); };
    const auto info = platform::fileInfo(path);
    if (!info) fail(ui::Text::installerFailedDisk);
    if (info->size < 1 || info->size > archiveLimit) fail(ui::Text::installerUnpackedTooLarge);
    auto bytes = platform::readFile(path, archiveLimit);
    if (!bytes) fail(ui::Text::installerFailedDisk);
    return std::move(*bytes);
}

}  // namespace torva::nexory
