// The shell's side of the help flow, the support inbox and the usage
// question: what it rebuilds and announces when they move on.
#include "app/shell/shell.h"

#include "app/look/announce.h"
#include "app/look/text_lookup.h"
#include "app/store/product_record.h"
#include "app/support/support_screens.h"

namespace torva::nexory::ui {

juce::String helpSentText(const HelpState& help) {
    if (help.requestNumber() > 0)
        return textWith(Text::helpSentBody, {{"n", juce::String(help.requestNumber())}});
    return text(Text::helpSentNoNumber);
}

juce::String helpAnnouncement(const juce::String& topic, int step, const HelpState& help) {
    if (topic != "plugin")
        return {};
    switch (step) {
        case 3: return text(Text::helpSentTitle) + ". " + helpSentText(help);
        case 2: return help.firstFact();
        case 1: return text(Text::helpRunningPc);
        default: return {};
    }
}

void Shell::helpChanged(bool changed) {
    placeHelpNotice();
    if (page != Page::help)
        return;
    if (changed) {
        helpAgain(true);
        return;
    }
    auto* help = dynamic_cast<HelpScreen*>(screen.get());
    if (help == nullptr)
        return;
    if (help->topic() == "plugin" && actions.help != nullptr && actions.help->step() == 2) {
        helpAgain(false);
        return;
    }
    help->arrange(help->getWidth());
    help->repaint();
    layoutPage();
}

void Shell::helpUpdated() {
    if (page != Page::help)
        return;
    if (auto* help = dynamic_cast<HelpScreen*>(screen.get())) {
        help->arrange(help->getWidth());
        help->repaint();
    }
}

void Shell::helpAgain(bool rebuild) {
    juce::Component::SafePointer<Shell> self(this);
    juce::MessageManager::callAsync([self, rebuild] {
        if (self != nullptr)
            self->helpAgainStep(rebuild);
    });
}

void Shell::helpAgainStep(bool rebuild) {
    if (page != Page::help)
        return;
    if (rebuild) {
        show(Page::help, pageArgument);
        if (auto* help = dynamic_cast<HelpScreen*>(screen.get()); help != nullptr && actions.help != nullptr) {
            const auto said = helpAnnouncement(help->topic(), help->step(), *actions.help);
            if (said.isNotEmpty())
                announce(said);
        }
        return;
    }
    refreshPage();
    juce::String said;
    if (auto* help = dynamic_cast<HelpScreen*>(screen.get()); help != nullptr && help->topic() == "plugin" &&
                                                               help->step() == 2)
        said = helpTitle(help->topic());
    if (said != lastHelpAnnouncement) {
        lastHelpAnnouncement = said;
        if (said.isNotEmpty())
            announce(said);
    }
}

void Shell::inboxChanged(int event, const juce::String&) {
    if (event != inbox::listChanged && event != inbox::gatesChanged)
        return;
    session.replies.clear();
    if (auto* box = readableInbox()) {
        for (const auto& thread : box->freshThreads()) {
            juce::String picture;
            if (thread.productId.isNotEmpty())
                if (const auto* product = findProduct(session, thread.productId))
                    picture = product->field("coverPath");
            session.replies.push_back({thread.id, inbox::titleOf(thread), picture});
        }
    }
    refreshNotices();
    if (page == Page::account || page == Page::home || (page == Page::help && pageArgument.isEmpty()))
        actions.refresh();
}

std::vector<UsageQuestionPlugin> Shell::usagePlugins() const {
    std::vector<UsageQuestionPlugin> plugins;
    if (!session.installed.known)
        return plugins;
    std::set<juce::String> seen;
    for (const auto& copy : session.installed.copies) {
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
