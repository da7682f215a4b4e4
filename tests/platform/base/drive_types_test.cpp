#include "platform/base/drive_types.h"

#include <gtest/gtest.h>

#include "platform/base/drive_types_standin.h"
#include "platform/base/machine_standin.h"
#include "support/temp_machine.h"

namespace {

using platform::DriveType;
using testing_support::MachineTest;

TEST_F(MachineTest, DrivesAreFixedUntilTheMachineSaysOtherwise) {
    EXPECT_EQ(platform::driveType('C'), DriveType::fixed);
    EXPECT_EQ(platform::driveType('q'), DriveType::noRootDirectory);
    EXPECT_FALSE(platform::setDriveType('Q', DriveType::remote));  // no such drive

    // The drives are added first because setDriveType refuses a letter without a drive, as it did
    // for Q.
    platform::addDrive('N');
    platform::addDrive('E');
    ASSERT_TRUE(platform::setDriveType('n', DriveType::remote));
    ASSERT_TRUE(platform::setDriveType('E', DriveType::removable));
    EXPECT_EQ(platform::driveType('N'), DriveType::remote);
    EXPECT_EQ(platform::driveType('e'), DriveType::removable);
    EXPECT_EQ(platform::driveType('C'), DriveType::fixed);

    ASSERT_TRUE(platform::setDriveType('N', DriveType::cdrom));  // a later setting replaces the first
    EXPECT_EQ(platform::driveType('N'), DriveType::cdrom);
    EXPECT_EQ(platform::driveType('E'), DriveType::removable);
}

}  // namespace
