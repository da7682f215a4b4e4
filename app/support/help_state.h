#pragma once
// The help request model as the shell reaches it: listeners told when the
// help flow moves on, the link opener, and the agent facts the diagnostic
// carries.
#include <juce_core/juce_core.h>

namespace torva::nexory::ui {

class HelpState {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // `changed`: the flow moved to another step.
        virtual void helpChanged(bool changed) = 0;
        virtual void helpUpdated() = 0;
    };

    virtual ~HelpState() = default;

    virtual void addListener(Listener* listener) = 0;
    virtual void removeListener(Listener* listener) = 0;
    // Stops the help flow and what it runs.
    virtual void stop() = 0;
    // Opens a web address; false (and a log line) when the browser did not open.
    virtual bool openLink(const juce::String& url, const char* purpose) = 0;
    // Starts the help flow about one product.
    virtual void helpAbout(const juce::String& productId, const juce::String& productName) = 0;

    bool agentReached = false;
    bool agentAsked = false;
    juce::String latestVersion;
};

}  // namespace torva::nexory::ui
