#pragma once
// A fresh stand-in machine root for one test, removed afterwards.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace testing_support {

class TempMachine {
public:
    TempMachine();
    ~TempMachine();
    TempMachine(const TempMachine&) = delete;
    TempMachine& operator=(const TempMachine&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // Host path of a Windows-form path inside this machine.
    std::filesystem::path host(const std::string& winPath) const;

private:
    std::filesystem::path root_;
    std::string previousRoot_;
    bool hadPrevious_ = false;
};

// Fixture base: every test gets its own machine.
class MachineTest : public ::testing::Test {
protected:
    TempMachine machine;
};

// A fresh empty temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes bytes to a host file, creating its folders.
void writeHostFile(const std::filesystem::path& file, const std::string& bytes);
std::string readHostFile(const std::filesystem::path& file);

// Where the build put its programs and tools.
std::filesystem::path buildDir();
std::filesystem::path sourceDir();

}  // namespace testing_support
