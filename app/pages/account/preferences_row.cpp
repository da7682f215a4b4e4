// The preferences row's controls and its removal confirmation; the body
// that paints and places them is in preferences_body.cpp.
#include "app/pages/account/preferences_row.h"

#include <algorithm>
#include <cmath>

#include "app/actions/actions.h"
#include "app/actions/open_link.h"
#include "app/core/app_settings.h"
#include "app/look/controls.h"
#include "app/look/fonts.h"
#include "app/look/language.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/tokens.h"
#include "app/look/widths.h"
#include "app/store/formats/format_texts.h"
#include "app/store/settings/setting_texts.h"

namespace torva::nexory::ui {
namespace {

// The body measures segments and small buttons with the same sizes, so a change here must be made
// in Sections::labelSize too or labels will no longer fit.
float labelSize(bool compact) { return compact ? 14.5f : 13.0f / 1.15f; }

void openPrivacyPage() {
    const juce::String origin = appsettings::storeOrigin;
    if (origin.isNotEmpty()) openLink(origin + "/confidentialite", "privacy");
}

}  // namespace

bool formatsBusy(const Actions& actions) {
    if (!actions.progress) return false;
    const auto p = actions.progress();
    return p.busy && p.subject == "formats";
}

// now is in milliseconds. The button's painter and its label callback both call this and share the
// two statics, so they must run on one thread.
RemovalShown removalShown(const Actions& actions, double now) {
    // The bar keeps creeping towards 95 % while one step lasts; the moment a
    // percent was first seen is kept for the process.
    static int lastPercent = -1;
    static double firstSeen = -1.0;
    RemovalShown shown;
    const auto p = actions.progress ? actions.progress() : InstallProgress{};
    // index counts from 0: index 2 of 5 reads as 3 of 5. The min stops a finished run, index 5,
    // from reading as 6 of 5.
    shown.label = p.count < 1 ? text(Text::prefFormatsRemoving)
                              : textWith(Text::prefFormatsRemovingCount,
                                         {{"n", juce::String(std::min(p.index + 1, p.count))}, {"total", juce::String(p.count)}});
    const int percent = std::clamp(static_cast<int>(p.percent), 0, 100);
    // A new percent restarts the creep. A clock that went backwards does too, which keeps t from
    // being negative.
    if (percent != lastPercent || firstSeen < 0.0 || now < firstSeen) {
        lastPercent = percent;
        firstSeen = now;
    }
    float v = static_cast<float>(percent) / 100.0f;
    const double t = (now - firstSeen) / 1000.0;
    // The gap to 95 % closes with a time constant of 12 seconds: 20 % shows as 0.20 at first and
    // about 0.67 after 12 seconds. The cap of 0.949 holds it below the limit, and a real value of
    // 95 % or more is shown as it is.
    if (v < 0.95f) v = std::min(0.949f, v + (0.95f - v) * static_cast<float>(1.0 - std::exp(-t / 12.0)));
    shown.fraction = v;
    return shown;
}

juce::String AccountPreferencesRow::formatsTitle(bool compactForm) {
    // The compact title is the same word in both languages.
    return compactForm ? juce::String("Formats") : text(Text::prefFormats);
}

// Takes copies of the format and folder lists and builds controls from them, so these parts show
// new data only in a newly built row. A control is made when the actions it needs exist; the body
// copes with those left null.
AccountPreferencesRow::AccountPreferencesRow(Actions& a, const Session& s, bool compactForm)
    : AccountRow(a, s, Text::accountPreferences) {
    compact = compactForm;
    if (!compact) buildGeneralAndPrivacy();

    auto& current = formats::current();
    juce::Component::SafePointer<AccountPreferencesRow> self(this);
    if (a.formats && a.setChoosingFormats) {
        formats = a.formats();
        hasFormats = true;
        // A question left open by an earlier row is dropped when nothing is left to remove or all
        // formats are wanted, so the end of the constructor does not reopen it.
        if (formats.productsToRemove.isEmpty() || !formats.choosing) current.confirming = false;
        const bool choosing = formats.choosing;
        for (int choice = 0; choice < 2; ++choice) {
            // Fixed at build time: the selected half ignores clicks, and the other one asks for
            // the opposite mode.
            const bool selected = (choice == 1) == choosing;
            modeButtons.push_back(half(text(choice == 0 ? Text::prefFormatsAll : Text::prefFormatsPick),
                                       [selected] { return selected; },
                                       [&a, selected, choice] {
                                           if (selected) return;
                                           auto& note = formats::current();
                                           note.refused.clear();
                                           note.confirming = false;
                                           a.setChoosingFormats(choice == 1);
                                       }));
        }
        if (choosing && a.setFormat) {
            int ticked = 0;
            for (const auto& row : formats.rows) ticked += row.ticked ? 1 : 0;
            for (const auto& row : formats.rows) {
                const juce::String name = row.name;
                const bool on = row.ticked;
                auto* toggle = switchLine(name.toUpperCase(), [on] { return on; }, [&a, self, name, on, ticked] {
                    // With one format ticked, unticking it changes nothing but the refusal note;
                    // with two, the call goes through.
                    if (on && ticked <= 1) {
                        // The last ticked format stays: say so under its row.
                        formats::current().refused = name;
                        if (self != nullptr) {
                            self->relayoutPage();
                            self->repaint();
                        }
                        return;
                    }
                    formats::current().refused.clear();
                    a.setFormat(name, !on);
                });
                toggle->spokenValue = [name] { return formats::dawHint(name, true); };
                formatToggles.push_back(toggle);
            }
        }
        if (!formats.productsToRemove.isEmpty() && a.removeUntickedFormats)
            uninstall = uninstallButton(text(Text::prefFormatsUninstall), pluginCount(formats.productsToRemove.size()));
    }

    if (a.folders && a.setCustomFolders) {
        folders = a.folders();
        const bool on = folders.chosenOn;
        foldersSwitch = switchLine(text(Text::prefFolders), [on] { return on; }, [&a, on] { a.setCustomFolders(!on); });
        for (const auto& row : folders.rows) {
            // One entry per folder row, even with both buttons null, because the body pairs the
            // two lists by index.
            FolderButtons buttons;
            const juce::String format = row.format;
            if (on && a.chooseFolder) {
                // The click handler needs the button as its anchor before that button exists, so
                // it holds a shared cell that is filled right after small returns.
                auto anchor = std::make_shared<Clickable*>(nullptr);
                buttons.change = small(text(Text::prefFoldersChange), [&a, format, anchor] {
                    if (*anchor != nullptr) a.chooseFolder(format, **anchor);
                });
                *anchor = buttons.change;
                // Found again by this name when the page is rebuilt under its menu.
                buttons.change->setComponentID("folder-change-" + format);
            }
            if (row.toMove > 0 && a.applyFolders) {
                const juce::String label =
                    on ? textWith(Text::prefFoldersMove, {{"n", juce::String(row.toMove)}})
                       : textWith(Text::prefFoldersMoveBack, {{"format", format.toUpperCase()}, {"n", juce::String(row.toMove)}});
                buttons.move = small(label, [&a, format] { a.applyFolders(format); });
            }
            folderButtons.push_back(buttons);
        }
    }

    if (!compact && a.language && a.setLanguage) {
        for (int choice = 0; choice < 2; ++choice) {
            const auto language = choice == 1 ? appearance::Language::english : appearance::Language::french;
            languageButtons.push_back(half(text(choice == 1 ? Text::prefEnglish : Text::prefFrench),
                                           [&a, language] { return a.language && a.language() == language; },
                                           [&a, language] { a.setLanguage(language); }));
        }
    }

    // Comes last because showConfirmation needs the uninstall button and the copied formats. It
    // restores a question that was open when the page was rebuilt.
    if (uninstall != nullptr && current.confirming) showConfirmation();
}

AccountPreferencesRow::~AccountPreferencesRow() = default;

void AccountPreferencesRow::buildGeneralAndPrivacy() {
    auto& a = actions;
    juce::Component::SafePointer<AccountPreferencesRow> self(this);
    // The handler reads the value at the click, not at build time, and sets the opposite. self is
    // checked after the setter because that call may lead to this row being deleted; relayout asks
    // for a new page layout as well as a repaint.
    const auto pair = [self](const Actions::Getter& get, const Actions::Setter& set, bool relayout) {
        return [self, get, set, relayout] {
            const bool was = get();
            set(!was);
            if (self == nullptr) return;
            if (relayout) self->relayoutPage();
            self->repaint();
        };
    };
    if (a.loginItemOn && a.setLoginItem)
        openAtLogin = switchLine(text(Text::prefOpenAtLogin), a.loginItemOn, pair(a.loginItemOn, a.setLoginItem, false));
    if (a.notificationsOn && a.setNotifications)
        notifications = switchLine(notificationsLabel(), a.notificationsOn, pair(a.notificationsOn, a.setNotifications, false));
    if (a.updateReportsOn && a.setUpdateReports)
        updateReports = switchLine(text(Text::prefUpdateReports), a.updateReportsOn,
                                   pair(a.updateReportsOn, a.setUpdateReports, false));
    if (a.supportOn && a.setUsageConsent) {
        usageConsent = switchLine(text(Text::prefFastSupport), a.supportOn, pair(a.supportOn, a.setUsageConsent, true));
        // The body fades the switch of a disabled control and shows the not-yet note under the
        // same condition.
        usageConsent->setEnabled(!a.usageApplies || a.usageApplies());
    }
    if (a.improvementOn && a.setImprovement)
        improvement = switchLine(text(Text::prefImprove), a.improvementOn, pair(a.improvementOn, a.setImprovement, true));
    const bool origin = juce::String(appsettings::storeOrigin).isNotEmpty();
    if ((usageConsent != nullptr || improvement != nullptr) && origin)
        usagePrivacyLink = add(help::quietLink(text(Text::prefPrivacyLink), openPrivacyPage, 12.8f));
    if (updateReports != nullptr && origin)
        reportsPrivacyLink = add(help::quietLink(text(Text::prefPrivacyLink), openPrivacyPage, 12.8f));
}

// The control has no painter: the body paints title and switch, and this is the clickable, spoken
// area over them. The same getter serves both as isSelected and as the callback.
Clickable* AccountPreferencesRow::switchLine(const juce::String& label, std::function<bool()> selected,
                                             std::function<void()> onClick) {
    auto made = std::make_unique<Clickable>(label, Painter{}, std::move(onClick));
    made->isSelected = selected;
    made->setCallback(selected);
    return add(std::move(made));
}

// Keeps the look that Sections::segments paints when there are no buttons: same font, fill and
// corner. Hovering gives an unselected half the text colour of a selected one. compact is copied
// so that the painter does not hold the row.
Clickable* AccountPreferencesRow::half(const juce::String& label, std::function<bool()> selected,
                                       std::function<void()> onClick) {
    const bool compactForm = compact;
    auto made = std::make_unique<Clickable>(
        label,
        [label, selected, compactForm](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool) {
            const auto& c = appearance::colours();
            const bool on = selected && selected();
            if (on) {
                g.setColour(c.button);
                g.fillRoundedRectangle(b, appearance::metrics().cornerControl);
            }
            drawText(g, label, b, proseFont(2, labelSize(compactForm)), on || hovered ? c.text : c.muted,
                     juce::Justification::centred);
        },
        std::move(onClick));
    made->isSelected = selected;
    return add(std::move(made));
}

// The body makes it 26 wider than its label, measured in this font; pressed wins over hovered when
// picking the fill.
Clickable* AccountPreferencesRow::small(const juce::String& label, std::function<void()> onClick) {
    const bool compactForm = compact;
    return add(std::make_unique<Clickable>(
        label,
        [label, compactForm](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool down) {
            const auto& c = appearance::colours();
            g.setColour(down ? c.button.brighter(0.2f) : hovered ? c.buttonHover : c.button);
            g.fillPath(cutCornerPath(b, 6.0f, appearance::metrics().cornerControl));
            drawText(g, label, b, proseFont(2, labelSize(compactForm)), c.text2, juce::Justification::centred);
        },
        std::move(onClick)));
}

void AccountPreferencesRow::relayoutPage() {
    if (relayout)
        relayout();
    else
        repaint();
}

void AccountPreferencesRow::showConfirmation() {
    if (confirmation != nullptr || uninstall == nullptr) return;
    juce::Component::SafePointer<AccountPreferencesRow> self(this);
    auto& a = actions;
    confirmation = std::make_unique<FormatsConfirmation>(
        formats,
        [self, &a] {
            // The state is cleared before the removal starts, so a row built during it does not
            // reopen the card.
            auto& note = formats::current();
            note.refused.clear();
            note.confirming = false;
            note.dawHeld = false;
            if (a.removeUntickedFormats) a.removeUntickedFormats();
            // This handler belongs to the card. Closing at once would destroy the handler while it
            // runs, so closing waits for the message loop, and self covers a row deleted
            // meanwhile.
            juce::MessageManager::callAsync([self] {
                if (self != nullptr) self->closeConfirmation();
            });
        },
        [self] {
            auto& note = formats::current();
            note.confirming = false;
            note.dawHeld = false;
            juce::MessageManager::callAsync([self] {
                if (self != nullptr) self->closeConfirmation();
            });
        });
    addAndMakeVisible(*confirmation);
    // The row's own bounds have not changed, so JUCE will not call this; without it the new card
    // would have no size.
    resized();
}

void AccountPreferencesRow::closeConfirmation() {
    // The keys go on from the button that asked, not from whatever the
    // framework picks next (the formats mode, where Enter switches it).
    const bool hadFocus = confirmation != nullptr && confirmation->hasKeyboardFocus(true);
    // Focus has to be read before this, since the card and its focused child are gone afterwards.
    confirmation.reset();
    if (hadFocus && uninstall != nullptr && uninstall->isShowing()) uninstall->grabKeyboardFocus();
    repaint();
}

void AccountPreferencesRow::resized() {
    if (confirmation == nullptr) return;
    confirmation->setBounds(getLocalBounds());
    const juce::Rectangle<float> area{left, 0.0f, contentWidth + 24.0f, static_cast<float>(getHeight())};
    // formatsArea is empty until a body pass has run; the card then centres on the whole row.
    const auto anchor = formatsArea.isEmpty() ? area : formatsArea.translated(12.0f, 0.0f);

    const float cardWidth = std::min(area.getWidth() - 40.0f, 460.0f);
    const float textWidth = cardWidth - 48.0f;
    const float explanation = paintText(nullptr, confirmation->text(), {0, 0, textWidth, 1000}, 0, 13.0f, {}, 2.0f);
    const float names = paintText(nullptr, confirmation->productLine(), {0, 0, textWidth, 1000}, 1, 13.0f, {}, 0.0f);
    const float question = paintText(nullptr, confirmation->question(), {0, 0, textWidth, 1000}, 2, 15.0f, {}, 0.0f);
    // Spacing of 24, 8 and 10 around the texts, and 76 for the buttons: a gap of 20, 34 of button
    // and 22 below. With question 20, names 18 and explanation 54 the card is 210 high.
    float cardHeight = question + 24.0f + 8.0f + names + 10.0f + explanation + 76.0f;
    if (formats::current().dawHeld)
        cardHeight += 10.0f + paintText(nullptr, text(Text::installerCloseDawRemove), {0, 0, textWidth, 1000}, 0, 13.0f, {}, 0.0f);

    const float x = area.getX() + (area.getWidth() - cardWidth) / 2.0f;
    const float c = anchor.getCentreY() - cardHeight / 2.0f;
    // Centred on the anchor but kept 16 inside the area. If the card is too tall for both margins
    // the top one wins: 400 in a row 300 high gives a lower limit of -116, raised to 16.
    const float top = c < area.getY() + 16.0f
                          ? area.getY() + 16.0f
                          : std::min(c, std::max(area.getBottom() - 16.0f - cardHeight, area.getY() + 16.0f));
    confirmation->area = area;
    confirmation->box = {x, top, cardWidth, cardHeight};

    const float buttonsY = confirmation->box.getBottom() - 22.0f - 34.0f;
    const float cancelWidth = static_cast<float>(chipWidth(text(Text::commonCancel), false, 13.5f));
    const float removeWidth = static_cast<float>(chipWidth(text(Text::installRemove), false, 13.5f));
    // Laid out from the right: cancel ends 24 inside the card, and the removal button ends 10 to
    // the left of cancel.
    const float cancelX = confirmation->box.getRight() - 24.0f - cancelWidth;
    confirmation->cancelButton().setBounds(juce::Rectangle<float>(cancelX, buttonsY, cancelWidth, 34.0f).toNearestInt());
    confirmation->uninstallButton().setBounds(
        juce::Rectangle<float>(cancelX - 10.0f - removeWidth, buttonsY, removeWidth, 34.0f).toNearestInt());
    confirmation->repaint();
}

}  // namespace torva::nexory::ui
