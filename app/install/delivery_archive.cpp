/*
 * Checks a ZIP held in memory and hands out the one plug-in binary inside it. checkArchive
 * compares the digest, walks the entries to give each fault its own text, then calls
 * checkDeliveryArchive, which walks them again and takes the binary, and last compares the
 * binary's identity record with the build. storedEntry spares a copy where the binary lies
 * uncompressed; otherwise it is read out through JUCE's stream. A view handed out shares ownership
 * of the archive's bytes, so they live as long as the binary does.
 */
#include "app/install/delivery_archive.h"

#include <memory>
#include <stdexcept>

#include <juce_core/juce_core.h>

#include "app/look/text_lookup.h"
#include "common/base/sha256_hex.h"
#include "common/plugins/plugin_identity.h"
#include "platform/base/little_endian.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

constexpr std::size_t entryNameLimit = 1024;
constexpr int readPiece = 1048576;

// A name without "/" is its own first component, because substr takes the npos from find as "to
// the end".
std::string firstComponent(const std::string& name) { return name.substr(0, name.find('/')); }

}  // namespace

bool isSafeRelativePath(std::string_view name) {
    if (name.empty() || name.size() > entryNameLimit || name.front() == '/') return false;
    // The cast matters: where char is signed, the bytes of a UTF-8 letter are negative and would
    // be refused as control bytes.
    for (const char c : name)
        if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32 || c == 127) return false;
    // Only one slash is taken off, so "a/" passes as "a", while "a//" still ends in an empty
    // component and is refused.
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

// Goes from the end record to the central directory, and from there to the entry's local header.
// An empty result does not condemn the archive: checkDeliveryArchive then reads the entry through
// the stream instead.
std::optional<std::span<const std::uint8_t>> storedEntry(std::span<const std::uint8_t> zip, std::string_view name,
                                                         std::uint64_t size) {
    using platform::readLe16;
    using platform::readLe32;
    constexpr std::size_t endRecord = 22, centralHeader = 46, localHeader = 30;
    if (zip.size() < endRecord) return std::nullopt;
    // The end record, searched back over the longest comment a ZIP may carry.
    std::size_t end = zip.size() - endRecord;
    // The lowest place the end record can start. With 70000 bytes the search runs from 69978 down
    // to 4443; with 100 bytes, from 78 down to 0. Starting 22 bytes before the end keeps each read
    // of the record inside the bytes.
    const std::size_t lowest = zip.size() > endRecord + 65535 ? zip.size() - endRecord - 65535 : 0;
    while (readLe32(zip.data() + end) != 0x06054b50u) {
        if (end == lowest) return std::nullopt;
        --end;
    }
    const std::uint32_t entries = readLe16(zip.data() + end + 10);
    // Kept in 64 bits, so that adding lengths to a 32-bit offset cannot wrap past the bounds
    // checks below.
    std::uint64_t at = readLe32(zip.data() + end + 16);
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (at + centralHeader > zip.size() || readLe32(zip.data() + at) != 0x02014b50u) return std::nullopt;
        const std::uint8_t* h = zip.data() + at;
        const std::size_t nameLength = readLe16(h + 28);
        const std::uint64_t next = at + centralHeader + nameLength + readLe16(h + 30) + readLe16(h + 32);
        if (next > zip.size()) return std::nullopt;
        const std::string_view entryName(reinterpret_cast<const char*>(h + centralHeader), nameLength);
        // The first entry of this name decides: if it is compressed, encrypted or of another size,
        // the search ends without trying a later one.
        if (entryName != name) {
            at = next;
            continue;
        }
        const bool stored = (readLe16(h + 8) & 1) == 0 && readLe16(h + 10) == 0;
        if (!stored || readLe32(h + 20) != size || readLe32(h + 24) != size) return std::nullopt;
        const std::uint64_t local = readLe32(h + 42);
        if (local + localHeader > zip.size() || readLe32(zip.data() + local) != 0x04034b50u) return std::nullopt;
        const std::uint8_t* l = zip.data() + local;
        const std::size_t localName = readLe16(l + 26);
        // The extra field's length is taken from the local header, since it may differ from the
        // one in the central directory. A header at 0 with a 12-byte name and no extra field puts
        // the data at 30 + 12 = 42.
        const std::uint64_t data = local + localHeader + localName + readLe16(l + 28);
        // `data > zip.size()` has to come before the subtraction, which is unsigned and would wrap
        // to a huge number.
        if ((readLe16(l + 6) & 1) != 0 || readLe16(l + 8) != 0 || data > zip.size() || zip.size() - data < size ||
            local + localHeader + localName > zip.size() ||
            std::string_view(reinterpret_cast<const char*>(l + localHeader), localName) != name)
            return std::nullopt;
        return zip.subspan(static_cast<std::size_t>(data), static_cast<std::size_t>(size));
    }
    return std::nullopt;
}

