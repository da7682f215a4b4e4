#include "app/look/language_change.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <vector>

namespace {

using namespace torva::nexory::appearance;

// Runs what the test posted, in order, on this thread.
void runPosted() {
    juce::MessageManager::callAsync([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();
}

TEST(LanguageChange, HandedToTheHookFromTheMessageQueue) {
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    std::vector<Language> seen;
    languageChangedHook() = [&seen](Language language) { seen.push_back(language); };
    postLanguageChange(Language::english);
    EXPECT_TRUE(seen.empty());  // not inside the call that asked
    runPosted();
    EXPECT_EQ(seen, std::vector<Language>{Language::english});

    // The hook is looked at when the change runs, not when it is posted.
    postLanguageChange(Language::french);
    languageChangedHook() = nullptr;
    runPosted();
    EXPECT_EQ(seen.size(), 1u);
    juce::MessageManager::deleteInstance();
}

}  // namespace
