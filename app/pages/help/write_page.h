#pragma once
// "Write to Harbelle" (page 11): a new support request from the
// application. The user says what it is about, which plug-in it concerns
// for a plug-in or licence problem, writes, may attach pictures and sends;
// the page shows the sending, a refusal or failure under the message, and
// once the request is taken a confirmation with its number. Its choices
// live in the support state, the draft and the send in the inbox.
#include <vector>

#include "app/look/clickable.h"
#include "app/support/support_screens.h"

namespace torva::nexory::ui {

class WritePage : public SupportScreen {
public:
    WritePage(Actions& actions, const Session& session, const juce::String& argument);
    ~WritePage() override;

    float walk(juce::Graphics* g) override;
    void focusFirst() override;
    void inboxChanged(int event, const juce::String& key) override;

    // The send-request operation (the send button, Ctrl+Return).
    void send();

    Clickable* backControl() const { return backLink; }
    Clickable* backToSupportControl() const { return backToSupport; }
    Clickable* sendControl() const { return sendButton; }
    Clickable* attachControl() const { return attachLink; }
    const std::vector<Clickable*>& kindControls() const { return kindChips; }
    const std::vector<Clickable*>& pluginControls() const { return pluginChips; }
    const std::vector<Clickable*>& chips() const { return pictureChips; }
    int lastRefusal() const { return refusal; }

private:
    void choosePicture();
    Clickable* chip(const juce::String& label, std::function<bool()> selected, std::function<void()> press);
    juce::String sentBody() const;
    // Chips left to right, wrapping; returns the height they take.
    float placeChips(const std::vector<Clickable*>& chips, float x, float y, float width);
    float chipTextSize() const { return layout.wide() ? 15.0f : 13.5f; }

    Clickable* backLink = nullptr;
    Clickable* backToSupport = nullptr;
    Clickable* sendButton = nullptr;
    Clickable* attachLink = nullptr;
    std::vector<Clickable*> kindChips;
    std::vector<Clickable*> pluginChips;
    std::vector<Clickable*> pictureChips;
    int refusal = 0;
};

}  // namespace torva::nexory::ui
