/*
 * Makes uniquely named temporary folders that are deleted with their owner. A machine also makes
 * its folder the process's machine root while it lives, then restores the earlier setting, so
 * nested machines must end in reverse order.
 */
#include "support/temp_machine.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/base/machine_standin.h"

namespace fs = std::filesystem;

namespace testing_support {
namespace {

fs::path makeTempFolder(const char* stem) {
    std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    // mkdtemp replaces the six X characters in the string itself, so the pattern holds the real
    // path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return fs::path(pattern);
}

}  // namespace

TempMachine::TempMachine() : root_(makeTempFolder("nexory-machine")) {
    if (const char* old = std::getenv(platform::machineRootVariable)) {
        previousRoot_ = old;
        hadPrevious_ = true;
    }
    platform::useMachineRoot(root_);
}

TempMachine::~TempMachine() {
    if (hadPrevious_)
        ::setenv(platform::machineRootVariable, previousRoot_.c_str(), 1);
    else
        ::unsetenv(platform::machineRootVariable);
    std::error_code ec;
    // A test may have taken the owner's rights off the root, which would stop the removal. Errors
    // go to a code because a destructor must not throw.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

fs::path TempMachine::host(const std::string& winPath) const {
    auto hostPath = platform::toHostPath(winPath);
    if (!hostPath) throw std::runtime_error("not a machine path: " + winPath);
    return *hostPath;
}

TempFolder::TempFolder() : path_(makeTempFolder("nexory-temp")) {}

TempFolder::~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void writeHostFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    // An existing file is emptied first, and binary mode keeps the bytes as given.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readHostFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

fs::path buildDir() { return NEXORY_BUILD_DIR; }
fs::path sourceDir() { return NEXORY_SOURCE_DIR; }

}  // namespace testing_support
