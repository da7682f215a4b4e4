#include "agent/pipe/internal/maker_program_check.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "common/signing/publisher_signature.h"

namespace torva::nexory {
namespace {

// A program file as it stands: no write, rename over it or change of its
// attributes keeps all of these, and nobody but the system sets the change
// time.
struct FileStamp {
    platform::FileId id;
    std::uint64_t size = 0;
    platform::FileTime written = 0;
    platform::FileTime changed = 0;
    bool operator==(const FileStamp& other) const {
        return id == other.id && size == other.size && written == other.written && changed == other.changed;
    }
};

// A file changed this recently may change again within the same tick of
// the file system's clock, leaving its stamp as it was: its verdict is not
// kept.
constexpr platform::FileTime settleTime = 20000000;  // 2 s
constexpr std::size_t keptFiles = 16;

// The program files found signed by the maker, each kept while it stays
// unchanged, as Windows keeps a file's code-integrity verdict until the file
// changes: the desktop application is started again and again from one
// file, and digesting it on each first request costs more than the request.
class SignedFiles {
public:
    bool holds(const FileStamp& stamp) {
        std::lock_guard lock(mutex_);
        return std::find(stamps_.begin(), stamps_.end(), stamp) != stamps_.end();
    }
    void keep(const FileStamp& stamp) {
        std::lock_guard lock(mutex_);
        if (std::find(stamps_.begin(), stamps_.end(), stamp) != stamps_.end()) return;
        if (stamps_.size() == keptFiles) stamps_.erase(stamps_.begin());
        stamps_.push_back(stamp);
    }

private:
    std::mutex mutex_;
    std::vector<FileStamp> stamps_;
};

SignedFiles& signedFiles() {
    static auto& files = *new SignedFiles();  // never destroyed: connection threads may ask at exit
    return files;
}

}  // namespace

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
    const FileStamp stamp{info->id, info->size, info->lastWriteTime, info->changeTime};
    if (signedFiles().holds(stamp)) return true;
    const platform::FileTime started = platform::fileTimeNow();
    if (verifyPublisherSignature(image.path, &file, false, pinnedSigners) != signedByMaker) return false;
    if (started > stamp.changed && started - stamp.changed > settleTime) signedFiles().keep(stamp);
    return true;
}

}  // namespace torva::nexory
