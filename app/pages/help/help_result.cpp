// The result step of the help page: the run's headline, one button per
// tip, and the form that sends the request with the report through the
// application, or through the store site's form with the message copied.
#include <cmath>

#include "app/actions/actions.h"
#include "app/look/drawing.h"
#include "app/look/paragraph_cache.h"
#include "app/look/help_widgets.h"
#include "app/look/icons.h"
#include "app/look/controls.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/look/widths.h"
#include "app/pages/help/help_page.h"
#include "app/store/catalogue/session.h"
#include "app/support/help_services.h"
#include "app/support/support_text.h"
#include "app/support/support_widgets.h"

namespace torva::nexory::ui {
namespace {

// Both notices are UTF-8 literals and must state the same terms, so edit them as a pair. The
// pieces are joined by the compiler with nothing between them, which is why each piece but the
// last ends in a space.
constexpr const char* privacyNoticeFr =
    "Le contenu n’est pas affiché et peut citer des tiers. TORVANE (Harbelle) l’utilise pour votre demande. Le "
    "diagnostic est supprimé 90 jours après clôture, ou après 12 mois sans activité. Un court résumé technique reste "
    "avec la demande, jusqu’à 3 ans après la dernière réponse. Facultatif. Copie ou suppression (résumé compris) sur "
    "demande.";
constexpr const char* privacyNoticeEn =
    "Contents are not displayed and may name third parties. TORVANE (Harbelle) uses them for your request. The "
    "report is deleted 90 days after closure, or after 12 months without activity. A short technical summary stays "
    "with the request for up to 3 years after the last reply. Optional. Copy or deletion (including summary) on "
    "request.";

// Looks the language up on every call, so the notice follows the current setting instead of the
// one in force when the page was built. French is the fallback for any language other than
// English.
juce::String privacyNotice() {
    return juce::String::fromUTF8(appearance::currentLanguage.load() == appearance::Language::english ? privacyNoticeEn
                                                                                                       : privacyNoticeFr);
}

// Returns the version of the first copy that matches, is not excluded and has a version, in the
// order of the session's list. With copies "excluded 1.2", "no version" and "1.1" of one product,
// the answer is 1.1. An empty id is turned away first, so it cannot match a copy whose own id is
// empty. Empty means that nothing suitable is installed.
juce::String installedVersion(const Session& session, const juce::String& productId) {
    if (productId.isEmpty()) return {};
    for (const auto& copy : session.installed.copies)
        if (copy.productId == productId && !copy.excluded && copy.version.isNotEmpty()) return copy.version;
    return {};
}

}  // namespace

// The line shown for the last attempt, or empty when there is nothing to say. The too-short flag
// is tested before lastError, so an older failure does not hide it. A sent or cancelled request
// also gives empty, because walkForm prints whatever comes back in the error colour.
juce::String HelpPage::sendStatus() const {
    if (help == nullptr || phaseShown != HelpState::result) return {};
    if (help->tooShort) return text(Text::helpSendTooShort);
    if (!help->lastError) return {};
    switch (help->lastError->kind) {
        case supportsend::sent:
        case supportsend::cancelled: return {};
        case supportsend::rateLimited:
            // Five minutes left fills {n} with 5; one or less uses the separate wording, so no
            // plural of one and no zero can appear.
            return help->retryMinutes() > 1 ? textWith(Text::helpSendRate, {{"n", juce::String(help->retryMinutes())}})
                                            : text(Text::helpSendRateOne);
        case supportsend::diagnosticRefused: return text(Text::helpSendTooLarge);
        case supportsend::messageInvalid: return text(Text::helpSendWords);
        case supportsend::picturesRefused: return text(Text::requestsPicture);
        case supportsend::signInNeeded: return text(Text::helpSendAccount);
        case supportsend::closed: return text(Text::helpSendClosed);
        case supportsend::refused: return text(Text::helpSendRefused);
        // Any kind without a wording of its own ends here, so a newly added kind shows the general
        // failure text until it gets a case.
        default: return text(Text::helpSendFailed);
    }
}

// Tests the phase this page was built for, not the state's current one: summary is filled by
// result() and matches this snapshot only.
juce::String HelpPage::resultTitle() const { return phaseShown == HelpState::result ? summary.title : juce::String(); }

// Both halves are empty unless a plug-in is chosen (kind 1) and there is a report to go with it.
// An id with an empty version is possible too, when no usable copy is installed.
std::pair<juce::String, juce::String> HelpPage::aboutAndVersion() {
    if (help == nullptr || help->about.kind != 1 || !help->reportAvailable()) return {};
    const juce::String id = juce::String::fromUTF8(help->about.productId.c_str());
    return {id, installedVersion(session, id)};
}

// Creates the children that walkResult and walkForm later place. A control that does not apply
// stays null, and the walks read that null as "leave this part out", so a condition changed here
// usually needs its counterpart there.
void HelpPage::result() {
    goBack();
    summary = helpFacts(*help);
    // Used by the tip buttons, whose work is posted for later: the pointer turns null if the page
    // is deleted in the meantime.
    juce::Component::SafePointer<HelpPage> self(this);

    if (summary.fixed) {
        primaryAction = add(help::button(text(Text::helpDone), true, [this] {
            // The state is finished before the home is asked for, because a help page is built
            // from the state as it stands at that moment.
            help->finish();
            if (actions.show) actions.show(Page::help, {});
        }, false, 14.0f, false));
        secondaryAction = add(help::button(text(Text::helpStillBroken), false, [this] {
            if (help->sending != nullptr) return;
            help->fixedTip.reset();
            help->tell(true);
        }, false, 14.0f, false));
        defaultFocus = secondaryAction;
        // A fixed run has no tips and no form. walkResult returns early on the same flag, so it
        // does not reach controls that were left unbuilt.
        return;
    }

    // The page keeps its own copy, so the indices shared by tips, tipCards and tipButtons stay
    // valid even if the state's advice is replaced while this page is still up.
    tips = help->advice.clientAdvice;
    for (std::size_t i = 0; i < tips.size(); ++i) {
        const auto card = tipCard(tips[i], installerPageUsable(*help));
        tipCards.push_back(card);
        const juce::String label = tipButtonLabel(*help, tips[i], card);
        Clickable* button = nullptr;
        if (label.isNotEmpty()) {
            const bool external = card.action == TipAction::download || card.action == TipAction::downloadPage;
            const auto tip = tips[i];
            button = add(help::button(label, i == 0, [self, tip] {
                // Acting on a tip can change the help state and so have this page replaced, which
                // would delete the button while its click is still being handled. Posting the work
                // lets the click finish first; the tip is captured by value for the same reason.
                juce::MessageManager::callAsync([self, tip] {
                    if (self == nullptr || self->help == nullptr) return;
                    nexory::help::actOnTip(*self->help, &self->actions, tip);
                });
            }, external, 14.0f, false));
            // Two tips can carry the same button label, so the spoken name adds the card's title
            // to tell them apart.
            const juce::String spokenTitle = label + " (" + card.title + ")";
            button->setCallbacks([spokenTitle] { return spokenTitle; }, {});
        }
        // Pushed even when null, so that tipButtons[i] belongs to tipCards[i]; walkResult indexes
        // both with the same i and checks for null.
        tipButtons.push_back(button);
    }
    // Looks at the first tip alone. If it has no button, primaryAction stays null and anyTipButton
    // is false even when a later tip has one; the emphasis flag then goes to the send or site
    // button below.
    if (!tipButtons.empty()) primaryAction = tipButtons.front();
    const bool anyTipButton = primaryAction != nullptr;

    // Running again is offered only for a partial run that produced no tip. With tips present
    // secondaryAction therefore stays null, which the button row in walkResult and the focus
    // choice below both rely on.
    if (tips.empty() && summary.partial)
        secondaryAction = add(help::button(text(Text::helpRestart), false, [this] { help->run(false); }, false, 14.0f,
                                           false));

    // The send form.
    auto& editor = help->message;
    // The editor is a member of the help state, not of the page, so the typed message survives
    // when the page is built again. Each new page restyles it and takes it as a child.
    support::styleEditor(editor, 15.0f, text(Text::helpMessageHint), text(Text::helpMessage), 11);
    editor.setIndents(14, 11);
    // Taken once, so that the children and the walk agree on one form for the life of this page.
    // The click handlers test help->sending again, since a send can start after the page was
    // built.
    sendingShown = help->sending != nullptr;
    editor.setReadOnly(sendingShown);
    addAndMakeVisible(editor);
    editorShown = true;
    // The site takes over when this agent version cannot send, or when the last attempt was
    // refused, as repeating it here would not help. While a send is under way the application's
    // form stays, because only that branch of walkForm draws the progress bar.
    siteRoute = !sendingShown && (!help->canSend(session.agentVersion) ||
                                  (help->lastError && help->lastError->kind == supportsend::refused));
    // One tip with code 5 reduces the form to the message field and a line of text: no chooser, no
    // details and no buttons are built. A send already under way takes precedence, so its progress
    // remains visible.
    for (const auto& tip : tips)
        if (tip.code == 5 && !sendingShown) offlineStop = true;

    if (!offlineStop) {
        if (siteRoute) {
            siteWrite = add(help::button(text(Text::helpWrite), !anyTipButton, [this] { writeThroughSite(); }, true,
                                         14.0f, false));
        } else {
            // Without a report the chooser, the details and the chips are all skipped. walkForm
            // recognises this by the null detailsToggle and says that the message goes alone.
            const bool report = help->reportAvailable();
            if (report) {
                // The provider may be unset, which counts as an empty list and gives no chooser.
                // The list is kept as a member because the menu's item numbers are indices into
                // it.
                chooserProducts = help->helpPlugins ? help->helpPlugins() : HelpPlugins{};
                if (!chooserProducts.products.empty()) {
                    chooser = add(std::make_unique<Clickable>(
                        text(Text::helpReportPlugin),
                        [this](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool pressed) {
                            const auto& c = appearance::colours();
                            const auto box = r.reduced(0.5f);
                            const auto shape = cutCornerPath(box, 6.0f, appearance::metrics().cornerControl);
                            g.setColour(highlighted || pressed ? c.buttonHover : c.field);
                            g.fillPath(shape);
                            g.setColour(highlighted ? c.muted : c.ring);
                            g.strokePath(shape, juce::PathStrokeType(1.0f));
                            // Read from the help state at each paint, so pluginPicked needs no
                            // more than a repaint to show the new choice.
                            const juce::String current = help->about.kind == 1
                                                             ? juce::String::fromUTF8(help->about.name.c_str())
                                                             : text(Text::helpReportNone);
                            // 12 is kept free at the left and 42 at the right. In a box 280 wide
                            // the text gets 226 and ends at 238, and the chevron runs from 246 to
                            // 262, which leaves 8 between them.
                            drawText(g, current, {r.getX() + 12.0f, r.getY(), r.getWidth() - 12.0f - 42.0f, r.getHeight()},
                                     support::designFont(0, 14.0f), c.text, juce::Justification::centredLeft);
                            strokeIcon(g, icons::chevronDown, {r.getRight() - 26.0f - 8.0f, r.getCentreY() - 8.0f, 16.0f, 16.0f},
                                       c.text2, 1.8f);
                        },
                        [this] { choosePlugin(); }));
                    chooser->setCallbacks(
                        [this] {
                            return help->about.kind == 1 ? juce::String::fromUTF8(help->about.name.c_str())
                                                         : text(Text::helpReportNone);
                        },
                        [] { return text(Text::helpReportPlugin); });
                    chooser->setEnabled(!sendingShown);
                }
                detailsToggle = add(std::make_unique<Clickable>(
                    text(Text::helpSendWhat),
                    [this](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool) {
                        const auto& c = appearance::colours();
                        const juce::Colour ink = highlighted ? c.text : c.muted;
                        strokeIcon(g, help->detailsOpen ? icons::chevronDown : icons::chevronRight,
                                   {r.getX() + 4.0f, r.getCentreY() - 7.5f, 15.0f, 15.0f}, ink, 1.9f);
                        drawText(g, text(Text::helpSendWhat),
                                 {r.getX() + 26.0f, r.getY(), r.getWidth() - 26.0f, r.getHeight()},
                                 support::designFont(0, 14.0f), ink, juce::Justification::centredLeft);
                    },
                    [this] {
                        // The flag lives in the help state because opening the details needs
                        // controls that only result() creates. Flipping it here adds no child to
                        // this page; they appear once a page is built from the changed state.
                        help->detailsOpen = !help->detailsOpen;
                        help->tell(false);
                    }));
                detailsToggle->setCallbacks([] { return text(Text::helpSendWhat); }, [this] {
                    return text(help->detailsOpen ? Text::helpSendShown : Text::helpSendHidden);
                });
                if (help->detailsOpen) {
                    namesBox = add(std::make_unique<Clickable>(
                        text(Text::helpSendNames),
                        [this](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool) {
                            const auto& c = appearance::colours();
                            if (help->keepProjectNames) {
                                const juce::Rectangle<float> box{r.getX(), r.getY(), 20.0f, 20.0f};
                                g.setColour(c.text2);
                                g.fillRoundedRectangle(box, 4.0f);
                                strokeIcon(g, icons::tick, box.withSizeKeepingCentre(14.0f, 14.0f), c.app, 2.0f);
                            } else {
                                g.setColour(highlighted ? c.text2 : c.muted);
                                // The outline is inset by half its 1.5 stroke: 0.75 + 18.5 + 0.75
                                // makes 20, so the empty box covers the same square as the ticked
                                // one.
                                g.drawRoundedRectangle(r.getX() + 0.75f, r.getY() + 0.75f, 18.5f, 18.5f, 4.0f, 1.5f);
                            }
                            support::drawText(&g, nullptr, text(Text::helpSendNames), r.getX() + 31.0f, r.getY(),
                                              r.getWidth() - 31.0f, 0, 14.5f, 1.4f, highlighted ? c.text : c.text2);
                            // The start at 27 and the width less 33 are repeated in walkDetails,
                            // which measures this hint to size the control. Change them in both
                            // places, or the text outgrows its box.
                            support::drawText(&g, nullptr, text(Text::helpSendNamesHint), r.getX() + 31.0f,
                                              r.getY() + 27.0f, r.getWidth() - 33.0f, 0, 13.0f, 1.45f, c.muted);
                        },
                        [this] {
                            // The box may have been built enabled before the send began, so the
                            // state is asked again at the click.
                            if (help->sending != nullptr) return;
                            help->keepProjectNames = !help->keepProjectNames;
                            if (namesBox != nullptr) namesBox->repaint();
                            help->tell(false);
                        }));
                    namesBox->setCallbacks([] { return text(Text::helpSendNames); },
                                           [] { return text(Text::helpSendNamesHint); });
                    namesBox->setCallback([this] { return help->keepProjectNames; });
                    namesBox->setEnabled(!sendingShown);
                    privacyLink = add(help::quietLink(text(Text::helpSendPrivacy),
                                                      [this] { openSite("/confidentialite", "privacy"); }, 13.0f));
                }
                for (const auto& entry : help->advice.dawChoices) {
                    // Copied, because the handlers outlive the loop and must not refer to an entry
                    // of the advice list, which belongs to the help state.
                    const std::string key = entry.id;
                    const juce::String label = juce::String::fromUTF8(entry.name.c_str());
                    auto* made = add(help::choice(label, [this, key] { return help->daw == key; }, [this, key] {
                        if (help->sending != nullptr) return;
                        // A second press on the chosen chip clears the choice. With "a" chosen,
                        // pressing a gives an empty id and pressing b gives "b", so at most one is
                        // chosen.
                        help->daw = help->daw == key ? std::string() : key;
                        // One press can change two chips, the one left and the one taken, so the
                        // whole row is repainted and announced.
                        for (auto* chip : dawChips) {
                            chip->repaint();
                            if (auto* handler = chip->getAccessibilityHandler())
                                handler->notifyAccessibilityEvent(juce::AccessibilityEvent::valueChanged);
                        }
                    }));
                    made->setCallbacks([label] { return label; }, [] { return text(Text::helpDaw); });
                    made->setEnabled(!sendingShown);
                    dawChips.push_back(made);
                }
            }
            if (!sendingShown) {
                // The first match wins: a message going without the diagnostic is labelled so even
                // after a failure, and a failure turns the label into a retry whether or not there
                // is a report.
                const Text label = help->withoutDiagnostic ? Text::helpSendAlone
                                   : help->lastError       ? Text::helpSendRetry
                                   : report                ? Text::helpSendReport
                                                           : Text::helpSendGo;
                sendButton = add(help::button(text(label), !anyTipButton, [this] { sendPressed(); }, false, 14.0f,
                                              false));
                dontSend = add(help::button(text(Text::helpSendNot), false, [this] {
                    if (help->sending == nullptr) {
                        // A diagnostic that is still running is stopped first, so that finish()
                        // does not close the state under a live run.
                        if (help->diagnosticRunning()) help->runner.stop();
                        help->finish();
                    }
                    if (actions.show) actions.show(Page::help, {});
                    if (actions.say) actions.say(text(Text::helpNotSent));
                }, false, 14.0f, false));
            }
        }
    }
    // During a send neither the site button nor the send button exists, so the focus falls to the
    // restart button if there is one and is otherwise null.
    defaultFocus = siteWrite != nullptr ? siteWrite : sendButton != nullptr ? sendButton : secondaryAction;
}

void HelpPage::sendPressed() {
    if (help == nullptr) return;
    // The help state may have this page built again before the send runs:
    // the step keeps the state and what the report is about, not the page.
    const auto about = aboutAndVersion();
    juce::MessageManager::callAsync([state = actions.help, about] {
        state->send(about.first, about.second);
        // send() sets tooShort itself, so the flag is read only after it. JUCE expects a component
        // that takes the keyboard focus to be on screen, and by now the editor may have left it;
        // hence the isShowing() test.
        if (state->tooShort && state->message.isShowing()) state->message.grabKeyboardFocus();
    });
}

// The site's form is not given the message, so the text goes to the clipboard first and the form
// opens only if that worked. An empty message has nothing to lose and opens the form at once.
void HelpPage::writeThroughSite() {
    const auto [productId, version] = aboutAndVersion();
    // Trimmed, so a message of spaces counts as empty. The local name hides the text() lookup for
    // the rest of this method.
    const juce::String text = help->message.getText().trim();
    bool copied = false;
    if (text.isNotEmpty()) {
        const auto& copy = nexory::help::services().copyText;
        // An unset copy service counts as a failed copy, not as a success.
        copied = copy && copy(text);
    }
    if (text.isEmpty() || copied) {
        help->messageCopied = copied;
        help->messageCopyFailed = false;
        // With a plug-in chosen the request is technical, kind 0, and carries the id and version;
        // otherwise it is kind 3 with both empty.
        help->open(support::formUrl(productId.isNotEmpty() ? 0 : 3, productId, version), "form");
        return;
    }
    // The site stays closed, so the message is still in front of the user. walkForm tests this
    // flag before messageCopied, so a success from an earlier press does not mask the failure.
    help->messageCopyFailed = true;
    nexory::help::note("the message could not be copied", "message");
    help->tell(false);
}

void HelpPage::choosePlugin() {
    if (help == nullptr || help->sending != nullptr || !help->reportAvailable() || chooser == nullptr) return;
    // Started afresh each time, or the items of the previous opening would pile up.
    menu = juce::PopupMenu();
    const juce::String current = juce::String::fromUTF8(help->about.productId.c_str());
    // Item 1 means no plug-in and products start at 2, because JUCE answers 0 for a menu closed
    // without a choice. The third product, index 2, is item 4; pluginPicked undoes the same
    // offset.
    int ticked = 1;
    menu.addItem(1, text(Text::helpReportNone), true, current.isEmpty());
    menu.addSeparator();
    for (std::size_t i = 0; i < chooserProducts.products.size(); ++i) {
        const auto& product = chooserProducts.products[i];
        const bool on = current.isNotEmpty() && product.productId == current;
        if (on) ticked = static_cast<int>(i) + 2;
        menu.addItem(static_cast<int>(i) + 2, product.label, true, on);
    }
    menuOpen = true;
    juce::Component::SafePointer<HelpPage> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withTargetComponent(chooser)
                           .withMinimumWidth(chooser->getWidth())
                           .withItemThatMustBeVisible(ticked)
                           .withInitiallySelectedItem(ticked),
                       [self](int item) {
                           // The answer arrives later, possibly after the page has gone. menuOpen
                           // is cleared first, so openMenu() gives null by the time the choice is
                           // applied.
                           if (self == nullptr) return;
                           self->menuOpen = false;
                           self->pluginPicked(item);
                       });
}

