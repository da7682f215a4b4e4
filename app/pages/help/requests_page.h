#pragma once
// "My requests" (page 10): the account's support threads as a list and,
// when one is chosen, its messages with a reply box where the user writes,
// attaches pictures and sends. Everything shown is the support inbox's; the
// page asks the inbox to act and is built again when the inbox says that
// something changed. Wide windows show the list beside the thread; narrow
// ones show one or the other.
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/look/clickable.h"
#include "app/look/screen.h"
#include "app/support/support_screens.h"

namespace torva::nexory::ui {

class RequestsPage : public SupportScreen, public juce::FocusChangeListener {
public:
    RequestsPage(Actions& actions, const Session& session, const juce::String& argument);
    ~RequestsPage() override;

    float walk(juce::Graphics* g) override;
    void focusFirst() override;
    void inboxChanged(int kind, const juce::String& key) override;
    void globalFocusChanged(juce::Component* focused) override;

    // The list column's width for a content width.
    static float listWidth(float contentWidth, bool narrow);

    class Lines : public juce::Component {};

    class Messages : public juce::Component {
    public:
        explicit Messages(RequestsPage& owner);
        float walk(juce::Graphics* g, bool placing);
        void paint(juce::Graphics& g) override { walk(&g, false); }

        RequestsPage* page;
        std::vector<std::unique_ptr<juce::Component>> owned;
        Clickable* olderMessagesLink = nullptr;
        Clickable* editLink = nullptr;
        Clickable* retryButton = nullptr;
        std::vector<Clickable*> fileChips;
        SpokenLayer spoken;
        float width = 600.0f;
        float columnWidth = 600.0f;
        bool speaking = false;
    };

    const juce::String& shownArgument() const { return argument; }
    Clickable* supportControl() const { return supportLink; }
    Clickable* requestsControl() const { return requestsLink; }
    Clickable* writeControl() const { return writeButton; }
    Clickable* olderControl() const { return olderLink; }
    Clickable* listRetryControl() const { return listRetry; }
    Clickable* threadRetryControl() const { return threadRetry; }
    Clickable* sendControl() const { return sendButton; }
    Clickable* attachControl() const { return attachLink; }
    const std::vector<Clickable*>& chips() const { return pictureChips; }
    const std::vector<std::unique_ptr<Clickable>>& rowControls() const { return rows; }
    Messages* messageView() const { return messages.get(); }
    juce::Viewport& listView() { return listViewport; }
    juce::Viewport* threadView() const { return threadViewport.get(); }
    // The list column's width of the last walk; 0 when none.
    float listColumn() const { return listT; }

private:
    void thread();
    void sendReply();
    void choosePicture();
    void retryReply();
    void markRead();
    bool threadOpen() const { return argument.isNotEmpty() && argument != "list"; }
    const inbox::ThreadLoad* load() const;
    bool isFresh(const juce::String& id) const;
    juce::String requestLabel(int kind, const juce::String& productId, const juce::String& title,
                              const juce::String& subject) const;
    // The catalogue name of the plug-in a request is about; empty when unknown.
    juce::String productName(const juce::String& productId) const;
    juce::String stateText(const inbox::ThreadSummary& summary, bool fresh) const;
    void drawRow(juce::Graphics& g, juce::Rectangle<float> r, const inbox::ThreadSummary& summary, bool highlighted);
    // The reply box from y0 at width w; returns its height.
    float replyBox(juce::Graphics* g, float x, float y0, float w, bool resolved, bool placing);
    float topUsable() const { return static_cast<float>(layout.visibleHeight) - 14.0f; }

    juce::String argument;
    Clickable* supportLink = nullptr;
    Clickable* requestsLink = nullptr;
    Clickable* writeButton = nullptr;
    Clickable* olderLink = nullptr;
    Clickable* listRetry = nullptr;
    Clickable* threadRetry = nullptr;
    Clickable* sendButton = nullptr;
    Clickable* attachLink = nullptr;
    std::vector<Clickable*> pictureChips;
    Lines lines;
    std::vector<std::unique_ptr<Clickable>> rows;
    QuietViewport listViewport;
    std::unique_ptr<Messages> messages;
    std::unique_ptr<QuietViewport> threadViewport;
    bool offline = false;
    float listT = 0.0f;
};

}  // namespace torva::nexory::ui
