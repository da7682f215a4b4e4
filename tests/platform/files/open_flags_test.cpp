// Opens with CreateFile's flags: a hidden file that goes when its handle
// closes, as a write probe makes one.
#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "support/file_holder.h"
#include "support/temp_machine.h"

namespace {

using namespace platform;

class OpenFlags : public testing_support::MachineTest {
protected:
    void SetUp() override { ASSERT_EQ(createFolders("C:\\Probe"), winerr::success); }
};

TEST_F(OpenFlags, ADeleteOnCloseFileIsHiddenWhileOpenAndGoneAfter) {
    {
        auto probe = openFile("C:\\Probe\\.essai", accessWrite, shareNone, Disposition::createNew,
                              flagDeleteOnClose | flagHidden);
        ASSERT_TRUE(probe) << probe.error();
        const auto info = fileInfo("C:\\Probe\\.essai");
        ASSERT_TRUE(info);
        EXPECT_TRUE(info->hidden);
        EXPECT_TRUE(probe->info()->hidden);
        // Nobody else gets in meanwhile: no sharing.
        EXPECT_EQ(openFile("C:\\Probe\\.essai", accessRead, shareAll, Disposition::openExisting).error(),
                  winerr::sharingViolation);
    }
    EXPECT_EQ(entryKind("C:\\Probe\\.essai"), EntryKind::missing);
    auto listing = listFolder("C:\\Probe");
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->empty());
}

TEST_F(OpenFlags, FilesAreNotHiddenUnlessMadeSoAndMovedHandlesStillDelete) {
    ASSERT_EQ(writeFileReplacing("C:\\Probe\\plain.txt", "x"), winerr::success);
    EXPECT_FALSE(fileInfo("C:\\Probe\\plain.txt")->hidden);
    // The flag does not hide a file that existed before the open.
    {
        auto opened = openFile("C:\\Probe\\plain.txt", accessRead, shareAll, Disposition::openExisting, flagHidden);
        ASSERT_TRUE(opened);
    }
    EXPECT_FALSE(fileInfo("C:\\Probe\\plain.txt")->hidden);

    File kept;
    {
        auto probe = openFile("C:\\Probe\\moved", accessWrite, shareNone, Disposition::createNew, flagDeleteOnClose);
        ASSERT_TRUE(probe);
        kept = std::move(*probe);
    }
    EXPECT_EQ(entryKind("C:\\Probe\\moved"), EntryKind::file);
    kept.close();
    EXPECT_EQ(entryKind("C:\\Probe\\moved"), EntryKind::missing);

    // A probe in a folder that may not be written fails like any creation.
    EXPECT_EQ(openFile("C:\\Absent\\probe", accessWrite, shareNone, Disposition::createNew, flagDeleteOnClose).error(),
              winerr::pathNotFound);
}

}  // namespace
