// "migration-attempts.json" read back: numbers past 64 bits read as none;
// and the journal's version past 64 bits is no version 1.
#include "app/migration/migration_attempts.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "support/temp_machine.h"

namespace {

namespace mig = torva::nexory::migration;

class MigrationAttemptsFile : public testing_support::MachineTest {
protected:
    const std::string folder = "C:\\Users\\Public\\Settings";
    void write(const std::string& text) {
        ASSERT_EQ(platform::createFolders(folder), platform::winerr::success);
        ASSERT_EQ(platform::writeFileReplacing(platform::joinPath(folder, "migration-attempts.json"), text),
                  platform::winerr::success);
    }
};

TEST_F(MigrationAttemptsFile, NumbersPastSixtyFourBitsReadAsNone) {
    // An attempt without a time is no attempt.
    const struct {
        const char* at;
        std::int64_t readAt;  // 0: left out
    } cases[] = {{"1700000000000", 1700000000000}, {"1e300", 0}, {"-1e300", 0}, {"9.3e18", 0}, {"12.9", 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        write(std::string(R"({"v":1,"attempts":[{"at":)") + c.at + R"(,"outcome":"done","failures":1e300}]})");
        const auto attempts = mig::loadAttempts(folder);
        ASSERT_EQ(attempts.size(), c.readAt == 0 ? 0u : 1u);
        if (attempts.empty()) continue;
        EXPECT_EQ(attempts[0].at, c.readAt);
        EXPECT_EQ(attempts[0].failures, 0);
    }
    // The journal of a version past 64 bits cannot tell what is half done.
    ASSERT_EQ(platform::writeFileReplacing(platform::joinPath(folder, "migration.json"), R"({"v":1e300,"records":[]})"),
              platform::winerr::success);
    EXPECT_EQ(mig::pendingAside(folder), 2);
}

}  // namespace
