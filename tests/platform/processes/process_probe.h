#pragma once
// The probe program that the process tests start (tests/platform/programs).
#include <filesystem>
#include <string>

#include "support/temp_machine.h"

namespace testing_support {

inline std::filesystem::path processProbe() {
    return buildDir() / "test-programs" / "platform_process_probe";
}

// Copies the probe into the machine under a Windows-form path.
inline void installProbe(const TempMachine& machine, const std::string& winPath) {
    const auto target = machine.host(winPath);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(processProbe(), target, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace testing_support
