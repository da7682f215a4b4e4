// The help page's home: the automatic diagnostic's card, the quick-help
// column, the two latest requests, and the note on usage statistics.
#include <cmath>

#include "app/actions/actions.h"
#include "app/actions/support_ui.h"
#include "app/look/dates.h"
#include "app/look/drawing.h"
#include "app/look/help_widgets.h"
#include "app/look/icons.h"
#include "app/look/controls.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/look/widths.h"
#include "app/pages/help/help_page.h"
#include "app/store/formats/builds.h"
#include "app/store/catalogue/session.h"
#include "app/support/support_text.h"

namespace torva::nexory::ui {
namespace {

juce::String shortDate(juce::int64 millis) { return dateText(juce::Time(millis)); }

// The catalogue name of the plug-in a request is about; empty when unknown.
juce::String productName(const Session& session, const juce::String& productId) {
    const auto* product = productId.isNotEmpty() ? findProduct(session, productId) : nullptr;
    return product != nullptr ? product->name : juce::String();
}

// Takes the first name that is not empty: the title, then the subject, then a label made from the
// kind and the plug-in's catalogue name. The plug-in may be unknown, in which case kindLabel
// receives an empty name.
juce::String rowName(const Session& session, const inbox::ThreadSummary& summary) {
    if (summary.title.isNotEmpty()) return summary.title;
    if (summary.subject.isNotEmpty()) return summary.subject;
    return inbox::kindLabel(summary.kind, summary.productId, productName(session, summary.productId));
}

// Builds the second line of a request row, which is also its description callback's text. An
// unread row shows "replied" as its headline, so its title moves down here; a read row already
// shows the title and gets its state instead.
juce::String description(const inbox::ThreadSummary& summary, const juce::String& title, bool unread) {
    juce::String time = when(summary.lastAt, false);
    if (unread) return title + ". " + time + ".";
    // The time now follows a state and a comma, so the words for today and yesterday lose their
    // capital. Other dates are left as they are.
    if (time == text(Text::timeToday) || time == text(Text::timeYesterday))
        time = time.substring(0, 1).toLowerCase() + time.substring(1);
    // A request waiting for the customer counts as answered, a resolved or closed one as solved,
    // and every other status as open.
    const juce::String state = summary.status == inbox::waitingCustomer ? text(Text::requestsAnswered)
                               : summary.status == inbox::resolved || summary.status == inbox::closedStatus
                                   ? text(Text::requestsSolved)
                                   : text(Text::requestsOpen);
    return state + ", " + time + ".";
}

}  // namespace

// Adds one quick-help row and records it in shortcuts and shortcutExternal, which must stay the
// same length and in the same order. walkHome stacks the rows in the order of these calls. The
// external flag picks the icon at the right end; the action passed in must agree with it.
Clickable* HelpPage::shortcut(Text titleText, const juce::String& hint, const char* icon,
                              std::function<void()> action, bool external) {
    const juce::String label = text(titleText);
    auto* row = add(std::make_unique<Clickable>(
        label,
        [this, label, hint, icon, external](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted,
                                            bool pressed) {
            const auto& c = appearance::colours();
            const float titleSize = wide ? 21.0f : narrow ? 17.0f : 18.5f;
            const float hintSize = wide ? 16.0f : 14.5f;
            const juce::Colour titleInk = pressed ? c.muted : c.text;
            strokeIcon(g, icon, {r.getX() + 14.0f, r.getCentreY() - 11.0f, 22.0f, 22.0f},
                       highlighted ? titleInk : c.text2, 1.8f);
            const float x = r.getX() + 14.0f + (narrow ? 32.0f : 42.0f);
            // The 44 pixels kept on the right hold the arrow, which starts 32 pixels from the
            // edge, and a 12 pixel gap. The floor of zero covers a row too narrow for any text.
            const float w = std::max(0.0f, r.getRight() - 44.0f - x);
            // With a null graphics drawText only returns the height. Both texts may wrap, so they
            // are measured first and then centred as one block: heights of 24 and 20 with the 2
            // pixel gap start 23 pixels above the row's centre.
            const float titleH = support::drawText(nullptr, nullptr, label, x, 0, w, 2, titleSize, 1.3f, titleInk);
            const float hintH = support::drawText(nullptr, nullptr, hint, x, 0, w, 0, hintSize, 1.4f, c.muted);
            const float top = r.getCentreY() - (titleH + 2.0f + hintH) / 2.0f;
            support::drawText(&g, nullptr, label, x, top, w, 2, titleSize, 1.3f, titleInk);
            support::drawText(&g, nullptr, hint, x, top + titleH + 2.0f, w, 0, hintSize, 1.4f, c.muted);
            const float shift = highlighted ? 2.0f : 0.0f;
            strokeIcon(g, external ? icons::externalLink : icons::arrowRight,
                       {r.getRight() - 32.0f + shift, r.getCentreY() - 9.0f, 18.0f, 18.0f},
                       highlighted ? titleInk : c.muted, 1.8f);
        },
        std::move(action)));
    row->setCallbacks([label] { return label; }, [hint] { return hint; });
    shortcuts.push_back(row);
    shortcutExternal.push_back(external);
    return row;
}

// Creates the home step's controls without positions; walkHome gives them their bounds. Which
// optional rows exist is settled here, once per page, so a change in the account, the restorable
// items or the update check shows up only when the page is built again.
void HelpPage::home() {
    primaryAction = add(help::button(text(Text::helpStart), true, [this] {
        // The run starts before the navigation because a HelpPage reads help->phase in its
        // constructor to choose its step.
        if (help != nullptr) help->startAllPlugins();
        if (actions.show) actions.show(Page::help, "plugin");
    }, false, 14.0f, false));
    defaultFocus = primaryAction;

    shortcut(Text::helpAccount, text(Text::helpAccountHint), icons::receipt, [this] {
        if (actions.show) actions.show(Page::help, "account");
    }, false);

    // Both callbacks must be set and the user must have declined usage statistics. Otherwise no
    // link is made, and walkHome leaves out the whole note at the bottom.
    if (actions.usageSaidNo && actions.askUsageAgain && actions.usageSaidNo()) {
        usageLink = add(help::quietLink(text(Text::helpFastSupportGo), [this] {
            if (actions.askUsageAgain) actions.askUsageAgain();
        }, 14.0f));
        usageLink->setCallbacks([] { return text(Text::helpFastSupportGo); }, [] { return text(Text::helpFastSupport); });
    }

    if (actions.restore) {
        // One row stands for all restorable entries and shows the latest end date among them. With
        // until values of 100 and 200 that can be restored and 300 that cannot, it shows 200. The
        // separate flag keeps the row even if the latest value is 0.
        juce::int64 latest = 0;
        bool any = false;
        for (const auto& entry : session.migration.restorables)
            if (entry.canRestore) {
                any = true;
                latest = std::max(latest, entry.until);
            }
        if (any)
            shortcut(Text::migrationHelpEntry, textWith(Text::migrationHelpEntryHint, {{"date", shortDate(latest)}}),
                     icons::circularArrow, [this] {
                         if (actions.show) actions.show(Page::restore, {});
                     }, false);
    }

    // A negative value gives no row, zero means that no check was made yet, and a positive value
    // is a time in seconds. juce::Time wants milliseconds, hence the factor: 86400 becomes
    // 86400000.
    if (help != nullptr && help->lastUpdateCheck >= 0) {
        const juce::String hint = help->lastUpdateCheck == 0
                                      ? text(Text::helpUpdatesNever)
                                      : textWith(Text::helpUpdatesLast,
                                                 {{"date", shortDate(help->lastUpdateCheck * 1000)}});
        shortcut(Text::helpUpdatesTitle, hint, icons::download, [this] {
            if (help != nullptr) help->open(storeSiteAddress(), "nexory");
        }, true);
    }

    // Both lambdas below capture this one answer, so the icon and the action of the link agree for
    // as long as the page lives.
    const bool listed = listsInApp();
    const juce::String seeAll = text(Text::helpSeeAll);
    allRequests = add(std::make_unique<Clickable>(
        text(Text::helpAllRequests),
        [seeAll, listed](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool) {
            const auto& c = appearance::colours();
            const juce::Colour ink = highlighted ? c.text : c.text2;
            const auto font = support::designFont(1, 14.0f);
            const float w = textWidth(font, seeAll);
            // Laid out from the right edge inwards. With the edge at 200 and a text 50 wide, the
            // mark starts at 180 and the text box runs from 125 to 177, which leaves 3 pixels
            // between them.
            const float markX = r.getRight() - 20.0f;
            g.setColour(ink);
            g.setFont(font);
            g.drawText(seeAll, juce::Rectangle<float>(markX - 3.0f - w - 2.0f, r.getY(), w + 2.0f, r.getHeight()),
                       juce::Justification::centredRight, false);
            strokeIcon(g, listed ? icons::arrowRight : icons::externalLink, {markX, r.getCentreY() - 8.0f, 16.0f, 16.0f},
                       ink, 1.8f);
        },
        [this, listed] {
            if (listed) {
                if (actions.show) actions.show(Page::requests, {});
            } else {
                openSite("/mon-compte/support", "requests");
            }
        }));

    const bool inApp = writesInApp();
    // Kind 3 matters only when writeTo falls back to the site's form, where it becomes the kind
    // "other".
    writeButton = add(help::button(text(Text::helpWrite), false, [this] { writeTo({}, 3); }, !inApp, 14.0f, false));

    if (listed) {
        // No null check is needed: listsInApp() is true only when actions.support and its inbox
        // both exist.
        auto* box = actions.support->inbox;
        for (const auto& each : box->summaries) {
            // Takes the first two summaries in the order the inbox holds them; nothing is sorted
            // here.
            if (recentThreads.size() >= 2) break;
            Recent entry;
            entry.summary = each;
            entry.unread = box->fresh(each.id);
            const bool unread = entry.unread;
            const juce::String id = each.id;
            // The callbacks keep their own copy of the summary, so they hold no reference into
            // box->summaries, which may change while the row exists.
            const auto copy = each;
            const juce::String title = inbox::titleOf(each, productName(session, each.productId));
            entry.row = add(std::make_unique<Clickable>(
                rowName(session, each),
                [this, copy, title, unread](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool) {
                    const auto& c = appearance::colours();
                    const float titleSize = wide ? 19.0f : 16.0f;
                    const float lineSize = wide ? 16.0f : 14.5f;
                    float x = r.getX();
                    // The line heights here, 1.25 and 1.3 times the font sizes with 3 pixels
                    // between, must match recentH in walkHome, or the text no longer fits the
                    // row's bounds.
                    const float firstH = titleSize * 1.25f;
                    if (unread) {
                        g.setColour(c.accent);
                        g.fillEllipse(x, r.getY() + firstH / 2.0f - 3.5f, 7.0f, 7.0f);
                        // Only the first line moves right to make room for the 7 pixel dot; the
                        // second line starts at the row's left edge again.
                        x += 15.0f;
                    }
                    const float w = std::max(0.0f, r.getRight() - 30.0f - x);
                    drawFittedText(g, unread ? text(Text::requestsReplied) : title,
                                   {x, r.getY(), w, firstH}, support::designFont(2, titleSize),
                                   c.text, juce::Justification::centredLeft);
                    drawFittedText(g, description(copy, title, unread),
                                   {r.getX(), r.getY() + firstH + 3.0f, r.getWidth() - 30.0f, lineSize * 1.3f},
                                   support::designFont(0, lineSize), c.muted, juce::Justification::centredLeft);
                    strokeIcon(g, icons::arrowRight,
                               {r.getRight() - 18.0f + (highlighted ? 2.0f : 0.0f), r.getCentreY() - 9.0f, 18.0f,
                                18.0f},
                               highlighted ? c.text : c.muted, 1.8f);
                },
                [this, id, unread] {
                    // Set before show(), so that the id is already in place when the requests page
                    // opens.
                    if (unread && actions.support != nullptr) actions.support->freshThreadId = id;
                    if (actions.show) actions.show(Page::requests, id);
                }));
            entry.row->setCallbacks(
                [title, unread] { return unread ? text(Text::requestsReplied) : title; },
                [copy, title, unread] { return description(copy, title, unread); });
            // recent and recentThreads run in parallel, one entry per row. The pointer is stored
            // before the entry is moved from.
            recent.push_back(entry.row);
            recentThreads.push_back(std::move(entry));
        }
    }
}

// Lays out the home step from top to bottom and returns the lowest y it reached. arrange() runs it
// with a null graphics to place the controls, and paint() runs the same arithmetic to draw, so
// every advance of y must happen whether or not g is null.
float HelpPage::walkHome(juce::Graphics* g) {
    const auto& c = appearance::colours();
    const float above = !tall ? 14.0f : wide ? 40.0f : 28.0f;
    const float inset = !tall ? 18.0f : wide ? 38.0f : 28.0f;
    const float heroTitle = !tall ? 26.0f : wide ? 40.0f : 32.0f;
    const float heroHint = !tall ? 15.0f : wide ? 19.0f : 17.0f;

    // The diagnostic's card.
    const float cardX = margin;
    const float cardY = above;
    const float inner = contentWidth - 2.0f * inset;
    const float buttonW = primaryAction != nullptr ? static_cast<float>(buttonWidth(primaryAction->getName(), false, 14.0f)) : 0.0f;
    const float gap = narrow ? 24.0f : 44.0f;
    // The button stands beside the text only if at least 380 pixels remain for the text. With an
    // inner width of 844, a button of 180 and a gap of 44, 620 remain, so it fits, and the text is
    // then capped at 565 on a page that is not wide.
    const bool beside = inner - buttonW - gap >= 380.0f;
    const float textW = std::min(beside ? inner - buttonW - gap : inner, wide ? 665.0f : 565.0f);
    const juce::String hint = help != nullptr && help->canSend(session.agentVersion) ? text(Text::helpPluginHint)
                                                                                      : text(Text::helpLocalHint);
    // Runs twice per walk. The first run only measures, since the card must be painted under the
    // text and needs its height beforehand; collecting is switched off for it so that the spoken
    // texts are not placed twice, and is restored afterwards.
    const auto drawHero = [&](juce::Graphics* gg, bool speak) {
        const bool keep = collecting;
        if (!speak) collecting = false;
        float y = cardY + inset;
        y += support::drawTitle(gg, collecting ? &spoken : nullptr, text(Text::helpPlugin), cardX + inset, y, textW,
                                heroTitle, 1.08f * heroTitle, c.text);
        y += 10.0f;
        y += words(gg, hint, cardX + inset, y, textW, 0, heroHint, 1.45f, c.text2);
        collecting = keep;
        return y - (cardY + inset);
    };
    const float textH = drawHero(nullptr, false);
    // Beside the button, the content is at least as high as the 44 pixel button: a text of 90 with
    // insets of 28 gives 146. Stacked, the gap of 18 and the button are added, which gives 208.
    const float cardH = beside ? std::max(textH, 44.0f) + 2.0f * inset : textH + 18.0f + 44.0f + 2.0f * inset;
    if (g != nullptr) paintCard(*g, {cardX, cardY, contentWidth, cardH}, appearance::metrics().cornerPanel, false);
    drawHero(g, true);
    if (beside)
        place(primaryAction, cardX + contentWidth - inset - buttonW, cardY + cardH / 2.0f - 22.0f, buttonW, 44.0f);
    else
        place(primaryAction, cardX + inset, cardY + inset + textH + 18.0f, buttonW, 44.0f);

    // Two columns.
    const float colGap = narrow ? 32.0f : wide ? 88.0f : 60.0f;
    const float remaining = contentWidth - colGap;
    // The right column takes 44 % of what the gap leaves, rounded to whole pixels, and the left
    // one takes the rest. A content width of 960 with a gap of 60 gives 396 and 504.
    const float rightW = std::round(remaining * 0.44f);
    const float leftW = remaining - rightW;
    const float leftX = margin;
    const float rightX = margin + leftW + colGap;
    // Kept for setFocusOrder(), which runs after the measuring walk and sorts the controls into
    // columns by it.
    rightColumnX = rightX;
    const float top = cardY + cardH + (tall ? 36.0f : 22.0f);

    // Quick help.
    const float headingSize = wide ? 25.0f : narrow ? 18.0f : 21.0f;
    float ly = top;
    ly += support::drawTitle(g, collecting ? &spoken : nullptr, text(Text::helpShortcuts), leftX, ly, leftW,
                             headingSize, 1.2f * headingSize, c.text);
    ly += 12.0f;
    float rowH = tall && wide ? 90.0f : tall ? 76.0f : 60.0f;
    // A narrow page gets at least 69 pixels a row, so only the low 60 pixel row is raised; the 76
    // pixel row of a tall page stays.
    if (narrow) rowH = std::max(rowH, 69.0f);
    for (std::size_t i = 0; i < shortcuts.size(); ++i) {
        if (i > 0) {
            if (g != nullptr) {
                g->setColour(c.divider);
                g->fillRect(leftX - 14.0f, ly, leftW + 28.0f, 1.0f);
            }
            ly += 1.0f;
        }
        // Rows reach 14 pixels past the column on both sides. shortcut() draws its icon 14 pixels
        // in, so the icon lines up with the heading while the row's own area is wider.
        place(shortcuts[i], leftX - 14.0f, ly, leftW + 28.0f, rowH);
        ly += rowH;
    }

    // My requests.
    const float vgap = tall && wide ? 21.0f : tall ? 17.0f : 9.0f;
    float ry = top;
    const float headingH = support::drawTitle(g, collecting ? &spoken : nullptr, text(Text::helpRequests), rightX, ry,
                                              rightW - 120.0f, headingSize, 1.2f * headingSize, c.text);
    if (allRequests != nullptr) {
        // The link's drawing needs 25 pixels besides its text: 20 for the mark, 3 for the gap and
        // 2 of slack in the text box. The other 5 are spare.
        const float w = std::ceil(support::widthOf(text(Text::helpSeeAll), 1, 14.0f)) + 30.0f;
        // Centred on the heading's first line, not on its full height, so a heading that wraps
        // does not push the link down.
        place(allRequests, rightX + rightW - w, ry + 1.2f * headingSize / 2.0f - 15.0f, w, 30.0f);
    }
    ry += headingH + vgap;
    if (g != nullptr) {
        g->setColour(c.divider);
        g->fillRect(rightX, ry, rightW, 1.0f);
    }
    ry += 1.0f;
    if (recent.empty()) {
        ry += vgap;
        juce::String status;
        auto* box = actions.support != nullptr ? actions.support->inbox : nullptr;
        // The order matters: the first test also proves that box is not null for the two after it.
        // When the list is neither known to be empty nor unreadable, the text says that it is
        // still being checked.
        if (!listsInApp())
            status = text(Text::requestsOnSite);
        else if (box->listReadEmpty())
            status = text(Text::requestsNoneYet);
        else if (box->listUnreadable())
            status = text(Text::requestsUnreadable);
        else
            status = text(Text::commonChecking);
        ry += words(g, status, rightX, ry, rightW, 0, wide ? 17.0f : 15.0f, 1.45f, c.muted);
    } else {
        const float titleSize = wide ? 19.0f : 16.0f;
        const float lineSize = wide ? 16.0f : 14.5f;
        // Must equal what the row's painter in home() uses: on a wide page 23.75 + 3 + 20.8 =
        // 47.55 pixels.
        const float recentH = titleSize * 1.25f + 3.0f + lineSize * 1.3f;
        for (std::size_t i = 0; i < recent.size(); ++i) {
            ry += vgap;
            place(recent[i], rightX, ry, rightW, recentH);
            ry += recentH + vgap;
            if (g != nullptr) {
                g->setColour(c.divider);
                g->fillRect(rightX, ry, rightW, 1.0f);
            }
            ry += 1.0f;
        }
    }
    ry += vgap;
    if (writeButton != nullptr) {
        const float w = static_cast<float>(buttonWidth(writeButton->getName(), !writesInApp(), 14.0f));
        place(writeButton, rightX, ry, w, 44.0f);
        ry += 44.0f;
    }

    // The note goes under whichever column is longer.
    float bottom = std::max(ly, ry);
    if (usageLink != nullptr) {
        bottom += tall ? 22.0f : 8.0f;
        if (g != nullptr) {
            g->setColour(c.divider);
            g->fillRect(margin, bottom, contentWidth, 1.0f);
        }
        bottom += 1.0f + 12.0f;
        const float linkW = std::ceil(support::widthOf(text(Text::helpFastSupportGo), 0, 14.0f)) + 6.0f;
        const float noteH = words(g, text(Text::helpFastSupport), margin, bottom, contentWidth - linkW - 24.0f, 0,
                                  14.0f, 1.36f, c.muted);
        // The link is 28 pixels high and centred on the note, whose wrapping width already leaves
        // out the link and a gap of 24. The section is as high as the taller of the two.
        place(usageLink, margin + contentWidth - linkW, bottom + noteH / 2.0f - 14.0f, linkW, 28.0f);
        bottom += std::max(noteH, 28.0f);
    }
    return bottom;
}

}  // namespace torva::nexory::ui
