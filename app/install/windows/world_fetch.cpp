// The fetch step: each format's archive downloaded, read once, checked in
// memory and opened, its plug-in kept in the format's target until it is
// placed.
#include <stdexcept>

#include "app/install/delivery_archive.h"
#include "app/install/windows/win_world.h"
#include "app/look/text_lookup.h"
#include "platform/base/win_path.h"

namespace torva::nexory {
namespace {

[[noreturn]] void cancelledRun() { throw std::runtime_error(ui::text(ui::Text::installerCancelled).toStdString()); }

std::string artifactDigest(const juce::var& delivery, const std::string& format) {
    if (const auto* artifacts = delivery.getProperty("artifacts", juce::var()).getArray())
        for (const auto& artifact : *artifacts)
            if (artifact.getProperty("format", juce::var()).toString() == juce::String(format))
                return artifact.getProperty("sha256", juce::var()).toString().toStdString();
    return {};
}

}  // namespace

replace::Step WinWorld::fetch(const replace::Request&, const std::vector<std::string>& wanted) {
    const int count = static_cast<int>(wanted.size());
    for (int index = 0; index < count; ++index) {
        if (cancelled != nullptr && cancelled->load()) cancelledRun();
        const std::string& format = wanted[static_cast<std::size_t>(index)];
        TargetFolder& target = targetFolders.at(format);
        const std::string path = download(format, index, count);
        // Read once: the digest and the checks are of the bytes placed.
        const std::vector<std::uint8_t> bytes = readArchiveFile(path);
        std::string reason;
        DeliveryArchive archive = checkArchive(*target.format, bytes, artifactDigest(delivery, format), delivery, reason);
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
