/*
 * Rewrites the facts file of a test machine and checks how the system name, version and
 * architecture are reported from it.
 */
#include "app/core/system_facts.h"

#include <gtest/gtest.h>

#include "support/temp_machine.h"

namespace {

using namespace torva::nexory;

class SystemFacts : public testing_support::MachineTest {
protected:
    // Replaces the whole file, so a fact left out of the text is absent afterwards.
    void setFacts(const std::string& facts) { testing_support::writeHostFile(machine.root() / "machine" / "facts.txt", facts); }
};

TEST_F(SystemFacts, FromTheMachine) {
    EXPECT_EQ(ui::osName(), "Windows 11 Pro");
    EXPECT_EQ(systemVersion(), "10.0.22631");
    EXPECT_EQ(systemArch(), "x64");
}

TEST_F(SystemFacts, OtherMachines) {
    // The raw name "Mac OSX 14.1" is expected back in the spelling "macOS 14.1".
    setFacts("osName=Mac OSX 14.1\nosVersion=10.0.26100\narchitecture=arm64\n");
    EXPECT_EQ(ui::osName(), "macOS 14.1");
    EXPECT_EQ(systemVersion(), "10.0.26100");
    EXPECT_EQ(systemArch(), "arm64");
    setFacts("osName=Windows 10 Home\narchitecture=ia64\n");
    EXPECT_EQ(ui::osName(), "Windows 10 Home");
    EXPECT_EQ(systemArch(), "x64");  // anything but ARM64 is x64
}

}  // namespace
