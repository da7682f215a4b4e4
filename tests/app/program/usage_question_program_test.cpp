// The usage question in the real program: a private X server, the real
// agent and the store double whose appearance puts the statistics in
// service. Once alice has signed in the question covers the shell; Escape
// answers no, which is kept for her account, and the question goes.
// Screenshots go to build/test-screens/usage-*.png.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "app/reports/usage_consent.h"
#include "app/reports/usage_ids.h"
#include "support/temp_machine.h"
#include "tests/app/program/program_window_rig.h"

namespace {

namespace ts = testing_support;

constexpr const char* consentFile = "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory\\usage-consent.json";
constexpr const char* programLog = "C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log";

// The sample catalogue with "usage.accepted" on in its appearance.
std::string catalogueInService() {
    const auto path = ts::sourceDir() / "tests" / "servers" / "store" / "catalogue" / "sample-catalogue.json";
    juce::var document = juce::JSON::parse(juce::String(ts::readHostFile(path)));
    auto* options = document["appearance"]["options"].getDynamicObject();
    options->setProperty("usage.accepted", true);
    return juce::JSON::toString(document, true).toStdString();
}

class UsageQuestionProgramTest : public program_tests::ProgramWindowTest {
protected:
    UsageQuestionProgramTest() : ProgramWindowTest({.screenPrefix = "usage-"}) {}

    void startStore() override {
        store.emplace();
        store->addAccount(account);
        store->setCatalogue(catalogueInService());
    }
};

TEST_F(UsageQuestionProgramTest, AskedOnceSignedInAndEscapeKeepsANo) {
    ASSERT_NO_FATAL_FAILURE(signInAtFirstStart());

    ASSERT_TRUE(eventually([&] { return hostText(programLog).find("usage: the question asked (") != std::string::npos; }))
        << hostText(programLog);
    screenshot("question");
    EXPECT_TRUE(hostText(consentFile).empty());

    key("Escape");
    ASSERT_TRUE(eventually([&] { return !hostText(consentFile).empty(); })) << hostText(programLog);
    const auto records = torva::nexory::usage::parseConsent(hostText(consentFile));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.begin()->first, torva::nexory::usage::accountId(account.email));
    EXPECT_FALSE(records.begin()->second.yes);
    EXPECT_EQ(records.begin()->second.lang, "en");
    EXPECT_NE(hostText(programLog).find("usage: the client said no"), std::string::npos);
    screenshot("answered-no");
}

}  // namespace