// Checks everything again, since a send may have started or the phase may have moved on while the
// menu was open. With three products the items 1 to 4 are accepted; 0, the dismissed menu, changes
// nothing.
void HelpPage::pluginPicked(int item) {
    const int count = static_cast<int>(chooserProducts.products.size());
    if (help == nullptr || item < 1 || item > count + 1 || help->sending != nullptr ||
        help->phase != HelpState::result || !help->reportAvailable())
        return;
    if (item == 1) {
        help->setAbout({});
    } else {
        const auto& product = chooserProducts.products[static_cast<std::size_t>(item - 2)];
        help->setAbout({1, product.productId.toStdString(), product.label.toStdString()});
    }
    if (chooser != nullptr) {
        chooser->repaint();
        if (auto* handler = chooser->getAccessibilityHandler())
            handler->notifyAccessibilityEvent(juce::AccessibilityEvent::valueChanged);
    }
}

// ---- layout --------------------------------------------------------------------

float HelpPage::walkResult(juce::Graphics* g, float y) {
    const auto& c = appearance::colours();
    // 680 is the least width that leaves a usable left column: with the smallest card, 680 - 344 -
    // 28 gives 308. Below that the card goes under the text and e is the full width.
    const bool twoColumns = summary.tip != nullptr && !summary.fixed && contentWidth >= 680.0f;
    const float cardW = wide ? 490.0f : viewWidth > 1000.0f ? 420.0f : 344.0f;
    const float cardGap = wide ? 80.0f : viewWidth > 1000.0f ? 48.0f : 28.0f;
    const float e = twoColumns ? contentWidth - cardW - cardGap : contentWidth;
    const float x = margin;

    y += title(g, summary.title, x, y, e);
    if (summary.subtitle.isNotEmpty()) {
        y += 6.0f;
        y += words(g, summary.subtitle, x, y, e, 1, wide ? 18.0f : 16.5f, 1.35f, c.text);
    }
    if (summary.text.isNotEmpty()) {
        y += 14.0f;
        y += paragraph(g, summary.text, x, y, e, 56);
    }
    // At most one tip button goes here; the others sit beside their texts further down. If the
    // first tip has no button the row stays empty and its 22 of spacing is dropped as well.
    std::vector<Clickable*> row;
    if (summary.fixed)
        row = {primaryAction, secondaryAction};
    else if (!tipButtons.empty() && tipButtons.front() != nullptr)
        row = {tipButtons.front()};
    else if (secondaryAction != nullptr)
        row = {secondaryAction};
    if (!row.empty()) {
        y += 22.0f;
        y += buttonRow(row, x, y, x + e);
    }
    if (summary.fixed) return y;

    // The other tips, each with its button at the column's right end.
    if (tips.size() >= 2) {
        y += 30.0f;
        if (g != nullptr) {
            g->setColour(c.divider);
            g->fillRect(x, y, e, 1.0f);
        }
        y += 1.0f;
        for (std::size_t i = 1; i < tips.size(); ++i) {
            auto* button = tipButtons[i];
            const float bw = button != nullptr ? static_cast<float>(buttonWidth(button->getName(),
                                                                                static_cast<bool>(button->getProperties()["external"]),
                                                                                14.0f))
                                               : 0.0f;
            // The button sits beside the text only if the text keeps at least 240. With e = 680
            // and a button of 160 it keeps 496; with e = 308 and a button of 120 only 164 would be
            // left, so the button goes below and the text takes the whole column.
            const bool besideText = button != nullptr && e - bw - 24.0f >= 240.0f;
            const float tw = button != nullptr && besideText ? e - bw - 24.0f : e;
            const float top = y + 18.0f;
            float ty = top;
            ty += words(g, tipCards[i].title, x, ty, tw, 1, wide ? 18.0f : 16.5f, 1.35f, c.text);
            ty += 3.0f;
            ty += words(g, tipCards[i].text, x, ty, tw, 0, wide ? 16.0f : 14.5f, 1.45f, c.text2);
            if (button != nullptr) {
                if (besideText) {
                    // Centred on the text block: from 100 to 160 the middle is 130, so a button 44
                    // high starts at 108.
                    place(button, x + e - bw, (top + ty) / 2.0f - 22.0f, bw, 44.0f);
                } else {
                    ty += 12.0f;
                    place(button, x, ty, bw, 44.0f);
                    ty += 44.0f;
                }
            }
            y = ty + 18.0f;
            if (g != nullptr) {
                g->setColour(c.divider);
                g->fillRect(x, y, e, 1.0f);
            }
            y += 1.0f;
        }
    }

    if (tips.empty()) {
        // The form itself, under the text.
        y += 28.0f;
        const float w = std::min(contentWidth, wide ? 820.0f : 680.0f);
        return walkForm(g, x, y, w);
    }

    // The form in a card: at the right, or under the left column.
    float cardX, cardY, width;
    if (twoColumns) {
        // Since e is what remains after card and gap, the card's right edge falls exactly on that
        // of the content. Its top is fixed near the page's top and does not follow the left
        // column.
        cardX = margin + e + cardGap;
        cardY = topPadding() + 6.0f;
        width = cardW;
        rightColumnX = cardX;
    } else {
        cardX = margin;
        cardY = y + 30.0f;
        width = std::min(contentWidth, 760.0f);
    }
    // The card must be painted before its contents, yet its height is known only after the form
    // has been walked. It therefore uses the height stored by the last measuring pass, and nothing
    // is drawn while that is still 0.
    if (g != nullptr && sendCardHeight > 0.0f)
        paintCard(*g, {cardX, cardY, width, sendCardHeight}, appearance::metrics().cornerPanel, false);
    float fy = cardY + 20.0f;
    fy += support::drawTitle(g, collecting ? &spoken : nullptr, text(Text::helpWrite), cardX + 22.0f, fy,
                             width - 44.0f, 18.0f, 1.3f * 18.0f, c.text);
    fy += 14.0f;
    fy = walkForm(g, cardX + 22.0f, fy, width - 44.0f);
    const float cardH = fy + 18.0f - cardY;
    if (g == nullptr) sendCardHeight = cardH;
    // The columns end independently and the page must hold the longer one: a left column ending at
    // 500 and a card from 30 with height 600 give 630.
    return std::max(y, cardY + cardH);
}

