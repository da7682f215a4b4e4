#pragma once
// A running DAW on the test machine: the file-holder program copied into the
// machine under a DAW's executable name ("reaper.exe", "Cubase 13.exe") and
// started there, holding a file as a host holds a plug-in. The process list
// names it by that file name, as Windows names a process by its image.
#include <memory>
#include <string>

#include "support/file_holder.h"

namespace testing_support {

class RunningDaw {
public:
    // `heldFile` (Windows form) is opened with the access and share bits.
    RunningDaw(const std::string& exeName, const std::string& heldFile, unsigned access, unsigned share);
    ~RunningDaw();
    RunningDaw(const RunningDaw&) = delete;
    RunningDaw& operator=(const RunningDaw&) = delete;

    bool held() const { return holder_ && holder_->held(); }
    const std::string& status() const;
    // Ends the program.
    void quit();

private:
    std::unique_ptr<FileHolder> holder_;
};

}  // namespace testing_support
