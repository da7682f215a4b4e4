#include "platform/processes/process_machines.h"

#include "platform/base/machine.h"

namespace platform {

Result<ProcessMachines> processMachines(ProcessId pid) {
    if (!processAlive(pid)) return Result<ProcessMachines>::failure(winerr::invalidParameter);
    ProcessMachines machines;
    machines.native = nativeArchitecture() == "arm64" ? imageFileMachineArm64 : imageFileMachineAmd64;
    return machines;
}

}  // namespace platform
