#include "support/running_daw.h"

#include <filesystem>

#include "platform/base/machine_standin.h"

namespace testing_support {

RunningDaw::RunningDaw(const std::string& exeName, const std::string& heldFile, unsigned access, unsigned share) {
    const auto folder = platform::toHostPath("C:\\Program Files\\Hosts");
    if (!folder) return;
    std::error_code ignored;
    std::filesystem::create_directories(*folder, ignored);
    const auto program = *folder / exeName;
    std::filesystem::copy_file(fileHolderProgram(), program, std::filesystem::copy_options::overwrite_existing,
                               ignored);
    holder_ = std::make_unique<FileHolder>(heldFile, access, share, program.string());
}

RunningDaw::~RunningDaw() { quit(); }

const std::string& RunningDaw::status() const {
    static const std::string none = "not started\n";
    return holder_ ? holder_->status() : none;
}

void RunningDaw::quit() {
    if (holder_) holder_->release();
}

}  // namespace testing_support