float HelpPage::walkForm(juce::Graphics* g, float x, float y, float w) {
    const auto& c = appearance::colours();
    y += words(g, text(Text::helpMessage), x, y, w, 0, 14.0f, 1.4f, c.text2);
    y += 9.0f;
    const float editorH = small ? 70.0f : 86.0f;
    if (editorShown) place(&help->message, x, y, w, editorH);
    y += editorH + 12.0f;
    const juce::String status = sendStatus();

    if (offlineStop) return y + words(g, text(Text::helpOfflineKept), x, y, w, 0, 14.0f, 1.5f, c.muted);

    if (siteRoute) {
        if (status.isNotEmpty()) {
            y += words(g, status, x, y, w, 0, 14.0f, 1.5f, c.errorText);
            y += 6.0f;
        }
        const juce::String lead = text(Text::helpSiteOnly) + " ";
        juce::String noteText;
        juce::Colour noteInk;
        if (help->messageCopyFailed) {
            noteText = text(Text::helpNotCopied);
            noteInk = c.errorText;
        } else if (help->messageCopied) {
            noteText = text(Text::helpCopied);
            noteInk = c.text;
        } else {
            noteText = text(Text::helpWillCopy);
            noteInk = c.muted;
        }
        // The two texts form one string, so they wrap as a single paragraph while keeping their
        // own colours.
        juce::AttributedString string;
        const auto font = support::designFont(0, 14.0f);
        string.append(lead, font, c.text2);
        string.append(noteText, font, noteInk);
        string.setWordWrap(juce::AttributedString::byWord);
        // Lines are set 21 apart, 1.5 times the size of 14. The gap is what the font's own height
        // lacks: a height of 17 gives 4, of which half goes above the first line. A taller font
        // gives 0, never a negative gap.
        const float gap = std::max(0.0f, 21.0f - font.getHeight());
        const auto& layout = help::laidOut(string, w, gap, false);
        const float h = static_cast<float>(std::max(1, layout.getNumLines())) * 21.0f;
        if (g != nullptr) layout.draw(*g, {x, y + gap / 2.0f, w, h + 21.0f});
        if (collecting) spoken.place(lead + noteText, {x, y, w, h});
        y += h + 14.0f;
        y += buttonRow({siteWrite}, x, y, x + w);
        return y;
    }

    // Shown directly under the field it concerns. sendStatus() returns this same text, so the
    // status line further down is skipped when the flag is set.
    if (help->tooShort) {
        y += words(g, text(Text::helpSendTooShort), x, y, w, 0, 14.0f, 1.5f, c.errorText);
        y += 10.0f;
    }
    if (chooser != nullptr) {
        const float labelW = std::ceil(support::widthOf(text(Text::helpReportPlugin), 0, 14.0f));
        // The least width for label and chooser side by side. With a label of 100 and a "none"
        // text of 80 it is 120 + 126 = 246, so a form 300 wide uses one line and one 240 wide
        // stacks them.
        const float need = labelW + 4.0f + 16.0f + (support::widthOf(text(Text::helpReportNone), 0, 14.0f) + 46.0f);
        if (w >= need) {
            words(g, text(Text::helpReportPlugin), x, y + 18.0f - 10.0f, labelW + 4.0f, 0, 14.0f, 1.4f, c.text2);
            place(chooser, x + labelW + 16.0f, y, std::min(w - labelW - 16.0f, 280.0f), 36.0f);
            y += 48.0f;
        } else {
            words(g, text(Text::helpReportPlugin), x, y, w, 0, 14.0f, 1.4f, c.text2);
            place(chooser, x, y + 26.0f, w, 36.0f);
            y += 26.0f + 48.0f;
        }
    }
    if (!dawChips.empty()) {
        y += 4.0f;
        y += words(g, text(Text::helpDaw), x, y, w, 0, 14.0f, 1.4f, c.muted);
        y += 12.0f;
        float cx = x;
        for (auto* chip : dawChips) {
            const float cw = std::min(std::ceil(support::widthOf(chip->getName(), 1, 14.0f)) + 30.0f, w);
            // With w = 300 and chips of 120, the second runs from 128 to 248; the third would end
            // at 376 and starts a new row 44 lower. The cx > x test keeps the first chip of a row
            // from wrapping.
            if (cx > x && cx + cw > x + w) {
                cx = x;
                y += 44.0f;
            }
            place(chip, cx, y, cw, 36.0f);
            cx += cw + 8.0f;
        }
        y += 36.0f + 14.0f;
    }
    if (detailsToggle != nullptr) {
        if (g != nullptr) strokeIcon(*g, icons::paperClip, {x, y + 1.0f, 18.0f, 18.0f}, c.text2, 1.8f);
        y += words(g, text(Text::helpSendWith), x + 25.0f, y, w - 25.0f, 1, 15.0f, 1.45f, c.text2);
        y += 8.0f;
        const float tw = std::ceil(support::widthOf(text(Text::helpSendWhat), 0, 14.0f)) + 36.0f;
        // Moved 4 to the left because the toggle paints its chevron 4 inside its bounds, which
        // lines the icon up with the text above.
        place(detailsToggle, x - 4.0f, y, tw, 30.0f);
        y += 30.0f;
        // walkDetails returns the bottom position, not a height, hence the assignment where other
        // lines add.
        if (help->detailsOpen) y = walkDetails(g, x, y + 6.0f, w);
    } else {
        y += words(g, text(Text::helpSendWithout), x, y, w, 0, 14.0f, 1.5f, c.muted);
    }

    if (sendingShown) {
        y += 16.0f;
        const int stage = help->stage;
        const float fraction = help->progress;
        const Text line = stage == 0 ? Text::helpSendStarting
                          : stage == 1 && fraction < 1.0f ? Text::helpSendRunning
                                                          : Text::helpSendWaiting;
        y += words(g, text(line), x, y, w, 0, 14.5f, 1.4f, c.text);
        y += 9.0f;
        const float barW = std::min(360.0f, w);
        // In stage 1 a fraction of 0.4 fills 120 of a bar 300 wide. Once it reaches 1, or at a
        // later stage, the bar is full and the line says waiting, because the answer is still to
        // come.
        const float filled = stage == 0 ? 0.0f : stage == 1 && fraction < 1.0f ? juce::jlimit(0.0f, 1.0f, fraction) : 1.0f;
        if (g != nullptr) {
            g->setColour(c.button);
            g->fillRoundedRectangle(x, y, barW, 4.0f, 2.0f);
            g->setColour(c.accent);
            g->fillRoundedRectangle(x, y, barW * filled, 4.0f, 2.0f);
        }
        return y + 4.0f;
    }
    if (status.isNotEmpty() && !help->tooShort) {
        y += 10.0f;
        y += words(g, status, x, y, w, 0, 14.0f, 1.5f, c.errorText);
    }
    y += 18.0f;
    // Both buttons exist here: the offline, site and sending cases have returned above, and
    // result() builds the pair in the one case that is left.
    y += buttonRow({sendButton, dontSend}, x, y, x + w);
    return y;
}

