#pragma once
// The help request model as the shell reaches it: listeners told when the
// help flow moves on, the link opener, and the agent facts the diagnostic
// carries.
#include <juce_gui_basics/juce_gui_basics.h>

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
    // Tells every listener helpChanged(changed).
    virtual void notifyListeners(bool changed) = 0;
    // Stops the help flow and what it runs.
    virtual void stop() = 0;
    // Opens a web address; false (and a log line) when the browser did not open.
    virtual bool openLink(const juce::String& url, const char* purpose) = 0;
    // Starts the help flow about one product.
    virtual void helpAbout(const juce::String& productId, const juce::String& productName) = 0;

    // 0 idle, 1 the diagnostic runs, 2 ready to send, 3 sent.
    virtual int step() const = 0;
    // Positive once the request sent was given a number.
    virtual int requestNumber() const = 0;
    // A request is being sent.
    virtual bool sending() const = 0;
    virtual bool diagnosticRunning() const = 0;
    // The first fact of the current request, as the help page words it.
    virtual juce::String firstFact() const = 0;
    // The control the help flow keeps the keyboard focus on; may be null.
    virtual juce::Component* focusControl() const = 0;
    // Forgets the last request's facts.
    virtual void finish() = 0;
    // Forgets everything of the previous account's help flow.
    virtual void reset() = 0;

    // What the notice strip tells: a web page that did not open, its address
    // copied since, the system settings that did not open.
    virtual bool linkFailed() const = 0;
    virtual bool linkCopied() const = 0;
    virtual bool settingsFailed() const = 0;
    // Copies the address of the page that did not open.
    virtual void copyLink() = 0;
    // Clears the notice's error texts and flags.
    virtual void clear() = 0;

    bool agentReached = false;
    bool agentAsked = false;
    juce::String latestVersion;
};

}  // namespace torva::nexory::ui
