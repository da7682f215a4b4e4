// The settings page's construction and layout; its painters are in
// settings_painting.cpp.
#include "app/pages/account/settings_page.h"

#include <algorithm>
#include <cmath>

#include "app/actions/actions.h"
#include "app/actions/open_link.h"
#include "app/actions/support_ui.h"
#include "app/core/app_settings.h"
#include "app/look/brand_mark.h"
#include "app/look/controls.h"
#include "app/look/fonts.h"
#include "app/look/icons.h"
#include "app/look/text_drawing.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/look/widths.h"
#include "app/pages/account/account_row.h"
#include "app/pages/account/preferences_row.h"
#include "app/pages/account/privacy_notes.h"
#include "app/pages/account/settings_texts.h"
#include "app/store/catalogue/session.h"
#include "app/store/settings/setting_texts.h"
#include "app/support/inbox.h"
#include "common/names/names.h"

namespace torva::nexory::ui {
namespace {

// Shared by the button's construction and the width measured for it in arrange(); the two must
// agree or the label may not fit.
constexpr float signOutSize = 15.0f;

// Compares with entries 1 to 3 only, so an unknown name falls through to tab 0; "privacy" gives 3.
int tabOf(const juce::String& name) {
    for (int i = 1; i < 4; ++i)
        if (name == SimpleAccount::tabNames[i]) return i;
    return 0;
}

// Lines the note takes at the row's text width.
int lineCount(const juce::String& note, float size, float width) {
    // No note, or no room for one, counts as zero lines, which leaves a privacy row at its fixed
    // height.
    if (note.isEmpty() || width <= 0.0f) return 0;
    juce::AttributedString styled;
    styled.append(note, proseFont(0, size), juce::Colours::black);
    styled.setWordWrap(juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout(styled, width);
    return layout.getNumLines();
}

// Wraps at word ends as lineCount() does, but returns the height in pixels. The width is raised to
// at least 1 so that a very narrow column still gets a layout.
float paragraphHeight(const juce::String& text, float size, float width) {
    juce::AttributedString styled;
    styled.append(text, proseFont(0, size), juce::Colours::black);
    styled.setWordWrap(juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout(styled, std::max(width, 1.0f));
    return layout.getHeight();
}

}  // namespace

// The index is the tab number used by tabOf(), tabLabel(), the icons and the branches of
// arrange(), so a new or moved tab must change in all of them.
const char* const SimpleAccount::tabNames[4] = {"", "general", "installation", "privacy"};

juce::String SimpleAccount::tabLabel(int which) {
    switch (which) {
        case 1: return settingstext::general();
        case 2: return settingstext::installation();
        case 3: return settingstext::privacy();
        default: return text(Text::accountTitle);
    }
}

juce::String SimpleAccount::versionLine(const Session& session) {
    juce::String line = juce::String("Nexory  ") + names::version;
    // The separator holds a character outside ASCII, hence fromUTF8: a plain char literal is not
    // read as UTF-8 by juce::String.
    if (session.agentVersion.isNotEmpty())
        line << juce::String::fromUTF8("     \xC2\xB7     ") << "Agent  " << session.agentVersion;
    return line;
}

// Only the chosen tab's controls are created; the pointers of the others stay null, and arrange()
// branches on the same number before it uses them. The tab is const, so changing it goes through
// the show action with a tab name.
SimpleAccount::SimpleAccount(Actions& a, const Session& s, const juce::String& tabName, std::function<void(bool)> darkSwitch)
    : Screen(a, s), tab(tabOf(tabName)), setDark(std::move(darkSwitch)) {
    const char* const tabIcons[4] = {icons::person, icons::sliders, icons::download, icons::shield};
    for (int j = 0; j < 4; ++j) {
        // A copy for the click and selection callbacks, which then need no pointer to the page;
        // the painter below does capture the page, because it reads compact at each paint.
        const int current = tab;
        auto* button = add(std::make_unique<Clickable>(
            tabLabel(j),
            [this, j, icon = tabIcons[j]](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool) {
                const auto& c = appearance::colours();
                const bool selected = j == tab;
                if (selected) {
                    g.setColour(c.block);
                    g.fillRoundedRectangle(b, appearance::metrics().cornerControl);
                    g.setColour(c.accent);
                    g.fillRect(b.getX(), b.getCentreY() - 10.0f, 3.0f, 20.0f);
                } else if (hovered) {
                    g.setColour(c.text.withAlpha(0.045f));
                    g.fillRoundedRectangle(b, appearance::metrics().cornerControl);
                }
                const float pad = compact ? 12.0f : 16.0f;
                const auto ink = selected ? c.text : c.text2;
                drawIcon(g, icon, {b.getX() + pad, b.getCentreY() - 10.0f, 20.0f, 20.0f}, ink, false, 1.7f);
                auto font = proseFont(selected ? 2 : 1, (compact ? 15.0f : 17.0f) / 1.15f);
                // The label starts after the padding and 30 px for the icon: 42 px from the
                // button's left edge when compact, 46 px otherwise.
                const float x = b.getX() + pad + 30.0f;
                drawText(g, fitText(tabLabel(j), font, b.getRight() - x - 6.0f, true), {x, b.getY(), b.getRight() - x, b.getHeight()},
                         font, ink, juce::Justification::centredLeft);
            },
            [&a, j, current] {
                // A click on the tab already open does nothing.
                if (j == current || !a.show) return;
                a.show(Page::account, tabNames[j]);
            }));
        button->isSelected = [j, current] { return j == current; };
        button->setEnabled(static_cast<bool>(a.show));
        tabButtons.push_back(button);
    }

    signOut = add(action(text(Text::accountLogout), Style::secondary,
                         [&a] {
                             if (a.signOut) a.signOut();
                         },
                         icons::leave, signOutSize));
    // Evaluated once, here: a session that is still being read leaves the button disabled for as
    // long as this page object lives.
    signOut->setEnabled(static_cast<bool>(a.signOut) && !s.reading);

    // The callbacks keep a pointer, so the copied text follows later changes of the session; the
    // session must outlive the page.
    const Session* seen = &s;
    version = add(copyArea(a.say, [seen] { return versionLine(*seen); }));
    // Created on every tab but visible on the first only; arrange() gives it bounds only there.
    version->setVisible(tab == 0);

    // For a status other than 1 or 2 the ink comes from the palette in force at construction, and
    // the mark is built with that colour.
    brandInk = s.creatorStatus == 2 ? juce::Colour(0xff141412u)
               : s.creatorStatus == 1 ? juce::Colour(0xffeed292u)
                                      : appearance::colours().text;
    brand = brandMark(brandInk);

    if (tab == 0) profile();
    if (tab == 1) general();
    if (tab == 3) privacy();
    // One complete pair, formats or folders, is enough for the row. With neither, preferences
    // stays null and arrange() shows the unavailable text instead.
    if (tab == 2 && ((a.formats && a.setChoosingFormats) || (a.folders && a.setCustomFolders))) {
        preferences = std::make_unique<AccountPreferencesRow>(a, s, true);
        // The row may ask for a new layout after the page is gone; the safe pointer is then null
        // and the request is dropped.
        juce::Component::SafePointer<SimpleAccount> self(this);
        preferences->relayout = [self] {
            if (self == nullptr) return;
            // The row's height changes the page's height, so the owner's relayout comes first;
            // without one the page only lays itself out again within its present size.
            if (self->relayout)
                self->relayout();
            else
                self->resized();
            self->repaint();
        };
        addAndMakeVisible(*preferences);
    }
}

// Defined here, where AccountPreferencesRow is a complete type: the header only declares it, and
// the unique_ptr needs the full type to delete it.
SimpleAccount::~SimpleAccount() = default;

// Requests open inside the application only when there is an inbox, it has an account key and
// reading is not blocked; otherwise the card leads to the store site.
bool SimpleAccount::inApplication() const {
    const auto& support = actions.support;
    auto* inbox = support != nullptr ? support->inbox : nullptr;
    return inbox != nullptr && inbox->accountKey.isNotEmpty() && !inbox->readBlocked();
}

void SimpleAccount::profile() {
    auto& a = actions;
    const juce::String origin = appsettings::storeOrigin;
    const bool canOpen = static_cast<bool>(a.openLink);
    const Session* seen = &session;
    // This card must stay first in rows: arrange() places the account's copy area over rows[0].
    rows.push_back(storeCard(
        icons::person, [] { return text(Text::accountProfile); }, [seen] { return seen->account; }, {},
        [] { return text(Text::accountEdit); }, true, canOpen, [&a, origin] {
            if (a.openLink) a.openLink(origin + "/mon-compte/profil", "profile");
        }));
    rows.push_back(storeCard(
        icons::receipt, [] { return text(Text::accountInvoices); }, [] { return text(Text::accountInvoicesLine); }, {},
        [] { return text(Text::accountSeeSite); }, true, canOpen, [&a, origin] {
            if (a.openLink) a.openLink(origin + "/mon-compte/facturation", "invoices");
        }));

    // Decided once for the card's button, enabled state and click, so the three agree even if the
    // inbox changes later. The unread threads, by contrast, are looked up at each call.
    const bool here = inApplication();
    const auto support = a.support;
    // The threads with replies not read yet, in the inbox's order.
    const auto unread = [support] {
        juce::StringArray ids;
        if (support != nullptr && support->inbox != nullptr)
            for (const auto& thread : support->inbox->freshThreads()) ids.add(thread.id);
        return ids;
    };
    rows.push_back(storeCard(
        icons::chat, [] { return text(Text::helpRequests); },
        [unread] { return unread().isEmpty() ? text(Text::accountRequestsLine) : text(Text::requestsReplied); },
        [unread] { return !unread().isEmpty(); }, [] { return text(Text::accountRequests); }, !here,
        here ? static_cast<bool>(a.show) : canOpen, [&a, here, origin, unread, support] {
            if (here) {
                const auto threads = unread();
                // The first unread thread is opened; with none the identifier is empty.
                const juce::String thread = threads.isEmpty() ? juce::String() : threads[0];
                // Stored before the page change, so that it is already in place when the requests
                // page is shown.
                if (support != nullptr) support->freshThreadId = thread;
                if (a.show) a.show(Page::requests, thread);
            } else if (a.openLink) {
                a.openLink(origin + "/mon-compte/support", "requests");
            }
        }));

    // Without an account there is nothing to copy; the pointer stays null and arrange() checks for
    // that.
    if (session.account.isNotEmpty()) accountCopy = add(copyArea(a.say, [seen] { return seen->account; }));
}

// The theme and language buttons have their own pointers; arrange() places them by hand and then
// stacks the switches from rows beneath them.
void SimpleAccount::general() {
    light = themeButton(false);
    dark = themeButton(true);
    french = languageButton(false);
    english = languageButton(true);
    setting(text(Text::prefOpenAtLogin), {}, actions.loginItemOn, actions.setLoginItem, true);
    setting(notificationsLabel(), {}, actions.notificationsOn, actions.setNotifications, true);
}

void SimpleAccount::privacy() {
    auto& a = actions;
    setting(settingstext::bugReports(), [] { return text(Text::prefUpdateReportsNote); }, a.updateReportsOn,
            a.setUpdateReports, true);
    // A missing action counts as applying. When usage does not apply, the support switch is passed
    // as disabled and its note becomes the "not yet" line.
    const bool applies = !a.usageApplies || a.usageApplies();
    const juce::String supportNote =
        applies ? text(Text::usageLead) + " " + text(Text::usageDetail).replace("**", "") : text(Text::prefUsageStatsNotYet);
    setting(text(Text::prefFastSupport), [supportNote] { return supportNote; }, a.supportOn, a.setUsageConsent, applies);
    // This note is worked out at each call, since it depends on the switch's own state; the
    // support note above is a fixed string.
    setting(text(Text::prefImprove), [&a] { return improvementNote(a, false); }, a.improvementOn, a.setImprovement, true);
    privacyLink = add(help::quietLink(text(Text::prefPrivacyLink),
                                      [] { openLink(juce::String(appsettings::storeOrigin) + "/confidentialite", "privacy"); },
                                      14.0f));
}

// Fills two columns from the top, the card with tabs and sign-out on the left and the tab's
// content on the right, and returns the height of the taller. Below 350 px nothing is placed and
// the height is 0.
int SimpleAccount::arrange(int width) {
    laidOut = width >= 350;
    // Clears old bounds first, so a control that the current branch does not place cannot keep its
    // earlier position.
    for (auto* child : getChildren()) child->setBounds({});
    if (!laidOut) return 0;
    accountLayoutWidth = static_cast<float>(width);
    compact = width < 960;
    const float w = static_cast<float>(width);
    // At width 1000 this gives 1000 - 46 - 50 = 904, centred at x0 = 48; at 1300 the limit of 1092
    // applies and x0 is 104.
    const float contentWidth = std::min(w - 46.0f - (compact ? 0.0f : 50.0f), width >= 1801 ? 1190.0f : 1092.0f);
    const float x0 = std::round((w - contentWidth) / 2.0f);
    const float top = compact ? 20.0f : 36.0f;

    // With a content width of 904 the side column is 223 wide and the card 129 high, which leaves
    // 904 - 223 - 44 = 637 for the main column.
    const float side = std::round(contentWidth * (compact ? 0.266f : 0.247f));
    card = {x0, top, side, std::round(side * 0.58f)};
    float y = card.getBottom() + 16.0f;
    const float tabHeight = compact ? 40.0f : 48.0f;
    for (auto* button : tabButtons) {
        button->setBounds(juce::Rectangle<float>(x0, y, side, tabHeight).toNearestInt());
        y += tabHeight + 3.0f;
    }
    // The loop has already added 3 px after the last tab, so the gap to sign-out is 16 px, the
    // same as under the card.
    y += 13.0f;
    const float signOutWidth = std::min(side, static_cast<float>(buttonWidth(text(Text::accountLogout), true, signOutSize)));
    signOut->setBounds(juce::Rectangle<float>(x0, y, signOutWidth, 40.0f).toNearestInt());
    // Kept because y starts again for the main column below.
    const float sideBottom = y + 40.0f;

    const float gap = compact ? 24.0f : 44.0f;
    const float mx = x0 + side + gap;
    const float mw = contentWidth - side - gap;
    headingSize = (compact ? 29.0f : 40.0f) / 1.15f;
    heading = {mx, top, mw, std::ceil(headingSize * 1.3f)};
    y = heading.getBottom() + (compact ? 14.0f : 22.0f);
    // These areas belong to single tabs; they are emptied so that none survives from an earlier
    // layout.
    versionArea = {};
    languageHeading = {};
    noteArea = {};
    footnote.clear();

    const float rowInset = compact ? 16.0f : 24.0f;
    if (tab == 0) {
        const float cardHeight = compact ? 76.0f : 94.0f;
        for (auto* row : rows) {
            row->setBounds(juce::Rectangle<float>(mx, y, mw, cardHeight).toNearestInt());
            y += cardHeight;
        }
        if (accountCopy != nullptr && !rows.empty()) {
            // Over the Profile card's subtitle: the account text.
            const auto b = rows[0]->getBounds().toFloat();
            const float textX = b.getX() + rowInset + 38.0f;
            const float textWidth = ui::textWidth(proseFont(0, (compact ? 13.5f : 14.5f) / 1.15f), session.account);
            // Covers the lower half of the card, 4 px wider than the text on each side, but at
            // most 60 % of the column: 382 px of 637.
            accountCopy->setBounds(
                juce::Rectangle<float>(textX - 4.0f, b.getCentreY(), std::min(textWidth + 8.0f, mw * 0.6f), 24.0f)
                    .toNearestInt());
        }
        y += 18.0f;
        // Measured at each layout, as the line grows once the agent's version is known.
        const float lineWidth = ui::textWidth(proseFont(0, 13.0f / 1.15f), versionLine(session));
        versionArea = {mx + 4.0f, y, std::ceil(lineWidth) + 4.0f, 30.0f};
        version->setBounds(versionArea.expanded(4.0f, 0.0f).toNearestInt());
        y = versionArea.getBottom();
    } else if (tab == 1) {
        // Two buttons and a 16 px gap share the column, up to 300 px each: a column of 637 would
        // allow 310.5, so 300 is used and the height is 168 + 12 + 44 = 224.
        const float themeWidth = std::min((mw - 16.0f) / 2.0f, 300.0f);
        const float themeHeight = std::round(themeWidth * 0.56f) + 12.0f + 44.0f;
        light->setBounds(juce::Rectangle<float>(mx, y, themeWidth, themeHeight).toNearestInt());
        dark->setBounds(juce::Rectangle<float>(mx + themeWidth + 16.0f, y, themeWidth, themeHeight).toNearestInt());
        y += themeHeight + 28.0f;
        languageHeading = {mx, y, mw, 26.0f};
        y += 34.0f;
        const float languageWidth = compact ? 130.0f : 150.0f;
        french->setBounds(juce::Rectangle<float>(mx, y, languageWidth, 44.0f).toNearestInt());
        english->setBounds(juce::Rectangle<float>(mx + languageWidth + 8.0f, y, languageWidth, 44.0f).toNearestInt());
        y += 44.0f + 28.0f;
        const float rowHeight = compact ? 58.0f : 70.0f;
        for (auto* row : rows) {
            row->setBounds(juce::Rectangle<float>(mx, y, mw, rowHeight).toNearestInt());
            y += rowHeight;
        }
    } else if (tab == 2) {
        footnote = preferences != nullptr ? settingstext::installationNote() : settingstext::unavailable();
        const float h = paragraphHeight(footnote, 15.0f / 1.15f, mw);
        noteArea = {mx, y, mw, h};
        y += h + 12.0f;
        if (preferences != nullptr) {
            // The row is wider than the column: it starts 34 px to its left and ends about 10 px
            // to its right. It is arranged before its bounds are set, because arrange() supplies
            // the height.
            const int rowWidth = static_cast<int>(mw) + 44;
            const int h2 = preferences->arrange(rowWidth);
            preferences->setBounds(static_cast<int>(mx) - 34, static_cast<int>(y), rowWidth, h2);
            y += static_cast<float>(h2);
        }
    } else {
        const float noteSize = (compact ? 14.0f : 15.5f) / 1.15f;
        // The width left for a note after both insets, 44 px and 24 px are taken off: 637 - 48 -
        // 68 = 521 in the wide layout.
        const float textWidth = mw - 2.0f * rowInset - 44.0f - 24.0f;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // notes runs parallel to rows, so both must be filled in the same order. An index past
            // its end yields an empty string, hence zero lines.
            const int lines = lineCount(notes[static_cast<int>(i)], noteSize, textWidth);
            // Two lines in the wide layout give 42 + 56 + 10 = 108 px; one line when compact gives
            // 74.5 px.
            const float h = static_cast<float>(lines) * (compact ? 18.5f : 21.0f) + 56.0f + (compact ? 0.0f : 10.0f);
            rows[i]->setBounds(juce::Rectangle<float>(mx, y, mw, h).toNearestInt());
            y += h;
        }
        // No rows means that none of the switches had both its getter and its setter; the link
        // below is placed all the same.
        footnote = rows.empty() ? settingstext::unavailable() : settingstext::privacyNote();
        y += 16.0f;
        const float h = paragraphHeight(footnote, 15.0f / 1.15f, mw);
        noteArea = {mx, y, mw, h};
        y += h + 12.0f;
        const float linkWidth = ui::textWidth(proseFont(0, 14.0f / 1.15f), text(Text::prefPrivacyLink)) + 4.0f;
        privacyLink->setBounds(juce::Rectangle<float>(mx, y, linkWidth, 24.0f).toNearestInt());
        y += 24.0f;
    }
    // Leaves 40 px under the longer column, so a short tab cannot cut off the sign-out button.
    return static_cast<int>(std::ceil(std::max(sideBottom, y) + 40.0f));
}

}  // namespace torva::nexory::ui