DeliveryArchive checkDeliveryArchive(const plugins::PluginFormat& format, const ArchiveBytes& archiveBytes,
                                     std::string& reason) {
    DeliveryArchive archive;
    // Set before the first check, so that each early return already carries a reason; only the
    // full success at the end clears it.
    reason = "rejected archive";
    static const std::vector<std::uint8_t> none;
    const std::vector<std::uint8_t>& bytes = archiveBytes ? *archiveBytes : none;
    if (bytes.empty() || bytes.size() > archiveLimit) return archive;
    // The stream reads `bytes` in place (false: no copy), so they must outlive `zip`, which
    // deletes the stream itself (true).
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
    const std::string binaryPath = binaryPathInArchive(root, format);
    const int index = zip.getIndexOfFileName(juce::String::fromUTF8(binaryPath.c_str()), false);
    const auto* binary = index < 0 ? nullptr : zip.getEntry(index);
    // The declared size is bounded here, before it is cast to unsigned and used to allocate the
    // buffer below.
    if (binary == nullptr || binary->uncompressedSize < 1 ||
        static_cast<std::uint64_t>(binary->uncompressedSize) > binaryLimit)
        return archive;
    const auto size = static_cast<std::uint64_t>(binary->uncompressedSize);
    // The view is paired with the shared archive, so even a small binary keeps the whole archive
    // in memory while it is held.
    if (const auto view = storedEntry(bytes, binaryPath, size)) {
        // Stored as it is: the archive's own bytes are the binary's.
        archive.bytes = BinaryBytes(archiveBytes, *view);
    } else {
        std::unique_ptr<juce::InputStream> stream(zip.createStreamForEntry(index));
        if (stream == nullptr) return archive;
        std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
        std::size_t got = 0;
        // A read may give less than asked for, so the loop counts what came. A binary of 2.5 MiB
        // takes at least three reads; an end or an error before the declared size refuses the
        // archive.
        while (got < out.size()) {
            const int want = static_cast<int>(std::min<std::size_t>(readPiece, out.size() - got));
            const int n = stream->read(out.data() + got, want);
            if (n < 1) return {};
            got += static_cast<std::size_t>(n);
        }
        // A binary that yields more than it declared is no archive we made.
        char extra = 0;
        if (stream->read(&extra, 1) > 0) return {};
        archive.bytes = BinaryBytes(std::move(out));
    }
    archive.name = root;
    archive.ok = true;
    reason.clear();
    return archive;
}

DeliveryArchive checkArchive(const plugins::PluginFormat& format, const ArchiveBytes& archiveBytes,
                             const std::string& expectedSha256, const catalogue::Build& build, std::string& reason,
                             const std::string& bytesDigest) {
    // Always throws, and the code after each call relies on it: entries and optionals are used
    // without a second test.
    const auto fail = [](ui::Text text) { throw std::runtime_error(ui::text(text).toStdString()); };
    static const std::vector<std::uint8_t> none;
    const std::vector<std::uint8_t>& bytes = archiveBytes ? *archiveBytes : none;
    // The file may have changed since the download hashed it: these bytes count.
    if ((bytesDigest.empty() ? sha256Hex(bytes) : bytesDigest) != expectedSha256) fail(ui::Text::installerAltered);
    if (bytes.empty() || bytes.size() > archiveLimit) fail(ui::Text::installerUnpackedTooLarge);
    {
        // This pass takes nothing out. It repeats the checks of checkDeliveryArchive, which knows
        // only two reasons, so that the user gets a text for the fault found; a rule changed in
        // one must be changed in the other.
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
    DeliveryArchive archive = checkDeliveryArchive(format, archiveBytes, reason);
    if (!archive.ok) return archive;
    const auto identity = plugins::parseIdentityRecord(plugins::readIdentitySection(archive.bytes.span()));
    // Tests for a missing record first, as the comparisons read through it. All four fields must
    // match, so another product's, build's or format's binary is refused even inside an archive
    // with the expected digest.
    if (!identity || identity->productId != build.productId.toStdString() ||
        identity->buildId != build.buildId.toStdString() || identity->version != build.version.toStdString() ||
        identity->format != format.displayName)
        fail(ui::Text::installerWrongFile);
    return archive;
}

std::vector<std::uint8_t> readArchiveFile(const std::string& path) {
    const auto fail = [](ui::Text text) { throw std::runtime_error(ui::text(text).toStdString()); };
    const auto info = platform::fileInfo(path);
    if (!info) fail(ui::Text::installerFailedDisk);
    // Looked at before reading, so that an oversized file is told apart from a disk failure and is
    // not loaded. An empty file gets the same text as an oversized one.
    if (info->size < 1 || info->size > archiveLimit) fail(ui::Text::installerUnpackedTooLarge);
    auto bytes = platform::readFile(path, archiveLimit);
    if (!bytes) fail(ui::Text::installerFailedDisk);
    return std::move(*bytes);
}

}  // namespace torva::nexory
