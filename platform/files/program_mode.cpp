#include "platform/files/program_mode.h"

#include <sys/stat.h>

namespace platform {

WinCode allowProgramStart(File& file) {
    if (!file.isOpen()) return winerr::invalidHandle;
    struct stat st {};
    if (::fstat(file.hostDescriptor(), &st) != 0) return lastWinCode();
    mode_t mode = st.st_mode & 07777;
    if (mode & S_IRUSR) mode |= S_IXUSR;
    if (mode & S_IRGRP) mode |= S_IXGRP;
    if (mode & S_IROTH) mode |= S_IXOTH;
    if (::fchmod(file.hostDescriptor(), mode) != 0) return lastWinCode();
    return winerr::success;
}

}  // namespace platform
