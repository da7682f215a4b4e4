// The user's animation setting as the stand-in plays it: read from the
// machine's parameters file, which painters ask for at every frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/base/system_parameters.h"
#include "platform/base/system_parameters_standin.h"
#include "support/temp_machine.h"

namespace {

using namespace platform;

class SystemParameters : public testing_support::MachineTest {
protected:
    std::filesystem::path file() const { return machine.root() / "machine" / "system-parameters.txt"; }
    // The file written where it stands (not moved over it), as an editor would.
    void writeInPlace(const std::string& text) const {
        std::ofstream out(file(), std::ios::in | std::ios::out | std::ios::trunc);
        out << text;
    }
};

TEST_F(SystemParameters, TheFileIsReadAgainOnlyOnceItChanged) {
    EXPECT_EQ(clientAreaAnimation(), std::optional<bool>(true)) << "a new machine animates";
    ASSERT_TRUE(setClientAreaAnimation(false));
    EXPECT_EQ(clientAreaAnimation(), std::optional<bool>(false));
    const long reads = systemParameterReads();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(clientAreaAnimation(), std::optional<bool>(false));
    EXPECT_EQ(systemParameterReads(), reads) << "reads of a file that did not change";

    // Each kind of change is seen at the next ask.
    ASSERT_TRUE(setClientAreaAnimation(true));
    EXPECT_EQ(clientAreaAnimation(), std::optional<bool>(true)) << "moved over the old file";
    writeInPlace("client-area-animation=0\n");
    EXPECT_EQ(clientAreaAnimation(), std::optional<bool>(false)) << "rewritten in place, the same size";
    writeInPlace("client-area-animation=1\n");
    EXPECT_EQ(clientAreaAnimation(), std::optional<bool>(true)) << "rewritten in place again";
    writeInPlace("client-area-animation=0\n");
    std::filesystem::remove(file());
    EXPECT_EQ(clientAreaAnimation(), std::optional<bool>(true)) << "no file: animations on";
}

TEST_F(SystemParameters, AnotherMachineRootIsReadForItself) {
    ASSERT_TRUE(setClientAreaAnimation(false));
    EXPECT_EQ(clientAreaAnimation(), std::optional<bool>(false));
    {
        testing_support::TempMachine other;  // its own root while it lives
        EXPECT_EQ(clientAreaAnimation(), std::optional<bool>(true)) << "the other machine has no file";
    }
}

}  // namespace
