// The usage question in the real program: a private X server, the real
// agent and the store double whose appearance puts the statistics in
// service. Once alice has signed in the question covers the shell; Escape
// answers no, which is kept for her account, and the question goes.
// Screenshots go to build/test-screens/usage-*.png.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "app/reports/usage/usage_consent.h"
#include "app/reports/usage/usage_ids.h"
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

// The ten English texts of the question, in the order their words version
// takes them: the version an answer is tied to.
std::string englishWordsVersion() {
    return torva::nexory::usage::wordsVersion({
        juce::String::fromUTF8("{product} is ready."),
        juce::String::fromUTF8("Your plug-ins are ready."),
        juce::String::fromUTF8("Turn on fast support?"),
        juce::String::fromUTF8("A plug-in won’t open? Your usage data can help our team understand why."),
        juce::String::fromUTF8("If you agree, Harbelle receives daily statistics **linked to your account** about how you use "
                               "Nexory and your plug-ins, their versions, your operating system and your DAWs. We also use "
                               "this data to improve our plug-ins. **We never receive your audio or projects.**"),
        juce::String::fromUTF8("“No thanks” turns off fast support. Usage stats separate from your account are on by default. "
                               "To stop sharing them, turn off “Help improve our plug-ins”."),
        juce::String::fromUTF8("No thanks"),
        juce::String::fromUTF8("Yes, that’s fine"),
        juce::String::fromUTF8("Harbelle saves your answer. Change your choices in My account → Privacy."),
        juce::String::fromUTF8("Fast support"),
    });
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
    EXPECT_EQ(records.begin()->second.text, englishWordsVersion());
    EXPECT_NE(hostText(programLog).find("usage: the client said no"), std::string::npos);
    screenshot("answered-no");
}

}  // namespace
