// How the panel dresses its console: texts, fonts and colours of its
// children, the console buttons and links, the first-start appearance
// choice and "studio-theme", the change of language, and the store's
// appearance answers written to "appearance.json" and applied.
#include "app/core/program_log.h"
#include "app/core/text_checks.h"
#include "app/core/app_settings.h"
#include "app/look/colour_rules.h"
#include "app/look/appearance_apply.h"
#include "app/look/appearance_document.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/translation.h"
#include "app/panel/nexory_panel.h"
#include "app/resources/product_logo.h"
#include "common/names/names.h"
#include "platform/files/files.h"

namespace torva::nexory {

namespace {

// The colour is written into the SVG text before parsing, so a change of colours needs a new
// drawable. The result is null when the text does not parse.
std::unique_ptr<juce::Drawable> logoIn(juce::Colour fill) {
    const auto xml = juce::parseXML(juce::String(resources::productLogoSvg(fill)));
    return xml != nullptr ? juce::Drawable::createFromSVG(*xml) : nullptr;
}

// Two juce::var objects compare by identity, so separate readings of one document would differ;
// their compact text compares the contents.
bool sameJson(const juce::var& a, const juce::var& b) { return appearance::compactText(a) == appearance::compactText(b); }

// An empty folder gives an empty path, which saveStudioTheme takes as nowhere to write. A folder
// with or without a trailing backslash gives the same path.
std::string joinPath(const std::string& folder, const char* name) {
    if (folder.empty()) return {};
    return folder + (folder.back() == '\\' ? "" : "\\") + name;
}

}  // namespace

void NexoryPanel::consoleButtonStyle(juce::TextButton& button, bool primary) { ui::setConsolePrimary(button, primary); }

std::unique_ptr<ui::Clickable> NexoryPanel::makeLink(ui::Text label, std::function<void()> action) {
    // The words are fixed when the link is made, so a change of language needs new links, which
    // style() makes. Colours and the wide face are read at each paint instead.
    const juce::String words = ui::text(label);
    const bool always = label == ui::Text::helpLogin;
    juce::Component::SafePointer<NexoryPanel> self(this);
    auto link = std::make_unique<ui::Clickable>(
        words,
        [self, words, always](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool) {
            if (self == nullptr) return;
            const auto& c = appearance::colours();
            const bool wideFace = self->wide;
            // On the wide face, hovering changes the ink only in the dark theme; in the light one
            // the underline alone shows it.
            const juce::Font f = wideFace ? ui::proseFont(1, 13.5f) : ui::proseFont(0, 9.642857f);
            const juce::Colour ink = wideFace ? (highlighted && appearance::darkTheme() ? appearance::readableAccent() : c.text2)
                                              : (highlighted ? appearance::readableAccent() : c.muted);
            g.setColour(ink);
            g.setFont(f);
            g.drawText(words, r, juce::Justification::centredLeft, false);
            // The compact face underlines its links at all times, the wide one only a hovered link
            // or the help link.
            if (!wideFace || highlighted || always) {
                // The line is placed from the middle of the box, where the text is centred, and is
                // never wider than the box.
                const float y = r.getY() + r.getHeight() / 2.0f + (wideFace ? 9.0f : 7.5f);
                g.fillRect(r.getX(), y, std::min(ui::textWidth(f, words), r.getWidth()), 1.0f);
            }
        },
        std::move(action));
    return link;
}

// "Close" in the card's corner: a cross, its word for screen readers and as tooltip.
std::unique_ptr<ui::Clickable> NexoryPanel::makeCloseLink() {
    const juce::String words = ui::text(ui::Text::commonClose);
    auto link = std::make_unique<ui::Clickable>(
        words,
        [](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool) {
            const auto& c = appearance::colours();
            if (highlighted) {
                g.setColour(c.chipHover);
                g.fillEllipse(r.withSizeKeepingCentre(30.0f, 30.0f));
            }
            const auto box = r.withSizeKeepingCentre(12.0f, 12.0f);
            juce::Path cross;
            // Two separate strokes, corner to corner, in a 12 unit square centred in the 30 unit
            // hover disc.
            cross.startNewSubPath(box.getTopLeft());
            cross.lineTo(box.getBottomRight());
            cross.startNewSubPath(box.getTopRight());
            cross.lineTo(box.getBottomLeft());
            g.setColour(highlighted ? c.text : c.muted);
            g.strokePath(cross, juce::PathStrokeType(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        },
        [this] {
            // The callback is looked up at the click, so onClose may be set after the link was
            // made.
            if (onClose) onClose();
        });
    link->setTooltip(words);
    return link;
}

void NexoryPanel::openConsoleLink(const juce::String& address) {
    // An address that fails the check never reaches parts.openLink; the user gets a toast instead.
    if (!httpsLinkAllowed(address.toStdString())) {
        showToast(ui::text(ui::Text::soonSite));
        return;
    }
    if (!parts.openLink || parts.openLink(address)) return;
    // Left where it can be copied: the help card keeps the address that did
    // not open, with its copy button, rather than a toast that goes.
    if (helpCard != nullptr && help != nullptr) {
        // The card is opened first, since openHelpCard ends the help's earlier state with finish()
        // and rebuilds the card. The address is set after that, and tell() comes last.
        openHelpCard();
        help->failedLink = address;
        help->tell(true);
        return;
    }
    showToast(ui::text(ui::Text::helpLinkFailed) + "\n" + address);
}

// Sets everything that depends on language, theme or appearance, and can be run again at any time.
// It makes new links without bounds, shows them all and sets compact font sizes, so refreshLayout
// must follow to place them, hide what the current face does not use and enlarge the wide face's
// fonts.
void NexoryPanel::style() {
    const auto& c = appearance::colours();
    const auto* look = console::LookAndFeel::current();
    // Without a current look the typeface is null, and ui::font is still called with it.
    const auto typeface = [look](int slot) { return look != nullptr ? look->typeface(slot) : nullptr; };

    titleLabel.setText(ui::text(languageChoice ? ui::Text::languageTitle : ui::Text::loginTitle),
                       juce::dontSendNotification);
    titleLabel.setFont(ui::font(typeface(5), 26.0f).withExtraKerningFactor(-0.03f));
    titleLabel.setColour(juce::Label::textColourId, c.text);
    productNameLabel.setColour(juce::Label::textColourId, c.text);
    versionLabel.setText(ui::textWith(ui::Text::loginVersion, {{"version", names::version}}), juce::dontSendNotification);
    versionLabel.setFont(ui::proseFont(0, 8.928571f));
    versionLabel.setColour(juce::Label::textColourId, c.label);

    const std::pair<juce::TextEditor*, ui::Text> editors[] = {{&emailEditor, ui::Text::loginEmail},
                                                             {&passwordEditor, ui::Text::loginPassword}};
    for (const auto& [editor, hint] : editors) {
        editor->setFont(ui::proseFont(0, 10.714286f));
        editor->setIndents(16, 0);
        editor->setJustification(juce::Justification::centredLeft);
        editor->setColour(juce::TextEditor::textColourId, c.text);
        // setColour reaches only text typed later; what is already in the field has to be
        // recoloured by this call.
        editor->applyColourToAllText(c.text, true);
        editor->setTextToShowWhenEmpty(ui::text(hint), c.hint);
        // The hint disappears once something is typed, so the title keeps the field's name for
        // screen readers.
        editor->setTitle(ui::text(hint));
    }

    signInButton.setButtonText(ui::text(ui::Text::loginSubmit));
    retryButton.setButtonText(ui::text(ui::Text::loginRetry));
    frenchButton.setButtonText(ui::text(ui::Text::prefFrench));
    englishButton.setButtonText(ui::text(ui::Text::prefEnglish));
    downloadButton.setButtonText(ui::text(ui::Text::nexoryUpdateDownload));
    const bool english = appearance::currentLanguage.load() == appearance::Language::english;
    // The primary look marks the language in use, so exactly one of these two buttons has it.
    consoleButtonStyle(frenchButton, !english);
    consoleButtonStyle(englishButton, english);
    consoleButtonStyle(retryButton, true);
    // While the agent is missing, signing in cannot be the main action, and the primary look is
    // left to the retry button. refreshLayout applies the same rule.
    consoleButtonStyle(signInButton, !agentMissing());
    consoleButtonStyle(downloadButton, false);

    languageLead.setText(ui::text(ui::Text::languageLead), juce::dontSendNotification);
    languageLead.setFont(ui::proseFont(0, 10.0f));
    languageLead.setColour(juce::Label::textColourId, c.muted);
    languageLead.setJustificationType(juce::Justification::topLeft);
    statusLabel.setFont(ui::proseFont(0, statusTextSize));
    spinnerCaption.setFont(ui::proseFont(2, 10.714286f));
    spinnerCaption.setColour(juce::Label::textColourId, c.muted);
    // The text stays as it is; the call is made to take the colour from the new palette. The tone
    // is rebuilt from the two flags because showStatus overwrites them.
    showStatus(statusLabel.getText(), statusError    ? ReadingResults::Tone::problem
                                      : statusNotice ? ReadingResults::Tone::notice
                                                     : ReadingResults::Tone::normal);

    const juce::String origin = appsettings::storeOrigin;
    // Assigning a new link destroys the old one, and a destroyed component takes itself out of its
    // parent, so no stale link stays in the panel.
    closeLink = makeCloseLink();
    forgotLink = makeLink(ui::Text::loginForgot, [this, origin] { openConsoleLink(origin + "/forgot-password"); });
    createLink = makeLink(ui::Text::loginCreate, [this, origin] { openConsoleLink(origin + "/register"); });
    helpLink = makeLink(ui::Text::helpLogin, [this] { openHelpCard(); });
    for (auto* link : {closeLink.get(), forgotLink.get(), createLink.get(), helpLink.get()}) addAndMakeVisible(link);

    logo = logoIn(c.accent);
    wideLogo = logoIn(c.text);
    // The button names the theme it switches to, not the one in use.
    const juce::String themeText = ui::text(appearance::darkTheme() ? ui::Text::prefLightMode : ui::Text::prefDarkMode);
    themeButton.setButtonText(themeText);
    themeButton.setTooltip(themeText);
    themeButton.setTitle(themeText);
}

void NexoryPanel::openHelpCard() {
    if (!helpCard) return;
    // Read before refreshLayout, which hides the link and so takes the focus from it.
    const bool hadFocus = helpLink != nullptr && helpLink->hasKeyboardFocus(false);
    // The help card replaces the sign-in, so an email code being entered is given up here.
    leaveEmailCode();
    helpOpen = true;
    if (help) help->finish();
    helpCard->build();
    refreshLayout();
    // Someone who came by keyboard lands on the card's first control; otherwise the card itself
    // takes the focus, if it is showing.
    if (hadFocus)
        helpCard->focusFirst();
    else if (helpCard->isShowing())
        helpCard->grabKeyboardFocus();
}

void NexoryPanel::closeHelpCard() {
    // The keys go on from the link that opened the card, however it was
    // opened (its ring shows only when the keys moved the focus).
    const bool hadFocus = helpCard != nullptr && helpCard->hasKeyboardFocus(true);
    // Cleared before refreshLayout, which then hides the card and brings the link back. Only a
    // link that is showing can take the focus, so that step comes last.
    helpOpen = false;
    if (help) help->stop();
    refreshLayout();
    if (hadFocus && helpLink != nullptr && helpLink->isShowing()) helpLink->grabKeyboardFocus();
}

// ---- language ------------------------------------------------------------------

void NexoryPanel::chooseLanguage(appearance::Language language) {
    appearance::currentLanguage = language;
    if (parts.languageChosen) parts.languageChosen(language);
    // Cleared before languageChanged, because the layout at its end picks the face from this flag.
    languageChoice = false;
    languageChanged();
    // With the theme chooser still to be answered, onChoiceMade waits for themeChosen.
    if (themeChoice == nullptr && isAccountKnown() && onChoiceMade) onChoiceMade();
    openRequestedProduct();
}

void NexoryPanel::languageChanged() {
    style();
    // The status is held as finished words, not as a text key, so it is translated from those
    // words. heldMessage below goes through the same translation, since showsHeldMessage compares
    // the two for equality.
    statusLabel.setText(appearance::translate(statusLabel.getText()), juce::dontSendNotification);
    if (helpOpen && helpCard) helpCard->build();
    // The chooser is built behind the language card: its pictures show the
    // console in the language chosen since, not the one it was built in.
    if (themeChoice != nullptr) {
        themeChoice->relabel();
        themeChoice->loadPreviews();
    }
    heldMessage = appearance::translate(heldMessage);
    // A spare shell was built in the previous language. Without it, makeShell builds a new one
    // when needed.
    dropSpareShell();
    if (shell) shell->appearanceChanged();
    refreshLayout();
}

// ---- theme -----------------------------------------------------------------------

void NexoryPanel::configureTheme(const std::string& folder, bool ask) {
    // Kept even when nothing is asked: buildShell gives later shells the saving callback only if
    // this folder is set. The shell that already exists gets it here.
    themeFolder = folder;
    juce::Component::SafePointer<NexoryPanel> self(this);
    if (shell) shell->themeChanged = [self](bool dark) {
        if (self != nullptr) self->saveStudioTheme(dark);
    };
    if (!ask) return;
    themeChoice = std::make_unique<ui::ThemeChoice>(
        [self](bool dark) {
            // Posted, because themeChosen destroys the chooser, whose own callback is still
            // running at this point.
            juce::MessageManager::callAsync([self, dark] {
                if (self != nullptr) self->themeChosen(dark);
            });
        },
        nullptr);
    addAndMakeVisible(*themeChoice);
    chooserButtons = std::make_unique<ui::WindowButtons>();
    // windowCallbacks is read at each click, so the window may set its callbacks after these
    // buttons are made.
    chooserButtons->minimise = [self] {
        if (self != nullptr && self->windowCallbacks.minimise) self->windowCallbacks.minimise();
    };
    chooserButtons->maximise = [self] {
        if (self != nullptr && self->windowCallbacks.toggleMaximise) self->windowCallbacks.toggleMaximise();
    };
    chooserButtons->close = [self] {
        if (self != nullptr && self->windowCallbacks.close) self->windowCallbacks.close();
    };
    chooserButtons->isMaximised = [self] {
        return self != nullptr && self->windowCallbacks.isMaximised && self->windowCallbacks.isMaximised();
    };
    addAndMakeVisible(*chooserButtons);
    refreshLayout();
}

void NexoryPanel::themeChosen(bool dark) {
    // Two quick choices post two calls; the second finds the chooser gone and stops here, so the
    // choice is made once.
    if (themeChoice == nullptr || languageChoice) return;
    chooserButtons.reset();
    themeChoice.reset();
    // The plain background stays until the first reading has ended; refreshLayout clears it from
    // then on.
    backgroundFill = !firstRead;
    if (shell)
        shell->switchTheme(dark);
    else
        saveStudioTheme(dark);
    if (onChoiceMade) onChoiceMade();
    openRequestedProduct();
    refreshLayout();
}

void NexoryPanel::saveStudioTheme(bool dark) {
    const std::string file = joinPath(themeFolder, "studio-theme");
    // The folder is created before the file is written, and any failure ends the chain. A failed
    // save is only logged: the theme still applies, but is not kept for the next start.
    const bool saved = !file.empty() && platform::createFolders(themeFolder) == platform::winerr::success &&
                       platform::writeFileReplacing(file, dark ? "dark" : "light") == platform::winerr::success;
    if (!saved) log("appearance: this choice could not be saved");
    // The order matters: the theme changes the colours, the look takes them over, and style()
    // hands them to the children.
    appearance::applyStudioTheme(dark);
    if (auto* look = console::LookAndFeel::current()) look->applyColours();
    style();
    if (helpOpen && helpCard) helpCard->build();
    if (onRestyled) onRestyled();
    refreshLayout();
}

// ---- appearance answers --------------------------------------------------------------

void NexoryPanel::applyAppearance(const juce::var& answer, const juce::var& draft) {
    // With the default appearance asked for, answers are neither stored, written nor applied.
    if (parts.defaultAppearance) return;
    // An answer that is no object, or repeats the one held, leaves both the held value and the
    // file alone.
    if (answer.isObject() && !sameJson(answer, appearanceValue)) {
        appearanceValue = answer;
        const std::string file = appearance::appearanceFile();
        const std::string folder = appearance::settingsFolder();
        // A failure to write is silent: the appearance still applies for this
        // launch. Written without waiting for the disk (the message thread
        // holds the sign-in's first paint): lost in a power cut, it is the
        // built-in appearance until the next reading brings it again.
        if (!file.empty() && platform::createFolders(folder) == platform::winerr::success)
            (void)platform::writeFileReplacing(file, appearance::compactText(answer), ".tmp", platform::Sync::cached);
    }
    // Compared after appearanceValue may have been replaced, so a draft that has just become the
    // published appearance stops counting as a draft.
    if (draft.isObject() && !sameJson(draft, appearanceValue))
        draftAppearance = draft;
    else
        draftAppearance = juce::var();
    // A reading can end the preview, when its draft is gone, but never start one; that is left to
    // the shell's callback in buildShell.
    draftPreview = draftPreview && draftAppearance.isObject();
    restyle(draftPreview ? draftAppearance : appearanceValue);
}

void NexoryPanel::restyle(const juce::var& next) {
    // Compared with the document in force, so a reading that changes nothing costs no restyling
    // and no new layout.
    if (sameJson(next, appearance::current().document)) return;
    // Read before the new document is applied and put back afterwards, so the user's light or dark
    // choice outlives a change of appearance.
    const bool dark = appearance::darkTheme();
    appearance::apply(next);
    if (onAppearanceApplied) onAppearanceApplied();
    appearance::applyStudioTheme(dark);
    if (auto* look = console::LookAndFeel::current()) look->applyColours();
    style();
    if (helpOpen && helpCard) helpCard->build();
    // The spare shell was built under the old appearance, so it goes; the shell in use is told to
    // adapt instead.
    dropSpareShell();
    if (shell) shell->appearanceChanged();
    sendLookAndFeelChange();
    if (onRestyled) onRestyled();
    refreshLayout();
}

}  // namespace torva::nexory
