// The shell's side of the help flow, the support inbox and the usage
// question: what it rebuilds and announces when they move on.
#include "app/shell/shell.h"

#include <algorithm>

#include "app/look/announce.h"
#include "app/look/text_lookup.h"
#include "app/store/catalogue/product_record.h"
#include "app/support/support_screens.h"

namespace torva::nexory::ui {

// A request number of zero or less counts as no number: 0 gives the text without one, 41 gives the
// body with its "n" filled in as 41.
juce::String helpSentText(const HelpState& help) {
    if (help.requestNumber > 0)
        return textWith(Text::helpSentBody, {{"n", juce::String(help.requestNumber)}});
    return text(Text::helpSentNoNumber);
}

// An empty result means there is nothing to say, and helpAgainStep then stays silent. That is the
// answer for topics other than "plugin" and for phases outside the three cases. The sent phase
// joins its title and the text of helpSentText into one announcement.
juce::String helpAnnouncement(const juce::String& topic, int phase, const juce::String& resultTitle,
                              const HelpState& help) {
    if (topic != "plugin")
        return {};
    switch (phase) {
        case HelpState::sent: return text(Text::helpSentTitle) + ". " + helpSentText(help);
        case HelpState::result: return resultTitle;
        case HelpState::running: return text(Text::helpRunningPc);
        default: return {};
    }
}

// Two ways to bring the help page up to date. A rebuild goes through helpAgain; otherwise the
// existing screen is arranged again at its present width and keeps its components. The notice is
// placed before the page check, so it follows the help state on other pages too.
void Shell::helpChanged(bool rebuild) {
    placeHelpNotice();
    if (page != Page::help)
        return;
    auto* help = dynamic_cast<HelpScreen*>(screen.get());
    // The plugin topic's result phase is rebuilt even when the caller asked for no rebuild, as
    // helpProgressed does.
    if (rebuild || (help != nullptr && help->topic() == "plugin" && help->phase() == HelpState::result)) {
        helpAgain();
        return;
    }
    if (help == nullptr)
        return;
    help->arrange(help->getWidth());
    help->repaint();
    layoutPage();
}

void Shell::helpProgressed() { helpChanged(false); }

// Posts the rebuild to the message queue, so the screen is not replaced while one of its own
// callbacks may still be running. The safe pointer turns null if the shell is deleted before the
// message arrives.
void Shell::helpAgain() {
    juce::Component::SafePointer<Shell> self(this);
    juce::MessageManager::callAsync([self] {
        if (self != nullptr)
            self->helpAgainStep();
    });
}

void Shell::helpAgainStep() {
    // The user may have left the help page between the post and this call.
    if (page != Page::help)
        return;
    auto* before = dynamic_cast<HelpScreen*>(screen.get());
    // Without an earlier help screen, -1 and an empty topic stand in, so a screen that has a topic
    // counts as a new step.
    const int phaseBefore = before != nullptr ? before->phase() : -1;
    const juce::String topicBefore = before != nullptr ? before->topic() : juce::String();
    refreshPage();
    // Fetched again because refreshPage may have replaced the screen; the pointer taken before it
    // must not be used from here on.
    auto* help = dynamic_cast<HelpScreen*>(screen.get());
    if (help == nullptr || actions.help == nullptr)
        return;
    auto& state = *actions.help;
    if (help->phase() != phaseBefore || help->topic() != topicBefore) {
        // A new step: what it shows.
        const auto said = helpAnnouncement(help->topic(), help->phase(), help->resultTitle(), state);
        if (said.isNotEmpty())
            announce(said);
        // Remembered without being spoken, so the next rebuild of the same step does not take this
        // status for a change.
        state.announced = help->sendStatus();
        return;
    }
    if (help->phase() == HelpState::result) {
        const auto status = help->sendStatus();
        // Within one step a status is spoken once. An empty status is stored in silence, so "A",
        // empty, "A" speaks "A" both times.
        if (status != state.announced) {
            state.announced = status;
            if (status.isNotEmpty())
                announce(status);
        }
    }
}

void Shell::inboxChanged(int event, const juce::String&) {
    if (event != inbox::listChanged && event != inbox::gatesChanged)
        return;
    std::vector<Session::Reply> replies;
    // Without a readable inbox the list stays empty, which clears the replies the session held.
    if (auto* box = readableInbox()) {
        for (const auto& thread : box->freshThreads()) {
            juce::String picture;
            if (thread.productId.isNotEmpty())
                if (const auto* product = findProduct(session, thread.productId))
                    picture = product->field("coverPath");
            replies.push_back({thread.id, inbox::titleOf(thread), picture});
        }
    }
    const auto same = [](const Session::Reply& a, const Session::Reply& b) {
        return a.thread == b.thread && a.title == b.title && a.picture == b.picture;
    };
    // The form with four iterators also compares the lengths, and order counts: the same replies
    // in another order are a change. This must run before the move below empties the new list.
    const bool repliesChanged = !std::equal(replies.begin(), replies.end(), session.replies.begin(),
                                            session.replies.end(), same);
    session.replies = std::move(replies);
    refreshNotices();
    // Home shows the inbox only through its replies: a list read again with
    // the same replies leaves it as it is (a rebuild repaints the whole page).
    if (page == Page::account || (page == Page::home && repliesChanged) ||
        (page == Page::help && pageArgument.isEmpty()))
        actions.refresh();
}

// Collects at most four plugins, in the order of the installed copies, and none while the
// inventory is not known.
std::vector<UsageQuestionPlugin> Shell::usagePlugins() const {
    std::vector<UsageQuestionPlugin> plugins;
    if (!session.installed.known)
        return plugins;
    std::set<juce::String> seen;
    for (const auto& copy : session.installed.copies) {
        // The excluded check comes before the insert, so an excluded copy does not mark its
        // product as seen and a later copy can still bring it in. A product the catalogue lacks is
        // marked as seen but takes none of the four places.
        if (copy.productId.isEmpty() || copy.excluded || !seen.insert(copy.productId).second)
            continue;
        if (const auto* product = findProduct(session, copy.productId))
            plugins.push_back({product->name, creatorField(*product, "name"), product->field("coverPath")});
        if (plugins.size() >= 4)
            break;
    }
    return plugins;
}

void Shell::dropUsageQuestion() {
    if (usageQuestion == nullptr)
        return;
    usageQuestion.reset();
    updateMigrationView();
    repaint();
}

}  // namespace torva::nexory::ui
