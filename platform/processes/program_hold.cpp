/*
 * Keeps a process's /proc memory map open, so that a one-byte read can later tell whether that
 * address space still exists. The descriptor belongs to the hold, which callers share through a
 * shared_ptr and which closes it at the end.
 */
#include "platform/processes/program_hold.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/processes/process_image.h"

namespace platform {

ProgramHold::~ProgramHold() {
    if (fd_ >= 0) ::close(fd_);
}

bool ProgramHold::held() const noexcept {
    // pread takes its own offset, so repeated checks start at byte 0 and sharers of the hold do
    // not disturb each other.
    char first = 0;
    return fd_ >= 0 && ::pread(fd_, &first, 1, 0) == 1;
}

std::shared_ptr<const ProgramHold> takeProgramHold(ProcessId pid, bool* denied) {
    if (denied != nullptr) *denied = false;
    if (pid == 0) return nullptr;
    const std::string maps = "/proc/" + std::to_string(pid) + "/maps";
    const int fd = ::open(maps.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A process that does not exist gives ENOENT, which leaves `denied` false.
        if (denied != nullptr) *denied = errno == EACCES || errno == EPERM;
        return nullptr;
    }
    return std::make_shared<const ProgramHold>(fd);
}

std::optional<HeldImageHere> heldImageHere(ProcessId pid, bool* denied) {
    // The hold first: an exec between the two reads leaves it empty, and
    // the image read after it is then refused.
    auto hold = takeProgramHold(pid, denied);
    if (!hold) return std::nullopt;
    auto image = runningImageHere(pid, denied);
    if (!image || !hold->held()) return std::nullopt;
    return HeldImageHere{std::move(*image), std::move(hold)};
}

}  // namespace platform
