#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "app/core/new_id.h"
#include "app/core/usage_day.h"
#include "common/usage/usage_counts.h"

namespace {

using namespace torva::nexory;

TEST(NewId, ShapeAndRandomness) {
    const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    std::set<char> variants;
    for (int i = 0; i < 200; ++i) {
        const std::string id = newId();
        ASSERT_TRUE(std::regex_match(id, shape)) << id;
        variants.insert(id[19]);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_GE(variants.size(), 3u);  // the variant keeps two random bits
}

TEST(UsageDayKey, Table) {
    using Days = std::map<std::string, usage::DayCounts>;
    const Days empty;
    const Days march5{{"2025-03-05", {}}};
    const Days feb10{{"2025-02-01", {}}, {"2025-02-10", {}}};
    const std::string floor = "2025-01-01";
    struct Case {
        const Days* days;
        const char* current;
        const char* agentDay;
        const char* result;
    };
    const Case cases[] = {
        {&empty, "2025-03-01", "", "2025-01-01"},            // nothing held, no agent day: floor
        {&march5, "2025-03-01", "", "2025-02-28"},           // the day before today
        {&feb10, "2025-03-01", "", "2025-02-10"},            // lowered to the last day held
        {&empty, "2025-03-01", "2025-02-20", "2025-02-19"},  // the agent is complete up to an earlier day
        {&march5, "2025-03-01", "2025-03-04", "2025-02-28"}, // a later agent day does not count
        {&march5, "2025-03-01", "2025-03-01", "2025-02-28"},
        {&march5, "2025-01-01", "", "2025-01-01"},           // never below floor
        {&march5, "2025-02-30", "", "2025-01-01"},           // no real day: floor
        {&march5, "2025-03-01", "1999-12-31", "2025-01-01"}, // an earlier agent day that is no day key: floor
        {&march5, "2025-03-01", "garbage", "2025-02-28"},    // sorts after today: not taken
        {&march5, "2024-03-01", "", "2025-01-01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dayKey(*c.days, c.current, floor, c.agentDay), c.result) << c.current << " / " << c.agentDay;
}

}  // namespace
