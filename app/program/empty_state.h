#pragma once
// What the main window shows while it hosts no panel: the brand, the state
// of the agent and the account as one account status reading gave it, and
// the program's version.
#include <atomic>
#include <memory>
#include <thread>

#include "app/core/window_content.h"
#include "common/tvrc/tvrc_types.h"

namespace torva::nexory::ui {

class EmptyState : public WindowContent {
public:
    EmptyState();
    ~EmptyState() override;

    void refreshAccountOnce() override;
    TrayFacts trayFacts() const override;
    juce::String accountEmail() const override { return email_; }
    void languageChanged() override { repaint(); }

    // The account status answer, on the message thread.
    void takeAnswer(const Reply& reply);
    // The agent state line in the language in force.
    juce::String stateLine() const;

    void paint(juce::Graphics& g) override;

private:
    std::thread worker_;
    std::atomic<bool> closing_{false};
    bool asked_ = false;
    bool answered_ = false;
    ReplyStatus status_ = ReplyStatus::pending;
    bool signedIn_ = false;
    juce::String email_;
};

}  // namespace torva::nexory::ui
