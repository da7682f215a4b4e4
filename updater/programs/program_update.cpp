#include "updater/programs/program_update.h"

#include <thread>

#include "common/signing/publisher_signature.h"

namespace torva::nexory::updates {

UpdateSeams runSeams(std::function<void(std::string_view, std::uint32_t)> log) {
    UpdateSeams seams;
    seams.log = std::move(log);
    seams.wait = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    seams.publisherCheck = [](std::string_view path, platform::File* held) {
        return verifyPublisherSignature(path, held, true, pinnedSigners) == signedByMaker;
    };
    // The stand-in machine keeps no list of deletions for the next restart;
    // a copy that could not be deleted is cleared by the next update.
    seams.deleteAtRestart = [](std::string_view) { return false; };
    return seams;
}

PendingReader folderReader(std::string pendingFolder) {
    return [folder = std::move(pendingFolder)](std::string_view name, std::uint64_t limit) {
        PackageFile taken;
        const std::string path = folder + "\\" + std::string(name);
        auto file = platform::openFile(path, platform::accessRead | platform::accessDelete, platform::shareRead,
                                       platform::Disposition::openExisting);
        if (!file) {
            if (platform::entryKind(path) != platform::EntryKind::missing) taken.state = PackageFile::State::refused;
            return taken;
        }
        taken.state = PackageFile::State::refused;
        auto info = file->info();
        if (info && info->kind == platform::EntryKind::file && info->size <= limit) {
            auto bytes = file->readAll(limit);
            if (bytes) {
                taken.bytes = std::move(*bytes);
                taken.state = PackageFile::State::read;
            }
        }
        (void)file->deleteHeld();
        return taken;
    };
}

}  // namespace torva::nexory::updates