float HelpPage::walkDetails(juce::Graphics* g, float x, float y, float w) {
    const auto& c = appearance::colours();
    const std::pair<Text, Text> pairs[] = {{Text::helpSendGoes, Text::helpSendGoesList},
                                           {Text::helpSendRemoved, Text::helpSendRemovedList},
                                           {Text::helpNever, Text::helpSendNeverList}};
    for (const auto& [heading, body] : pairs) {
        y += words(g, text(heading), x, y, w, 2, 14.0f, 1.45f, c.text2);
        y += words(g, text(body), x, y, w, 0, 14.0f, 1.5f, c.body);
        y += 10.0f;
    }
    if (namesBox != nullptr) {
        // Measures without drawing, at the width the control's own painter uses. The 31 added
        // below is the hint's offset of 27 plus 4 of room; a hint of 37.7 gives a control 69 high.
        const float hint = support::drawText(nullptr, nullptr, text(Text::helpSendNamesHint), 0, 0, w - 33.0f, 0, 13.0f,
                                             1.45f, c.muted);
        const float h = std::ceil(hint + 31.0f);
        place(namesBox, x, y, w, h);
        y += h + 12.0f;
    }
    const juce::String notice = privacyNotice();
    const auto font = support::designFont(0, 13.0f);
    juce::AttributedString string;
    string.append(notice, font, c.muted);
    string.setWordWrap(juce::AttributedString::byWord);
    const float gap = std::max(0.0f, 19.5f - font.getHeight());
    const auto& layout = help::laidOut(string, w, gap, false);
    const int lines = std::max(1, layout.getNumLines());
    const float h = static_cast<float>(lines) * 19.5f;
    if (g != nullptr) layout.draw(*g, {x, y + gap / 2.0f, w, h + 19.5f});
    if (collecting) spoken.place(notice, {x, y, w, h});
    if (privacyLink != nullptr) {
        const float linkW = std::ceil(support::widthOf(text(Text::helpSendPrivacy), 0, 13.0f)) + 3.0f;
        // Where the notice's last line ends decides the link's place. With w = 300 and a link of
        // 110, an end at 150 gives 267 and the link follows the text; an end at 200 gives 317 and
        // it takes a line of its own.
        const float lastEnd = layout.getNumLines() > 0 ? layout.getLine(layout.getNumLines() - 1).getLineBoundsX().getEnd()
                                                       : 0.0f;
        if (lastEnd + 7.0f + linkW <= w) {
            // The link is 24 high on a line of 19.5, so it is raised by half the difference, 2.25,
            // to share the line's centre. It adds no height of its own in this case.
            place(privacyLink, x + lastEnd + 7.0f, y + h - 19.5f - 2.25f, linkW, 24.0f);
            y += h;
        } else {
            place(privacyLink, x, y + h, linkW, 24.0f);
            y += h + 24.0f;
        }
    } else {
        y += h;
    }
    return y;
}

}  // namespace torva::nexory::ui
