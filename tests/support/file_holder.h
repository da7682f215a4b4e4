#pragma once
// Another process holding a file open through the file layer, as a DAW holds
// a plug-in: build/test-programs/file-holder with the access and share bits.
// It holds the file until it is released (or goes). `program` runs a copy of
// the holder from another host path instead, for a process started from a
// given file.
#include <filesystem>
#include <string>

#include <sys/types.h>

namespace testing_support {

std::filesystem::path fileHolderProgram();

class FileHolder {
public:
    FileHolder(const std::string& winPath, unsigned access, unsigned share, const std::string& program = {});
    ~FileHolder() { release(); }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    // Its first line: "held\n", or "error <code>\n" when the open failed.
    const std::string& status() const { return status_; }
    bool held() const { return status_ == "held\n"; }
    pid_t pid() const { return pid_; }
    // Lets the file go and waits for the process to end.
    void release();
    // Ends the process with SIGKILL, as a crash or a kill does, and waits for it.
    void kill();

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::string status_;
};

}  // namespace testing_support
