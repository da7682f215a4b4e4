// "migration.json" as the migration and the installer read it back: numbers
// past 64 bits, which a person or a broken writer may leave, read as none.
#include "app/install/placement_journal.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "support/temp_machine.h"

namespace {

namespace mig = torva::nexory::migration;

class PlacementJournalFile : public testing_support::MachineTest {
protected:
    const std::string folder = "C:\\Users\\Public\\Journal";
    // Replaces the whole file, so a case cannot see records written by the one before it.
    void write(const std::string& text) {
        ASSERT_EQ(platform::createFolders(folder), platform::winerr::success);
        ASSERT_EQ(platform::writeFileReplacing(platform::joinPath(folder, "migration.json"), text),
                  platform::winerr::success);
    }
};

TEST_F(PlacementJournalFile, NumbersPastSixtyFourBitsReadAsNone) {
    // The numbers are kept as text and pasted into the JSON, so the reader meets the exact
    // spelling, such as 1e300. 9.3e18 lies just above the largest signed 64-bit value, about
    // 9.22e18. A bad "at" becomes 0 and its record survives, 2.5 is cut to 2, and a bad "v"
    // empties the whole journal.
    const struct {
        const char* v;
        const char* at;
        std::size_t records;
        std::int64_t readAt;
    } cases[] = {
        {"1", "1700000000000", 1, 1700000000000},
        {"1", "1e300", 1, 0},
        {"1", "-1e300", 1, 0},
        {"1", "9.3e18", 1, 0},
        {"1.0", "2.5", 1, 2},
        {"1e300", "5", 0, 0},  // no journal of version 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.v) + " " + c.at);
        write(std::string(R"({"v":)") + c.v + R"(,"records":[{"identity":"Foo","format":"vst3","state":"aside","at":)" +
              c.at + "}]}");
        const mig::Journal journal = mig::readJournal(folder);
        ASSERT_EQ(journal.records.size(), c.records);
        // The last case leaves no record, so reading records[0] there would go past the end.
        if (c.records == 1) EXPECT_EQ(journal.records[0].at, c.readAt);
    }
}

}  // namespace
