// The fetch step: each format's archive downloaded into memory (or read
// once), checked there and opened, its plug-in kept in the format's target,
// as a view of the archive when it lies stored in it, until it is placed.
#include <stdexcept>

#include "app/install/delivery_archive.h"
#include "app/install/windows/win_world.h"
#include "app/look/text_lookup.h"
#include "platform/base/win_path.h"

namespace torva::nexory {
namespace {

[[noreturn]] void cancelledRun() { throw std::runtime_error(ui::text(ui::Text::installerCancelled).toStdString()); }

std::string artifactDigest(const catalogue::Build& build, const std::string& format) {
    for (const auto& artifact : build.artifacts)
        if (artifact.format == juce::String(format)) return artifact.sha256.toStdString();
    return {};
}

}  // namespace

replace::Step WinWorld::fetch(const replace::Request&, const std::vector<std::string>& wanted) {
    const int count = static_cast<int>(wanted.size());
    for (int index = 0; index < count; ++index) {
        if (cancelled != nullptr && cancelled->load()) cancelledRun();
        const std::string& format = wanted[static_cast<std::size_t>(index)];
        TargetFolder& target = targetFolders.at(format);
        const FetchedArchive fetched = download(format, index, count);
        // Read once: the digest and the checks are of the bytes placed. The
        // bytes the download kept are those it hashed; a file alone is read.
        const ArchiveBytes bytes =
            fetched.bytes ? fetched.bytes : std::make_shared<const std::vector<std::uint8_t>>(readArchiveFile(fetched.path));
        std::string reason;
        DeliveryArchive archive = checkArchive(*target.format, bytes, artifactDigest(build, format), build, reason,
                                               fetched.bytes ? fetched.digest : std::string());
        if (!archive.ok) {
            replace::Step refused;
            refused.cause = "security";
            refused.format = format;
            refused.step = "open-delivery";
            refused.detail = reason;
            refused.place = target.kind;
            return refused;
        }
        target.entryName = archive.name;
        target.content = std::move(archive.bytes);
        target.place = platform::joinPath(target.folder, archive.name);
    }
    if (cancelled != nullptr && cancelled->load()) cancelledRun();
    if (progress) progress(ui::text(ui::Text::installBusy), 95);
    return {};
}

}  // namespace torva::nexory
