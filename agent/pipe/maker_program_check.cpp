#include "agent/pipe/internal/maker_program_check.h"

#include "common/signing/publisher_signature.h"

namespace torva::nexory {

bool isMakerSignedProgram(const PeerImage& image) {
    if (!image.known() || image.path.empty()) return false;
    auto opened = platform::openFile(image.path, platform::accessRead, platform::shareRead,
                                     platform::Disposition::openExisting);
    if (!opened) return false;
    platform::File file = std::move(*opened);
    const auto info = file.info();
    // While the process runs its image the host lets nobody write that file,
    // so the bytes verified here are the bytes it runs.
    if (!info || info->kind != platform::EntryKind::file || !(info->id == image.file)) return false;
    return verifyPublisherSignature(image.path, &file, false, pinnedSigners) == signedByMaker;
}

}  // namespace torva::nexory
