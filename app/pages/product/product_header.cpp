// The product header's construction: its controls, the snapshot of the
// offer, the status texts and the beta panel, and its spoken texts.
#include "app/pages/product/product_header.h"

#include "app/pages/cards/card_buttons.h"

#include <algorithm>
#include <cmath>

#include "app/actions/actions.h"
#include "app/pages/cards/pressed_twice.h"
#include "app/core/text_checks.h"
#include "app/look/actions_menu.h"
#include "app/look/colour_rules.h"
#include "app/look/controls.h"
#include "app/look/icons.h"
#include "app/look/look_and_feel.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/translation.h"
#include "app/look/tokens.h"
#include "app/look/shapes.h"
#include "app/pages/cards/beta_question.h"
#include "app/pages/cards/button_painters.h"
#include "app/pages/product/header_texts.h"
#include "app/pages/cards/offer_buttons.h"
#include "app/pages/cards/price_display.h"
#include "app/store/catalogue/beta_choices.h"
#include "app/store/formats/builds.h"
#include "app/store/catalogue/product_record.h"

namespace torva::nexory::ui {
namespace {

using offer::Do;

// The widest text an operation puts on an install button, with its margins,
// at the size the button's painter sets it for the button's height.
int progressTextsWidth(float labelSize) {
    const juce::Font font = console::font(2, labelSize);
    // The margin grows with the label: 12.5 × 1.13 is 14.125, rounded to 14, so 28 for both sides.
    const float margins = 2.0f * std::round(labelSize * 1.13f);
    const float height = static_cast<float>(appearance::metrics().buttonHeight);
    float widest = 0.0f;
    // Percentages are measured at 100, the longest they get, so the button need not grow while the
    // number climbs. Each text is measured in both ways a button may be painted, and the wider
    // result counts.
    for (const juce::String& shown : {text(Text::installChecking), text(Text::installQueued),
                                      textWith(Text::installProgress, {{"percent", "100"}}),
                                      textWith(Text::installUpdateProgress, {{"percent", "100"}}),
                                      textWith(Text::installStalled, {{"percent", "100"}}), text(Text::installFailedRetry)})
        widest = std::max({widest, textWidth(font, shown) + margins,
                           static_cast<float>(cardButtonTextWidth(shown, height, true))});
    return static_cast<int>(std::ceil(widest));
}

// Where an install button's product stands now, read at every paint.
struct Following {
    bool running = false, checking = false, queued = false;
    int percent = -1;
};

Following following(const Actions& actions, Do action, const juce::String& productId) {
    Following f;
    // A button that does not install keeps the default state, so progress never replaces its
    // label.
    if (!offer::installs(action))
        return f;
    const InstallProgress p = actions.progressNow();
    // The removal of this same product is not shown as install progress.
    f.running = p.busy && !p.uninstalling && p.subject == productId;
    if (f.running)
        f.percent = p.percent;
    // The three flags exclude each other: running wins over checking, and checking over queued.
    // Callers rely on that when they choose a single label.
    f.checking = !f.running && actions.isChecking(productId);
    f.queued = !f.running && !f.checking && actions.waiting(productId);
    return f;
}

}  // namespace

// Static, so the open details survive when the header is built again. One id is held for each
// view, so opening one product's details closes those of another.
juce::String& ProductHeaderBlock::openDetails(bool publicView) {
    static juce::String held[2];
    return held[publicView ? 1 : 0];
}

// Formats picked but not saved, by product id and separately for each view; they last as long as
// the process and outlive the header that took them.
std::map<juce::String, juce::StringArray>& ProductHeaderBlock::formatChoices(bool publicView) {
    static std::map<juce::String, juce::StringArray> held[2];
    return held[publicView ? 1 : 0];
}

ProductHeaderBlock::ProductHeaderBlock(Actions& a, const Session& s, const ProductState* p, juce::String story,
                                       juce::String title, juce::String body)
    : Block(a, s), product(p), overview(std::move(story)), notesTitle(std::move(title)), notes(std::move(body)) {
    const bool isApp = product != nullptr && product->field("kind") == "desktop_app";
    // The link leads back to the list the product belongs to, so its target and its label depend
    // on the same test.
    backLink = add(ui::backLink(text(isApp ? Text::catalogueSoftwareTitle : Text::catalogueTitle), [this, isApp] {
        actions.show(isApp ? Page::software : Page::plugins, {});
    }));
    // Without a product only the back link and the spoken node exist. Every pointer to a control
    // stays unset, which is why the other methods test for null.
    if (product == nullptr) {
        speakHeader();
        return;
    }
    productId = product->key();

    const juce::String creatorId = creatorField(*product, "creatorId");
    const juce::String creatorName = creatorField(*product, "name");
    // Both are needed: the name is what is drawn, and the id is what the page opens with.
    if (creatorId.isNotEmpty() && creatorName.isNotEmpty())
        creatorLink = add(std::make_unique<Clickable>(
            creatorName,
            [creatorName](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool) {
                const juce::Font font = console::font(3, 15.0f);
                const auto colour = appearance::colours().text;
                drawFittedText(g, creatorName, b, font, colour, juce::Justification::centredLeft);
                if (hover) {
                    g.setColour(colour);
                    // The underline stops at the box's edge when the name is wider than the box
                    // and has been fitted into it.
                    g.fillRect(b.getX(), b.getCentreY() + font.getAscent() * 0.55f,
                               std::min(ui::textWidth(font, creatorName), b.getWidth()), 1.0f);
                }
            },
            [this, creatorId] { actions.show(Page::creator, creatorId); }));

    offer = offerState(session, *product, static_cast<bool>(actions.install), false);
    promo = promotionState(session, *product, juce::Time::currentTimeMillis());
    // The detail is set in order of rising priority: the offer's own, then the promotion's end for
    // kind 9, then the beta note if there is one.
    if (promo.active && offer.kind == 9)
        offer.detail = promoEndLabel(promo);
    beta = betaStage(session, *product);
    if (const juce::String note = betaNote(session, *product, beta); note.isNotEmpty())
        offer.detail = note;
    const PanelFigures figures = panelFigures(offer);
    kicker = figures.kicker;
    figure = figures.figure;

    // Must come before the release notes are tested below and before speakHeader, as both look at
    // betaButton.
    makeBetaBlock(session, productId);

    // Without a build, an install action or an allowed origin, progress keeps its default and the
    // status speaks only of what is installed.
    if (product->hasInstallation() && actions.install && httpsLinkAllowed(session.origin.toStdString()))
        progress = actions.progressNow();
    // An install the stopped agent failed says so only until the agent answers
    // again (the shell then takes the failure back).
    const bool stoppedSaid = !progress.busy && progress.subject == productId &&
                             appearance::translate(progress.text) == text(Text::loginAgentStopped) &&
                             actions.failureOf(productId).isEmpty();
    // An empty progress has no subject, so the line falls through to the installed version and
    // state instead of the old failure.
    statusLine = ui::statusLine(offer.install, stoppedSaid ? InstallProgress{} : progress, productId);
    // A stall has priority. A queued product shows no earlier failure, because its next attempt is
    // already waiting, and only a failure text sets rowLineFailure.
    if (actions.stalled(productId)) {
        rowLine = text(Text::installStalledLine);
    } else if (!actions.queued(productId)) {
        rowLine = actions.failureOf(productId);
        rowLineFailure = rowLine.isNotEmpty();
    }

    makeOfferButtons(productId);
    makeFormatChips(productId);

    detectedLine = ui::detectedLine(session.installed, productId, product->hasInstallation());

    if (product->inLibrary) {
        libraryLink = add(link(text(Text::productOpenLibrary), [this] { actions.show(Page::library, {}); }, 13.5f,
                               appearance::readableAccent()));
        libraryLink->setVisible(false);
    }
    // Notes stay only for an update, state 3. They are dropped as well when the product runs its
    // beta build and the beta panel has notes of its own, so the two do not stand together.
    if (offer.install.state != 3 || (betaButton != nullptr && betaNotes.isNotEmpty() && product->onBetaBuild()))
        notes = {};
    if (actions.changeProductFormats && session.installed.hasCopy(productId)) {
        // The callback is built before the link exists, so it shares a holder that is filled once
        // the link is added. The safe pointer turns null if the link is deleted.
        auto anchor = std::make_shared<juce::Component::SafePointer<Clickable>>();
        const juce::String name = product->name, id = productId;
        uninstallLink = add(link(
            text(Text::installRemove),
            [this, anchor, name, id] {
                openActionsMenu(actions.openMenu, *anchor, name, id, false, true, [this](const juce::String& key) {
                    // Tested again because the menu answers later than the link was made.
                    if (actions.changeProductFormats)
                        actions.changeProductFormats(key);
                });
            },
            13.5f, appearance::readableAccent()));
        *anchor = uninstallLink;
        uninstallLink->setVisible(false);
        // Decided when the header is built: off while another operation runs or this product is
        // already being removed.
        uninstallLink->setEnabled(actions.idle(session) && !actions.isRemoving(productId));
    }
    // The status line, the detected line and both links must be settled by now, since they decide
    // whether there is anything to open.
    if (detailsText().isNotEmpty() || libraryLink != nullptr || uninstallLink != nullptr) {
        const juce::String label = text(Text::productDetails);
        detailsButton = add(std::make_unique<Clickable>(
            label,
            [this](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool) {
                const auto& c = appearance::colours();
                const bool open = detailsShown();
                if (open || hover) {
                    g.setColour(open ? c.accentSoft : c.text.withAlpha(0.12f));
                    g.fillPath(cutCornerPath(b, 7.0f, 5.0f));
                }
                // The absence of format chips is taken to mean that the dots lie on the gradient,
                // where they use a fixed light colour instead of the theme's secondary text
                // colour.
                const bool onGradient = formatChips.empty();
                const juce::Colour dots = open ? (onGradient ? c.accent : appearance::readableAccent())
                                               : onGradient ? juce::Colour(0xfff2ede4)
                                                            : c.text2;
                g.setColour(dots);
                // Three dots 4 wide with centres 7 apart: the left one covers -9 to -5 from the
                // centre and the middle one -2 to 2, which leaves gaps of 3.
                for (int i = -1; i <= 1; ++i)
                    g.fillEllipse(b.getCentreX() + 7.0f * static_cast<float>(i) - 2.0f, b.getCentreY() - 2.0f, 4.0f, 4.0f);
            },
            [this] {
                // The same id closes the details and any other is replaced. The stored value
                // changes before relayout, which has to see the new state.
                juce::String& open = openDetails(session.publicView);
                open = open == productId ? juce::String() : productId;
                if (relayout)
                    relayout();
                repaint();
            }));
        detailsButton->setTooltip(label);
    }
    // Last, because the nodes that exist depend on the controls made above.
    speakHeader();
}

// The flag is reached through a pointer, so a holder that outlives the block can still read that
// it has gone.
ProductHeaderBlock::~ProductHeaderBlock() { *alive = false; }

bool ProductHeaderBlock::detailsShown() const {
    // A stored id alone does not count: if the product no longer has anything to show, there is no
    // button and the details are closed.
    return detailsButton != nullptr && openDetails(session.publicView) == productId;
}

juce::String ProductHeaderBlock::availability() const {
    return product != nullptr ? availabilityLine(*product) : juce::String();
}

juce::String ProductHeaderBlock::detailsText() const {
    juce::StringArray lines;
    // Empty lines are left out, so an empty result means there are no details and the constructor
    // may omit the button.
    for (const juce::String& line : {availability(), statusLine, detectedLine})
        if (line.isNotEmpty())
            lines.add(line);
    return lines.joinIntoString("\n");
}

juce::String ProductHeaderBlock::stageText() const {
    if (product == nullptr)
        return {};
    const int stage = stageOf(*product);
    // Stages other than 1 and 2 have no label.
    return stage == 1 ? text(Text::cardStageAlpha) : stage == 2 ? text(Text::cardStagePublicBeta) : juce::String();
}

bool ProductHeaderBlock::installsOutside() const {
    // True only when the build offers no format the user wants and an action exists that accepts
    // formats for this one install.
    return offer.install.noWantedFormat && static_cast<bool>(actions.installWithFormats);
}

void ProductHeaderBlock::makeOfferButtons(const juce::String& id) {
    primaryButton = offerButton(offer.primary, true, id);
    secondaryButton = offerButton(offer.secondary, false, id);
}

// Returns null for Do::none. The painter, the click and the spoken label each read the product's
// state anew, so progress shows without building the header again; the width and the enabled state
// are fixed here.
Clickable* ProductHeaderBlock::offerButton(Do action, bool first, const juce::String& id) {
    if (action == Do::none)
        return nullptr;
    const juce::String label = offerLabel(session, *product, offer, action);
    const int style = offer::styleOf(action);
    const char* icon = offer::iconOf(action);
    const bool installs = offer::installs(action);
    const bool update = offer.install.state == 3;
    // May be empty, so the click tests it before the call.
    const std::function<void()> guarded = offer::press(actions, offer, action, id);
    auto button = std::make_unique<Clickable>(
        label,
        [this, action, first, id, label, style, icon, update](juce::Graphics& g, juce::Rectangle<float> b, bool hover,
                                                              bool down) {
            const Following f = following(actions, action, id);
            juce::String shown = label;
            if (f.running)
                shown = actions.runningLabel(id, f.percent, update);
            else if (f.checking)
                shown = text(Text::installChecking);
            else if (f.queued)
                shown = text(Text::installQueued);
            else if (offer::installs(action))
                shown = actions.idleLabel(id, label);
            // The second button and any queued one use style 2, so that a waiting install does not
            // look like the main action.
            const int look = !first || f.queued ? 2 : style;
            const char* mark = f.checking || f.queued ? nullptr : icon;
            // A check counts as 0, which draws the button in its progress form with nothing done
            // yet; -1 means no progress at all.
            const int shownProgress = f.running ? f.percent : f.checking ? 0 : -1;
            // The plain action painter serves only look 0 at rest. Once there is progress the card
            // painter takes over, and hover and press no longer show.
            if (look == 0 && shownProgress < 0)
                paintActionButton(g, b, 0, shown, mark, hover, down, 12.5f, 8.0f, -1, isEnabled());
            else
                paintCardButton(g, b, true, shown, mark, hover && shownProgress < 0, down && shownProgress < 0,
                                shownProgress);
        },
        [this, action, id, installs, guarded] {
            const Following f = following(actions, action, id);
            // Needed beside setEnabled, because a queued button stays enabled and an operation may
            // have started since the header was built.
            if (f.running || f.checking || f.queued)
                return;
            // The chips' choice is read at the click, so a format changed after the button was
            // made still counts.
            if (installs && installsOutside()) {
                actions.installWithFormats(id, pickedFormats());
                return;
            }
            if (guarded)
                guarded();
        });
    int width = actionButtonWidth(label, icon, 12.5f, style == 0);
    // Reserves room for the longest progress text now, as the width is not computed again when an
    // install starts.
    if (installs)
        width = std::max(width, progressTextsWidth(12.5f));
    button->getProperties().set("width", width);
    // Follows the painter's order of running, checking, queued and idle, so that what is spoken
    // agrees with what is drawn.
    button->setCallbacks(
        [this, action, id, label, update] {
            const Following f = following(actions, action, id);
            if (f.running)
                return actions.runningLabel(id, f.percent, update);
            if (f.checking)
                return text(Text::installChecking);
            if (f.queued)
                return text(Text::installQueued);
            return offer::installs(action) ? actions.idleLabel(id, label) : label;
        },
        {});
    if (installs) {
        const Following f = following(actions, action, id);
        const int state = offer.install.state;
        // A product being read, installed, checked or removed disables the button. A queued one
        // skips the state test; otherwise only states 1, 3, 4 and 6 leave something to install, so
        // state 2, up to date, is off.
        bool enabled = !(session.reading || f.running || f.checking || actions.isRemoving(id));
        if (enabled && !f.queued)
            enabled = state == 1 || state == 3 || state == 4 || state == 6;
        button->setEnabled(enabled);
    }
    return add(std::move(button));
}

// Filters the stored choice by what the build offers today, in the build's order. A stored "aax"
// with a build of "au" and "vst3" leaves nothing, so the fallback picks "vst3". The result is
// empty only when the build lists no format.
juce::StringArray ProductHeaderBlock::pickedFormats() const {
    const juce::StringArray& build = offer.install.buildFormats;
    juce::StringArray pick;
    const auto& choices = formatChoices(session.publicView);
    if (const auto found = choices.find(productId); found != choices.end())
        for (const auto& format : build)
            if (found->second.contains(format))
                pick.add(format);
    if (pick.isEmpty()) {
        // Without "vst3", the first format of the build is the default.
        if (build.contains("vst3"))
            pick.add("vst3");
        else if (!build.isEmpty())
            pick.add(build[0]);
    }
    return pick;
}

// Makes one of two kinds of chips, and only when no wanted format is on offer: chips that change
// the saved formats at once, or chips that choose formats for the next install alone.
void ProductHeaderBlock::makeFormatChips(const juce::String& id) {
    const InstallState& install = offer.install;
    if (!install.noWantedFormat)
        return;
    const juce::String settingsId = product->installation().getProperty("productId", {}).toString();
    if (!install.keptUnticked.isEmpty() && actions.setProductFormats) {
        chipsSaved = true;
        // All the chips share this one list, so each press sends the complete choice and not just
        // the format that changed. Unlike the chips below, these let the last format be unticked.
        auto kept = std::make_shared<juce::StringArray>(formats::chosenFor(session.installed.formats, settingsId));
        for (const auto& format : install.buildFormats) {
            auto on = [kept, format] { return kept->contains(format); };
            auto chip = ui::chip(formatLabel(format).toUpperCase(), on,
                                 [this, kept, format, id] {
                                     if (kept->contains(format))
                                         kept->removeString(format);
                                     else
                                         kept->add(format);
                                     actions.setProductFormats(id, *kept);
                                     repaint();
                                 },
                                 13.5f, false);
            // The same test drives the drawing and the chip's callback, so both report one state.
            chip->setCallback(on);
            formatChips.push_back(add(std::move(chip)));
        }
        return;
    }
    const auto installsAction = [](Do d) { return offer::installs(d); };
    // Chips for a single install make sense only if one of the two buttons installs and can pass
    // the formats on.
    if (!actions.installWithFormats || !(installsAction(offer.primary) || installsAction(offer.secondary)))
        return;
    for (const auto& format : install.buildFormats) {
        auto on = [this, format] { return pickedFormats().contains(format); };
        auto chip = ui::chip(formatLabel(format).toUpperCase(), on,
                             [this, format] {
                                 // Starts from the effective choice, defaults included. With only
                                 // "vst3" picked, pressing it changes nothing, since one format
                                 // must remain; with "vst3" and "au" picked, pressing "vst3"
                                 // leaves "au".
                                 juce::StringArray pick = pickedFormats();
                                 if (!pick.contains(format))
                                     pick.add(format);
                                 else if (pick.size() >= 2)
                                     pick.removeString(format);
                                 // An added format lands at the end, so the list is rebuilt in the
                                 // build's order: "au" plus "vst3" is stored as "vst3", "au" if
                                 // the build lists "vst3" first.
                                 juce::StringArray ordered;
                                 for (const auto& f : offer.install.buildFormats)
                                     if (pick.contains(f))
                                         ordered.add(f);
                                 formatChoices(session.publicView)[productId] = ordered;
                                 repaint();
                             },
                             13.5f, false);
        chip->setCallback(on);
        formatChips.push_back(add(std::move(chip)));
    }
}

// Builds the panel for one of two directions: into the beta at stage 1, or back to the public
// version at stages 2 and 3. Without the matching action there is no panel, and betaButton stays
// null, which other methods take as its absence.
void ProductHeaderBlock::makeBetaBlock(const Session& s, const juce::String& id) {
    const int stage = beta.state;
    const bool hasPanel = (stage == 1 && actions.installBeta) || ((stage == 2 || stage == 3) && actions.backToPublic);
    if (!hasPanel)
        return;
    // When the record names no beta version, the installed one is shown in its place.
    shownVersion = beta.betaVersion.isNotEmpty() ? beta.betaVersion : beta.installedVersion;
    betaNotes = product->hasBetaRelease() ? betaReleaseNotes(*product) : juce::String();
    onBeta = stage == 2;
    const bool install = stage == 1;
    betaText = text(install ? Text::betaInstall : Text::betaBack);
    const char* icon = install ? icons::downloadArrow : nullptr;
    const juce::String publicVersion = beta.publicVersion;
    // Entering the beta has no progress here, so that button always counts as idle; only the way
    // back follows the running operation.
    if (install)
        backProgress = [] { return BackProgress{}; };
    else
        backProgress = [this, id, publicVersion] { return wayBack(actions, id, publicVersion); };

    // Filled after the button is added, as with the uninstall link, since the callback needs a
    // component that does not exist yet.
    auto anchor = std::make_shared<juce::Component::SafePointer<Clickable>>();
    // Copied into the click callback, so the question names the versions this header was built
    // with.
    const BetaStage record = beta;
    auto button = std::make_unique<Clickable>(
        betaText,
        [this, icon](juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool down) {
            const BackProgress back = backProgress();
            juce::String label = betaText;
            if (back.checking)
                label = text(Text::installChecking);
            else if (back.preparing)
                label = text(Text::installPreparing);
            else if (back.percent >= 0)
                label = textWith(Text::installProgress, {{"percent", juce::String(back.percent)}});
            const bool idle = back.idle();
            // Checking and preparing have no percentage and are drawn as 0; an idle button passes
            // the default -1, which means no progress.
            const int shown = back.checking || back.preparing ? 0 : back.percent;
            paintActionButton(g, b, 2, label, idle ? icon : nullptr, idle && hover, idle && down, 12.5f, 8.0f, shown,
                              true);
        },
        [this, anchor, install, id, record] {
            // A click while the way back is under way does nothing, because the button is not
            // disabled in that case.
            if (!backProgress().idle())
                return;
            if (install) {
                juce::StringArray lines;
                lines.add(betaDetail(record));
                lines.add(text(Text::betaAskBack));
                openQuestionMenu(actions.openMenu, *anchor, id, textWith(Text::betaAsk, {{"version", record.betaVersion}}),
                                 lines, true, [this, id] {
                                     // The answer comes later than the click, so the action is
                                     // tested again before it is called.
                                     if (actions.installBeta)
                                         actions.installBeta(id);
                                 });
            } else {
                juce::StringArray lines;
                lines.add(textWith(Text::betaBackWarning, {{"version", record.publicVersion}}));
                openQuestionMenu(actions.openMenu, *anchor, id,
                                 textWith(Text::betaBackAsk, {{"version", record.publicVersion}}), lines, false,
                                 [this, id] {
                                     if (actions.backToPublic)
                                         actions.backToPublic(id);
                                 });
            }
        });
    int width = actionButtonWidth(betaText, icon, 12.5f, false);
    // Only the way back shows progress, so only its button reserves room for those texts. 14.125
    // is 12.5 × 1.13, which gives margins of 28 as on the install buttons.
    if (!install) {
        const juce::Font font = console::font(2, 12.5f);
        const float margins = 2.0f * std::round(14.125f);
        for (const juce::String& shown : {text(Text::installChecking), text(Text::installPreparing),
                                          textWith(Text::installProgress, {{"percent", "100"}})})
            width = std::max(width, static_cast<int>(std::ceil(ui::textWidth(font, shown) + margins)));
    }
    button->getProperties().set("width", width);
    button->setCallbacks(
        [this] {
            const BackProgress back = backProgress();
            // The spoken text is the full sentence, while the button draws a short label: at 96 %
            // it draws the percentage and speaks of the beta being replaced.
            return back.idle() ? betaText : back.text;
        },
        {});
    const BackProgress now = backProgress();
    // At rest the button is off while any operation runs or this product is checked or waiting. If
    // the way back is already under way, it stays enabled and betaBusy is set instead.
    if (now.idle()) {
        const InstallProgress p = actions.progressNow();
        button->setEnabled(!(s.reading || p.busy || actions.isChecking(id) || actions.waiting(id)));
    } else {
        betaBusy = true;
    }
    betaButton = add(std::move(button));
    *anchor = betaButton;
}

// Repeats the painter's order of checking, preparing, percentage and rest, so the two must change
// together.
juce::String ProductHeaderBlock::betaButtonText() const {
    if (betaButton == nullptr)
        return {};
    const BackProgress back = backProgress();
    if (back.checking)
        return text(Text::installChecking);
    if (back.preparing)
        return text(Text::installPreparing);
    if (back.percent >= 0)
        return textWith(Text::installProgress, {{"percent", juce::String(back.percent)}});
    return betaText;
}

// The button is tested first because backProgress is set only once a panel is made, and calling an
// empty std::function throws.
juce::String ProductHeaderBlock::betaLine() const { return betaButton != nullptr ? backProgress().text : juce::String(); }

// Each node holds functions rather than strings, so a screen reader gets the text as it is when
// asked, for example after the details open.
void ProductHeaderBlock::speakHeader() {
    auto node = [this](TextFunction title, TextFunction value = {}) {
        nodes.push_back(std::make_unique<Spoken>(juce::AccessibilityRole::staticText, std::move(title), std::move(value)));
        addAndMakeVisible(*nodes.back());
        // Put behind the other children, so that the nodes do not cover the controls for the
        // mouse.
        nodes.back()->toBack();
        // The raw pointer stays valid as the vector grows, since only the owning pointers move and
        // not the nodes.
        return nodes.back().get();
    };
    goneNode = node([this] { return product == nullptr ? text(Text::productGone) : juce::String(); });
    if (product == nullptr)
        return;
    // The nodes keep this raw pointer, so the product must outlive the block.
    const ProductState* p = product;
    titleNode = node([p] { return p->name; },
                     [this, p] {
                         juce::StringArray parts;
                         // Either part may be missing; empty ones are skipped so that no separator
                         // stands alone.
                         for (const juce::String& part : {kindText(*p), stageText()})
                             if (part.isNotEmpty())
                                 parts.add(part);
                         return parts.joinIntoString(juce::String::fromUTF8(" · "));
                     });
    taglineNode = node([p] { return p->field("tagline"); });
    offerNode = node([this] { return kicker; }, [this] { return figure; });
    noteNode = node([this] { return offer.detail; });
    promoNode = node([this] {
        if (!promo.active)
            return juce::String();
        return juce::StringArray{promoPercentText(promo), promo.regularPrice, promo.price, promoEndLabel(promo)}
            .joinIntoString(juce::String::fromUTF8(" · "));
    });
    // Closed details give an empty title; open ones are put on one line with dots between them.
    detailsNode = node([this] { return detailsShown() ? joinLines(detailsText(), juce::String::fromUTF8(" · ")) : juce::String(); });
    overviewNode = node([] { return text(Text::productStory); }, [this] { return overview; });
    notesNode = node([this] { return notesTitle; }, [this] { return notes; });
    // Decided once, when the header is built: the product must be in the library and held by a DAW
    // at that moment.
    if (p->inLibrary && session.heldByDaw.contains(productId))
        adviceNode = node([] { return text(Text::bellDawAdvice); });
    if (betaButton != nullptr)
        betaNode = node([] { return text(Text::filterBeta); }, [this] {
            // The trim removes the space left at the end when the beta has no notes.
            return (textWith(Text::betaVersion, {{"version", shownVersion}}) + " " + betaNotes).trim();
        });
}

}  // namespace torva::nexory::ui
