#pragma once
// IsWow64Process2: the machine a process runs as and the machine's native
// one. The stand-in's processes are the host's own programs, all native
// (process machine IMAGE_FILE_MACHINE_UNKNOWN); the native machine is the
// machine fact "architecture" (x64 0x8664, arm64 0xAA64).
#include <cstdint>

#include "platform/base/result.h"
#include "platform/processes/process.h"

namespace platform {

inline constexpr std::uint16_t imageFileMachineUnknown = 0;
inline constexpr std::uint16_t imageFileMachineAmd64 = 0x8664;
inline constexpr std::uint16_t imageFileMachineArm64 = 0xAA64;

struct ProcessMachines {
    std::uint16_t process = imageFileMachineUnknown;
    std::uint16_t native = imageFileMachineAmd64;
};

// OpenProcess (limited query) then IsWow64Process2: 87 for no live process.
Result<ProcessMachines> processMachines(ProcessId pid);

}  // namespace platform
