// Scrubbing the free texts of incidents: every rule over its examples, the
// rules' order, and the final cut.
#include "app/reports/incidents/incident_scrub.h"

#include <gtest/gtest.h>

namespace {

using namespace torva::nexory::incidents;

// The limit of 500 exceeds each example of the table, so there only the masking rules are seen at
// work.
std::string scrubbed(const std::string& text, const PrivateWords& words = {}) { return scrubDetail(text, words, 500); }

// Examples that come back unchanged show where a rule stops: "10.0.19045.1" is no address because
// 19045 exceeds 255, and a 31-character token is too short to mask.
TEST(IncidentScrub, EachRuleOverItsExamples) {
    const PrivateWords none;
    // Each text passes through all the rules together. A project name may contain spaces, so
    // "Opening My Song.als" is masked as one name, while a folder before it is kept.
    const struct {
        std::string text, expected;
    } cases[] = {
        // home folders
        {"C:\\Users\\user7\\Music\\x.wav", "~\\Music\\x.wav"},
        {"/home/user7/x", "~/x"},
        {"C:\\Users\\Public", "~"},
        {"see \"d:/USERS/bo/a\"", "see \"~/a\""},
        {"C:\\Users\\", "C:\\Users\\"},
        // e-mail
        {"mail ada@example.test now", "mail [email] now"},
        {"ada@localhost", "ada@localhost"},
        {"@example.test", "@example.test"},
        // bearer and long tokens
        {"Authorization: Bearer abc.def-123", "Authorization: Bearer [secret]"},
        {"id 0f8fad5b-d9cb-469f-a165-70867728950e.", "id [secret]."},
        {"key=" + std::string(40, 'a') + "0", "[secret]"},
        {"code ABCDE-FGHIJ-KLMNO-PQRST-UVWX1", "code [secret]"},
        {"short " + std::string(30, 'a') + "1", "short " + std::string(30, 'a') + "1"},
        // IPv6 (and clock times, which look alike)
        {"from fe80::1c2d:3e4f:5a6b:7c8d here", "from [ip] here"},
        {"::1", "::1"},
        {"at 10:20:30 today", "at [ip] today"},
        {"at 12:34", "at 12:34"},
        // IPv4
        {"192.168.1.10", "[ip]"},
        {"10.0.0.1, next", "[ip], next"},
        {"127.0.0.1:8080", "[ip]:8080"},
        {"x1.2.3.4", "x1.2.3.4"},
        {"1.2.3.4.zip", "1.2.3.4.zip"},
        {"1.2.3.4.5", "1.2.3.4.5"},
        {"10.0.19045.1", "10.0.19045.1"},
        {"1.2.3", "1.2.3"},
        {"at 1.2.3.4. Then", "at [ip]. Then"},
        {"999.1.1.1", "999.1.1.1"},
        // project names
        {"D:\\Projects\\My Song.als", "D:\\Projects\\[projet]"},
        {"(Mix two.cpr)", "([projet])"},
        {".als and more", ".als and more"},
        {"Untitled.als", "[projet]"},
        {"Opening My Song.als failed", "[projet] failed"},
        {"Song.alsx", "Song.alsx"},
        {"a/ .rpp", "a/ .rpp"},
    };
    for (const auto& c : cases) EXPECT_EQ(scrubbed(c.text, none), c.expected) << c.text;
}

TEST(IncidentScrub, PrivateWordsAfterHomeFolders) {
    PrivateWords words;
    words.userWords = {"anna", "anna", "anna"};
    // The full name comes first: masking the short one first would turn "studio-pc.local" into
    // "[computer].local".
    words.computerWords = {"studio-pc.local", "studio-pc"};
    // The home folder goes before the names, giving "~". The other order would leave a "[name]"
    // folder in the path.
    EXPECT_EQ(scrubbed("C:\\Users\\anna\\AppData\\Local\\Temp\\Song.als", words), "~\\AppData\\Local\\Temp\\[projet]");
    // Letter case does not matter, and an ending that is not in the list, like ".corp", stays.
    EXPECT_EQ(scrubbed("host STUDIO-PC.corp and Studio-Pc", words), "host [computer].corp and [computer]");
    EXPECT_EQ(scrubbed("by Anna on studio-pc.local", words), "by [name] on [computer]");

    PrivateWords shortName;
    // A two-letter name is left alone. Words are also matched inside longer ones, so masking it
    // would damage "bob".
    shortName.userWords = {"bo"};
    EXPECT_EQ(scrubbed("bo and bob", shortName), "bo and bob");
    PrivateWords user;
    user.userWords = {"USERX"};
    // No word boundary is needed after the name: "userxyz" keeps only its last two letters.
    EXPECT_EQ(scrubbed("userx Userx USERX userxyz", user), "[name] [name] [name] [name]yz");
}

TEST(IncidentScrub, CutsAfterMasking) {
    std::string text(590, 'a');
    text += " 10.0.0.1";
    const std::string out = scrubDetail(text, {}, 500);
    EXPECT_EQ(out, std::string(500, 'a'));
    std::string accents = "x";
    // The limit falls inside the 250th accented letter, so the cut steps back to 1 + 249 * 2 = 499
    // bytes and leaves valid UTF-8.
    for (int i = 0; i < 300; ++i) accents += "\xC3\xA9";  // 601 bytes; byte 500 is inside a character
    const std::string cut = scrubDetail(accents, {}, 500);
    EXPECT_EQ(cut.size(), 499u);
    // A line break becomes a space, so the detail stays on one line.
    EXPECT_EQ(scrubDetail("a\nb", {}, 10), "a b");
}

}  // namespace
