// The download's own rules that need no server: where a redirect leads, and
// when a body that ended is too short or too long.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/update/download.h"

namespace {

using namespace torva::nexory::updates;

const std::string current = "https://download.nexory.localtest/updates/app/1.0.65.zip?x=1";

TEST(DownloadRules, WhereARedirectLeads) {
    struct Case {
        const char* location;
        std::optional<std::string> next;
    };
    const std::vector<Case> cases = {
        {"https://cdn.nexory.localtest/a.zip", "https://cdn.nexory.localtest/a.zip"},
        {"  https://cdn.nexory.localtest/a.zip\t", "https://cdn.nexory.localtest/a.zip"},
        {"/other/b.zip", "https://download.nexory.localtest/other/b.zip"},
        {"//cdn.nexory.localtest/c.zip", "https://cdn.nexory.localtest/c.zip"},
        {"https://cdn.nexory.localtest/d.zip#part", "https://cdn.nexory.localtest/d.zip"},
        {"http://cdn.nexory.localtest/a.zip", std::nullopt},
        {"other/b.zip", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"#only-a-fragment", std::nullopt},
        {"https://cdn.nexory.localtest/a b.zip", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(resolveLocation(current, c.location), c.next) << '"' << c.location << '"';
    // From an address that is itself not acceptable nothing is followed.
    EXPECT_EQ(resolveLocation("http://download.nexory.localtest/a.zip", "/b.zip"), std::nullopt);
}

TEST(DownloadRules, TheLocationHeaderInAnyLetterCase) {
    EXPECT_EQ(locationHeader({{"Content-Type", "text/html"}, {"LOCATION", "/a.zip"}}), "/a.zip");
    EXPECT_EQ(locationHeader({{"location", "/b.zip"}}), "/b.zip");
    EXPECT_EQ(locationHeader({{"Content-Location", "/c.zip"}}), "");
}

TEST(DownloadRules, ABodyThatEndedShortOrLong) {
    struct Case {
        std::uint64_t received, announced;
        std::int64_t serverTotal;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases = {
        {100, 100, 100, std::nullopt},
        {99, 100, 100, "ended after 99 of 100 announced bytes"},
        {101, 100, -1, "ended after 101 of 100 announced bytes"},
        // The announced length counts before what the server said.
        {99, 100, 99, "ended after 99 of 100 announced bytes"},
        // A feed has no announced length: the server's total decides, when it gave one.
        {80, 0, 100, "ended after 80 of 100 bytes the server gave"},
        {80, 0, -1, std::nullopt},
        {0, 0, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortReadText(c.received, c.announced, c.serverTotal), c.text)
            << c.received << " of " << c.announced << ", server " << c.serverTotal;
}

}  // namespace
