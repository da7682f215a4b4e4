#pragma once
// A hold on the program a live process runs: the stand-in of keeping a
// process handle. On Windows a process runs one program all its life; here
// exec gives it another under the same id and creation time. The hold is
// the process's memory map as it stood when the hold was taken
// (/proc/<pid>/maps, which the kernel ties to that program's address
// space): it reads empty once the process has exec'd another program or
// ended, so telling whether the process still runs that program costs one
// read and no question to anyone. Only the first byte is ever read.
#include <memory>
#include <optional>

#include "platform/processes/process.h"

namespace platform {

class ProgramHold {
public:
    explicit ProgramHold(int descriptor) noexcept : fd_(descriptor) {}
    ~ProgramHold();
    ProgramHold(const ProgramHold&) = delete;
    ProgramHold& operator=(const ProgramHold&) = delete;

    // The process still runs the program the hold was taken on.
    bool held() const noexcept;
    int descriptor() const noexcept { return fd_; }

private:
    int fd_ = -1;
};

// A hold on the process's program as this process alone may take it; none
// when there is no such process, or with `denied` set when the host does not
// let us look into it (another uid's process).
std::shared_ptr<const ProgramHold> takeProgramHold(ProcessId pid, bool* denied = nullptr);

// The running image and a hold taken before it was read, as this process
// alone may see them (the service manager answers with them too): the image
// is the one the held program runs. None, with `denied` when the host hid
// the process from us.
struct HeldImageHere {
    RunningImage image;
    std::shared_ptr<const ProgramHold> hold;
};
std::optional<HeldImageHere> heldImageHere(ProcessId pid, bool* denied = nullptr);

}  // namespace platform
