// The panel's announcements: each time the shell's notices change, the
// update reminders first, then what is new for the account (support replies,
// former-version notices, beta versions, moved plug-ins) through the
// notification area's balloons.
#include "app/look/text_lookup.h"
#include "app/pages/home/home_page.h"
#include "app/panel/nexory_panel.h"

namespace torva::nexory {
namespace {

std::string utf8(const juce::String& text) { return text.toStdString(); }

std::vector<AnnouncedNotice> announcedNotices(const std::vector<ui::Notice>& notices) {
    std::vector<AnnouncedNotice> list;
    list.reserve(notices.size());
    for (const auto& notice : notices) {
        AnnouncedNotice announced;
        announced.kind = notice.kind == ui::Notice::reply      ? NoticeKind::supportReply
                         : notice.kind == ui::Notice::restored ? NoticeKind::formerVersion
                                                               : NoticeKind::other;
        announced.id = utf8(notice.key);
        announced.title = utf8(notice.title);
        announced.detail = utf8(notice.detail);
        // The balloon's line under the title is the notice's second line.
        announced.text = announced.detail;
        list.push_back(std::move(announced));
    }
    return list;
}

// The home page's beta cards: each is a beta build the product runs, or a
// beta this computer can install (installed or not yet), so each is news.
std::vector<BetaEntry> betaEntriesToAnnounce(const ui::Session& session) {
    std::vector<BetaEntry> entries;
    for (const auto& card : ui::homeAccesses(session))
        entries.push_back({utf8(card.key), utf8(card.name), utf8(card.version), utf8(card.label)});
    return entries;
}

}  // namespace

AnnouncementTexts announcementTexts() {
    AnnouncementTexts texts;
    texts.several = [](int count) {
        return utf8(ui::textWith(ui::Text::bellNotifySeveral, {{"n", juce::String(count)}}));
    };
    texts.betaOne = [](const std::string& name, const std::string& stage) {
        return utf8(ui::textWith(ui::Text::betaNotifyOne,
                                 {{"name", juce::String::fromUTF8(name.c_str())}, {"stage", juce::String::fromUTF8(stage.c_str())}}));
    };
    texts.betaBody = [] { return utf8(ui::text(ui::Text::betaNotifyBody)); };
    texts.betaMany = [](int count) { return utf8(ui::textWith(ui::Text::betaNotifyMany, {{"n", juce::String(count)}})); };
    texts.movedTitle = [] { return utf8(ui::text(ui::Text::bellMovedTitle)); };
    texts.movedText = [] { return utf8(ui::text(ui::Text::bellMovedNotify)); };
    return texts;
}

void NexoryPanel::announce(const std::vector<ui::Notice>& notices) {
    if (onNotices) onNotices(notices);
    if (!shell) return;
    juce::Component::SafePointer<ui::Shell> target(shell.get());
    MovedNoticeAccess moved;
    moved.read = [target] { return target != nullptr ? target->movedNotice() : MovedNotice{}; };
    moved.keep = [target](const MovedNotice& record) {
        if (target != nullptr) target->movedNoticeSetting(record);
    };
    announcer.announce(accountEmail(), announcedNotices(notices), betaEntriesToAnnounce(shell->currentSession()),
                       hostRequest, moved, now() / 1000);
}

}  // namespace torva::nexory
