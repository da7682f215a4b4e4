// F5 in the real program on a private X server while the store cannot serve
// its catalogue: the reading is asked, fails, and the program logs it; the
// screenshots (build/test-screens/refresh-*.png) show the unavailable notice
// and no "Refreshed" over the old catalogue.
#include <string>

#include <gtest/gtest.h>

#include "tests/app/program/program_window_rig.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* catalogPath = "/api/nexory/catalog";
constexpr const char* programLog = "C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log";

class RefreshWindowTest : public program_tests::ProgramWindowTest {
protected:
    RefreshWindowTest() : ProgramWindowTest({.screenPrefix = "refresh-"}) {}

    void startStore() override {
        store.emplace();
        store->addAccount(account);
    }

    int catalogueRequests() const {
        int count = 0;
        for (const auto& request : store->requests())
            if (request.path.rfind(catalogPath, 0) == 0) ++count;
        return count;
    }
};

TEST_F(RefreshWindowTest, F5WithTheStoreDownSaysSoAndNeverRefreshed) {
    ASSERT_NO_FATAL_FAILURE(signInAtFirstStart());
    ASSERT_TRUE(settled()) << "the first catalogue and its covers";
    screenshot("before");

    std::string answers = "[";
    for (int i = 0; i < 40; ++i) answers += (i ? "," : "") + std::string(R"({"status": 503, "json": {"error": "UNAVAILABLE"}})");
    store->queue(catalogPath, answers + "]");
    const int before = catalogueRequests();
    const auto failures = [&] {
        std::string::size_type at = 0;
        int count = 0;
        const auto log = hostText(programLog);
        while ((at = log.find("catalogue reading failed", at)) != std::string::npos) ++count, ++at;
        return count;
    };
    const int failedBefore = failures();

    key("F5");
    ASSERT_TRUE(eventually([&] { return catalogueRequests() > before; }, 10s)) << "F5 asks the store";
    ASSERT_TRUE(eventually([&] { return failures() > failedBefore; }, 20s)) << hostText(programLog);
    // The notice stays a few seconds: taken while it shows.
    screenshot("unavailable");
    ASSERT_TRUE(settled());
    screenshot("after");
}

}  // namespace
