// The chrome's controls: navigation links, account button, the creator's
// three switches, the settings, bell, refresh and search buttons, the
// search field, and what a change of appearance or theme rebuilds.
#include "app/shell/shell.h"

#include <cmath>

#include "app/actions/open_link.h"
#include "app/look/colour_rules.h"
#include "app/look/actions_menu.h"
#include "app/look/brand_mark.h"
#include "app/look/controls.h"
#include "app/look/easing.h"
#include "app/look/fonts.h"
#include "app/look/icons.h"
#include "app/look/look_and_feel.h"
#include "app/look/reduced_motion.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/look/ui_clock.h"
#include "app/pages/catalogue/plugins_catalogue.h"
#include "app/shell/help_notice.h"

namespace torva::nexory::ui {
namespace {

constexpr const char* bellPath = "M6 9a6 6 0 1 1 12 0c0 6 2.5 7.5 2.5 7.5h-17S6 15 6 9M10 20a2 2 0 0 0 4 0";
constexpr const char* refreshPath = "M19.5 12a7.5 7.5 0 1 1-2.2-5.3M19.5 4.5v4.5H15";
constexpr const char* checkPath = "M5 12.5l4.5 4.5L19 7.5";

// A slot font of the look and feel (size × zoom × 1.05).
juce::Font slotFont(int slot, float size) {
    // Without a current look and feel the plain JUCE font of the same size is used, and the slot
    // has no effect.
    if (auto* look = console::LookAndFeel::current())
        return look->titleFont(size, slot);
    return juce::Font(size);
}

// An icon path of the 24-unit box stroked `stroke` wide at the box's scale.
void strokeIcon(juce::Graphics& g, const char* svg, juce::Rectangle<float> box, juce::Colour colour, float stroke,
                float turn = 0.0f) {
    juce::Path path = juce::Drawable::parseSVGPath(svg);
    // The scale comes from the width alone, so the box should be square. A 15 pixel box gives
    // 0.625, and a stroke of 2 units is then drawn 1.25 pixels wide.
    const float scale = box.getWidth() / 24.0f;
    // The turn comes first, while the path is still in its 24-unit box, so that the icon spins
    // about its own centre (12, 12). After scaling or moving, that point would no longer be the
    // centre.
    auto transform = juce::AffineTransform::rotation(turn, 12.0f, 12.0f)
                         .scaled(scale)
                         .translated(box.getX(), box.getY());
    path.applyTransform(transform);
    g.setColour(colour);
    g.strokePath(path, juce::PathStrokeType(stroke * scale, juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded));
}

// An unset hook counts as animations allowed.
bool animationsOff() {
    const auto& hook = reducedMotionHook();
    return hook && hook();
}

// Only a "link" entry shows the label it carries; the known ids take theirs from the text table in
// the current language. Any other id falls through to the plugins label, so a new page id needs
// its own case here.
juce::String labelOf(const layout::NavEntry& entry) {
    if (entry.id == "link")
        return entry.label;
    if (entry.id == "home")
        return text(Text::navHome);
    if (entry.id == "software")
        return text(Text::navSoftware);
    if (entry.id == "creators")
        return text(Text::navCreators);
    if (entry.id == "library")
        return text(Text::navLibrary);
    if (entry.id == "help")
        return text(Text::navHelp);
    return text(Text::navPlugins);
}

// The gear: eight teeth of one closed path and a ring in the middle.
void paintGear(juce::Graphics& g, juce::Rectangle<float> b, juce::Colour colour) {
    const float r = 0.48f * b.getWidth();
    const auto c = b.getCentre();
    const auto at = [c](float radius, float angle) {
        return juce::Point<float>(c.x + radius * std::cos(angle), c.y + radius * std::sin(angle));
    };
    juce::Path teeth;
    // Each tooth is centred on a multiple of 45 degrees and is wider at the root (0.293 rad to
    // either side) than at the tip (0.15 rad). From the second tooth on, the line to `start` also
    // draws the valley after the previous tooth; closeSubPath draws the last one. In a 40 pixel
    // button r is 19.2, so roots lie about 7.1 and tips about 9 pixels from the centre.
    for (int k = 0; k < 8; ++k) {
        const float a = static_cast<float>(k) * juce::MathConstants<float>::pi / 4.0f;
        const auto start = at(0.368f * r, a - 0.293f);
        if (k == 0)
            teeth.startNewSubPath(start);
        else
            teeth.lineTo(start);
        teeth.lineTo(at(0.469f * r, a - 0.15f));
        teeth.lineTo(at(0.469f * r, a + 0.15f));
        teeth.lineTo(at(0.368f * r, a + 0.293f));
    }
    teeth.closeSubPath();
    teeth = teeth.createPathWithRoundedCorners(0.043f * r);
    g.setColour(colour);
    g.strokePath(teeth, juce::PathStrokeType(0.08f * r, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.drawEllipse(juce::Rectangle<float>(0.3f * r, 0.3f * r).withCentre(c), 0.085f * r);
}

}  // namespace

// Builds a labelled switch and adds it as a hidden child, so the caller has to set its visibility.
// The picture follows `on`, which is asked at each paint, while the button's own toggle state is
// separate and has to be kept in step by the caller. The label is fixed when the switch is built,
// so a change of language needs a new one.
std::unique_ptr<Clickable> Shell::makeSwitch(Text name, Text label, std::function<bool()> on,
                                             std::function<void()> click) {
    const juce::String labelText = text(label);
    auto made = std::make_unique<Clickable>(
        text(name),
        [labelText, on](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool) {
            const auto& c = appearance::colours();
            const auto font = slotFont(0, 11.0f);
            const juce::Rectangle<float> track{b.getRight() - 38.0f, b.getCentreY() - 11.0f, 38.0f, 22.0f};
            drawText(g, labelText, b.withRight(track.getX() - 8.0f), font, hovered ? c.text : c.text2,
                     juce::Justification::centredLeft);
            const bool lit = on && on();
            g.setColour(lit ? c.accent : c.toggleOff);
            g.fillPath(cutCornerPath(track, 6.0f, 4.0f));
            // The knob is 14 wide in a track of 38: its left edge at 4 or 20 leaves the same gap
            // of 4 at either end.
            const juce::Rectangle<float> knob{track.getX() + (lit ? 20.0f : 4.0f), track.getY() + 4.0f, 14.0f, 14.0f};
            g.setColour(lit ? c.accentInk : c.body);
            g.fillPath(cutCornerPath(knob, 4.0f, 2.0f));
        },
        std::move(click));
    // JUCE flips the toggle state before it runs the click callback, so a callback that reads
    // getToggleState sees the new value.
    made->setClickingTogglesState(true);
    made->getProperties().set("label", labelText);
    addChildComponent(*made);
    return made;
}

// Builds every control afresh and may run again on a live Shell: assigning a new unique_ptr
// deletes the old control, which takes itself out of its parent. Whatever lives only in a control,
// such as visibility, enabled state or toggle state, must therefore be set again here or by the
// caller. The callbacks hold a SafePointer because they can outlast the Shell, above all the ones
// posted with callAsync.
void Shell::buildChrome() {
    juce::Component::SafePointer<Shell> self(this);
    const auto& c = appearance::colours();
    logo = brandMark(c.accent);
    logo->replaceColour(c.accent, c.text);

    navLinks.clear();
    // A copy, so that adding the home entry below leaves the shared layout as it is.
    auto entries = appearance::layout().nav;
    const bool hasHome =
        std::any_of(entries.begin(), entries.end(), [](const layout::NavEntry& e) { return e.id == "home"; });
    if (!hasHome)
        entries.insert(entries.begin(), layout::NavEntry{"home", {}, {}, {}, false});
    for (const auto& entry : entries) {
        const juce::String label = labelOf(entry);
        // Empty for an entry that leads to no page of the app; a click then goes to the entry's
        // url.
        const auto target = pageOfNavId(entry.id);
        // The animation state must last from one paint to the next. The painter's captures are
        // const inside the lambda, so the state sits behind shared pointers that it can still
        // change through.
        auto selection = std::make_shared<Motion>();
        auto press = std::make_shared<Motion>();
        // The button starts with an empty painter because the real one captures a pointer to the
        // button, which has to exist first.
        auto button = std::make_unique<Clickable>(label, Painter{}, std::function<void()>{});
        juce::Component::SafePointer<Clickable> drawn(button.get());
        button->paint = [self, drawn, label, target, selection, press](juce::Graphics& g, juce::Rectangle<float> b,
                                                                        bool hovered, bool down) {
            if (self == nullptr)
                return;
            const auto& col = appearance::colours();
            const bool selected = target.has_value() && self->activeNavPage() == *target;
            const bool moving = !animationsOff() && drawn != nullptr && drawn->isShowing();
            // The underline aims at full width for the selected page, 0.45 under the pointer and 0
            // otherwise. Selection is tested first, so hovering over the selected link does not
            // shorten its line.
            const float amount =
                animate(*selection, selected ? 1.0f : hovered ? 0.45f : 0.0f, nowMs(), 350.0, drawn, moving);
            const float pressed = animate(*press, down ? 1.0f : 0.0f, nowMs(), 250.0, drawn, moving);
            juce::Graphics::ScopedSaveState state(g);
            if (pressed > 0.0f) {
                // A fully pressed link is drawn at 0.973 of its size about its centre; the saved
                // state puts the transform back when the painter returns.
                const float scale = 1.0f - 0.027f * pressed;
                g.addTransform(juce::AffineTransform::scale(scale, scale, b.getCentreX(), b.getCentreY()));
            }
            const auto font = proseFont(selected ? 3 : 1, self->navFontSize);
            drawText(g, label, b, font, selected || hovered ? col.text : col.muted, juce::Justification::centred);
            if (amount > 0.0f) {
                // The bar is as wide as the text, rounded up and held to the button's width, times
                // the animated amount. With text 60.3 wide in a button of 90, hovering ends at 61
                // × 0.45, about 27 pixels, centred under the label.
                const float barW = std::min(std::ceil(textWidth(font, label)), b.getWidth()) * amount;
                g.setColour(selected ? col.accent : col.text);
                g.fillRect(std::round(b.getCentreX() - barW / 2.0f), b.getBottom() - 2.0f, barW, 2.0f);
            }
        };
        button->onClick =
            [self, entry, target] {
                if (self == nullptr)
                    return;
                if (!target.has_value()) {
                    // If a `blocked` handler is set it replaces the link altogether, and the url
                    // is not opened.
                    if (self->actions.blocked)
                        self->actions.blocked();
                    else
                        openLink(entry.url, "menu");
                    return;
                }
                const int state = self->session.migration.state;
                // While the migration view is in front, help opens over it in these four states
                // instead of taking the normal route. Once the migration has been put aside, help
                // is shown like any other page.
                if (*target == Page::help && self->migrationShown && !self->migrationAside &&
                    (state == 2 || state == 4 || state == 7 || state == 8)) {
                    self->showOverMigration(Page::help, {});
                    return;
                }
                self->show(*target, {});
            };
        // The pointer on a page's button: a click may follow, so that page
        // is drawn ahead now if the loader let its copies go.
        if (target.has_value())
            button->onStateChange = [self, drawn, target] {
                if (self != nullptr && drawn != nullptr && drawn->getState() == juce::Button::buttonOver &&
                    self->pagesAhead != nullptr)
                    self->pagesAhead->near(*target);
            };
        button->setComponentID("nexory-nav-" + entry.id);
        button->underlineFocus = true;
        if (target.has_value())
            button->setCallback([self, target] { return self != nullptr && self->activeNavPage() == *target; });
        addAndMakeVisible(*button);
        // Moving the unique_ptr does not move the button itself, so the parent's child pointer and
        // `drawn` remain valid.
        navLinks.push_back({entry, std::move(button)});
    }

    accountButton = std::make_unique<Clickable>(
        text(Text::navAccount),
        [self](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool) {
            if (self == nullptr)
                return;
            const auto& col = appearance::colours();
            const bool lit = self->page == Page::account || hovered;
            g.setColour(lit ? col.accent : col.text);
            g.fillEllipse(b);
            // The letter comes from the first source that applies: the member card text in a
            // preview, then the display name, then the account. "anna" gives "A"; if the account
            // is empty too, the disc is drawn without a letter.
            const juce::String source = self->owner != nullptr             ? text(Text::accountMemberCard)
                                        : self->session.displayName.isNotEmpty() ? self->session.displayName
                                                                                 : self->session.account;
            const juce::String initial = source.substring(0, 1).toUpperCase();
            drawText(g, initial, b, proseFont(3, 0.41f * b.getWidth()), lit ? col.accentInk : col.app,
                     juce::Justification::centred);
        },
        [self] {
            if (self == nullptr)
                return;
            // Outside the migration view this opens the account page. Inside it the state decides:
            // 3 and 5 ignore the click, 6 leaves the migration, and the others open the account
            // page over it.
            if (!self->migrationShown || self->migrationAside) {
                self->show(Page::account, {});
                return;
            }
            const int state = self->session.migration.state;
            if (state == 3 || state == 5)
                return;
            if (state == 6)
                self->leaveMigration();
            else
                self->showOverMigration(Page::account, "migration");
        });
    addAndMakeVisible(*accountButton);

    const bool preview = session.publicView;
    publicViewButton = makeSwitch(
        preview ? Text::adminReturn : Text::adminPublicTitle, Text::adminPublic,
        [self] { return self != nullptr && self->session.publicView; },
        [self] {
            // Posted rather than called directly, because in a preview togglePublicView makes the
            // owner delete this Shell together with the very button whose click is still running.
            juce::MessageManager::callAsync([self] {
                if (self != nullptr)
                    self->togglePublicView();
            });
        });
    publicViewButton->setComponentID("nexory-public-account");
    // In a preview the switch stays visible whatever the session's rights are, since it is the way
    // back.
    publicViewButton->setVisible(preview || session.mayPreviewPreparations);
    // Without dontSendNotification, setting the state would count as a click in JUCE and run the
    // callback.
    publicViewButton->setToggleState(preview, juce::dontSendNotification);

    preparationToggle = makeSwitch(
        Text::adminPreparationTitle, Text::adminPreparation,
        [self] { return self != nullptr && self->session.showPreparations; },
        [self] {
            // The right is checked again at the click, as the session may have changed since the
            // switch was built.
            if (self == nullptr || !self->session.mayPreviewPreparations)
                return;
            self->session.showPreparations = self->preparationToggle->getToggleState();
            // Hiding preparations can take away the product now on screen. The page is moved to
            // home before refreshPage, so that a product the session no longer shows, or no longer
            // has, is not drawn again.
            if (self->page == Page::product) {
                const auto* product = findProduct(self->session, self->pageArgument);
                if (product == nullptr || !self->session.shows(*product)) {
                    self->page = Page::home;
                    self->pageArgument = {};
                }
            }
            self->refreshPage();
        });
    preparationToggle->setVisible(session.mayPreviewPreparations);
    preparationToggle->setToggleState(session.showPreparations, juce::dontSendNotification);

    draftToggle = makeSwitch(
        Text::adminDraftTitle, Text::adminDraft, [self] { return self != nullptr && self->session.draftShown; },
        [self] {
            if (self == nullptr || !self->session.hasAppearanceDraft || !self->setDraftAppearance)
                return;
            self->session.draftShown = !self->session.draftShown;
            const bool shown = self->session.draftShown;
            // The new value is captured now and handed over after the click has returned, since a
            // rebuild of the chrome would delete this switch while its callback runs. The hook is
            // tested again because it may have been cleared in between.
            juce::MessageManager::callAsync([self, shown] {
                if (self != nullptr && self->setDraftAppearance)
                    self->setDraftAppearance(shown);
            });
        });
    draftToggle->setVisible(session.hasAppearanceDraft);
    draftToggle->setToggleState(session.draftShown, juce::dontSendNotification);

    settingsButton = std::make_unique<Clickable>(
        text(Text::navSettings),
        [](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool) {
            const auto& col = appearance::colours();
            if (hovered) {
                g.setColour(col.buttonHover);
                g.fillEllipse(b);
            }
            paintGear(g, b, hovered ? col.text : col.text2);
        },
        [self] {
            if (self != nullptr)
                self->show(Page::account, "general");
        });
    settingsButton->setTooltip(text(Text::navSettings));
    settingsButton->setComponentID("nexory-settings");
    // A JUCE component starts hidden and addChildComponent leaves it so; the search button below
    // is added in the same way, while the bell and refresh buttons are shown at once.
    addChildComponent(*settingsButton);

    bellButton = std::make_unique<Clickable>(
        text(Text::bellTitle),
        [self](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool) {
            if (self == nullptr)
                return;
            const auto& col = appearance::colours();
            if (self->bell.isVisible() || hovered) {
                g.setColour(col.buttonHover);
                g.fillEllipse(b);
            }
            const float side = 0.46f * b.getWidth();
            strokeIcon(g, bellPath, b.withSizeKeepingCentre(side, side), hovered ? col.text : col.text2, 2.0f);
            // Read at each paint, so a changed list needs only a repaint of the button, not a
            // rebuild.
            const int count = static_cast<int>(self->bell.shown().size());
            if (count > 0) {
                const auto font = slotFont(1, 0.21f * b.getWidth());
                const juce::String number(count);
                // The badge grows with its number but stays at least 14 by 14. In a button 36 wide
                // the height would be 12.24 and is raised to 14; a number 10 wide gives a badge 18
                // wide. It is fixed to the top right corner, so longer numbers extend to the left.
                const float w = std::max(textWidth(font, number) + 8.0f, 14.0f);
                const float h = std::max(0.34f * b.getWidth(), 14.0f);
                const juce::Rectangle<float> badge{b.getRight() - w, b.getY(), w, h};
                g.setColour(col.accent);
                g.fillRoundedRectangle(badge, 9.0f);
                drawText(g, number, badge, font, col.accentInk, juce::Justification::centred);
            }
        },
        [self] {
            if (self == nullptr)
                return;
            // The bell's visibility is the only record of whether it is open. Its button is
            // repainted because the round background depends on that, and toFront(false) raises
            // the card without taking the keyboard focus.
            const bool open = !self->bell.isVisible();
            self->bell.setVisible(open);
            if (open)
                self->bell.toFront(false);
            self->bellButton->repaint();
        });
    bellButton->setTooltip(text(Text::bellTitle));
    bellButton->setCallbacks([] { return text(Text::bellTitle); },
                             [self] { return self != nullptr ? juce::String(self->bell.shown().size()) : juce::String(); });
    addAndMakeVisible(*bellButton);

    refreshButton = std::make_unique<Clickable>(
        text(Text::commonRefresh),
        [self](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool) {
            if (self == nullptr)
                return;
            const auto& col = appearance::colours();
            if (hovered) {
                g.setColour(col.buttonHover);
                g.fillEllipse(b);
            }
            const auto box = b.withSizeKeepingCentre(15.0f, 15.0f);
            const auto nowCount = static_cast<std::uint32_t>(nowMs());
            // One turn takes 900 ms of the nowMs clock, so 225 ms after the start the arrow stands
            // at a quarter turn. With animations off the arrow stays still, even while a refresh
            // runs.
            if (self->spinning && !animationsOff()) {
                const float turn = static_cast<float>((nowCount - self->spinStartedAt) % 900) *
                                   juce::MathConstants<float>::twoPi / 900.0f;
                strokeIcon(g, refreshPath, box, appearance::readableAccent(), 2.0f, turn);
            } else if (!self->spinning && self->spinStoppedAt != 0 && nowCount - self->spinStoppedAt < 1200) {
                strokeIcon(g, checkPath, box, appearance::readableAccent(), 2.2f);
            } else {
                strokeIcon(g, refreshPath, box, hovered ? appearance::readableAccent() : col.muted, 2.0f);
            }
        },
        [self] {
            // A click during a read is dropped, not queued.
            if (self != nullptr && !self->session.reading && self->actions.sync)
                self->actions.sync();
        });
    refreshButton->setTooltip(text(Text::commonRefresh));
    // A new button starts enabled, so a rebuild in the middle of some work has to disable it
    // again.
    refreshButton->setEnabled(!working() && !refreshLocked);
    refreshButton->setCallbacks([] { return text(Text::commonRefresh); },
                                [self] {
                                    return self != nullptr && self->spinning ? text(Text::commonChecking)
                                                                             : juce::String();
                                });
    addAndMakeVisible(*refreshButton);

    const juce::String searchName = text(Text::searchTitle);
    searchButton = std::make_unique<Clickable>(
        searchName,
        [](juce::Graphics& g, juce::Rectangle<float> b, bool hovered, bool) {
            const auto& col = appearance::colours();
            if (hovered) {
                g.setColour(col.buttonHover);
                g.fillEllipse(b);
            }
            strokeIcon(g, icons::search, b.withSizeKeepingCentre(15.0f, 15.0f), hovered ? col.text : col.text2, 2.0f);
        },
        [self] {
            if (self != nullptr)
                self->openSearch();
        });
    searchButton->setTooltip(appearance::options().searchShowShortcut ? searchName + "  Ctrl K" : searchName);
    addChildComponent(*searchButton);

    const auto font = proseFont(0, 13.0f);
    // The field is a member that survives a rebuild with its text. setFont and setColour serve
    // text entered later, so the calls that apply to all text are needed to restyle what is
    // already there.
    search.setFont(font);
    search.applyFontToAllText(font);
    search.setIndents(37, 0);
    search.setJustification(juce::Justification::centredLeft);
    search.setBorder({0, 0, 0, 8});
    search.setColour(juce::TextEditor::textColourId, c.text);
    search.applyColourToAllText(c.text);
    search.setTextToShowWhenEmpty(text(Text::searchPlaceholder), c.hint);
    search.setTitle(searchName);
}

// Rebuilds the chrome after a change of language, theme or layout and puts back what the rebuild
// loses: open bell, migration link and stacking order. New children land on top of their siblings,
// so the views that belong in front are raised again afterwards, lowest first: migration view,
// toast, then the questions.
void Shell::appearanceChanged() {
    closeMenu();
    const bool bellWasOpen = bell.isVisible();
    buildChrome();
    refreshNotices();
    // The failed-link strip in the new language (its button is labelled once).
    if (helpNotice != nullptr && actions.help != nullptr) {
        // The strip is replaced by a new one that starts hidden; placeHelpNotice runs once it is a
        // child again.
        removeChildComponent(helpNotice.get());
        helpNotice = std::make_unique<HelpNotice>(*actions.help);
        addChildComponent(*helpNotice);
        placeHelpNotice();
    }
    if (migrationView != nullptr) {
        migrationView->restyle();
        // Read before the link is replaced, because the new one starts hidden.
        const bool linkShown = migrationLink != nullptr && migrationLink->isVisible();
        juce::Component::SafePointer<Shell> self(this);
        migrationLink = backLink(text(Text::migrationBack), [self] {
            if (self == nullptr)
                return;
            self->migrationAside = false;
            self->updateMigrationView();
        });
        addChildComponent(*migrationLink);
        migrationLink->setVisible(linkShown);
        if (migrationView->isVisible()) {
            migrationView->toFront(false);
            toast.toFront(false);
        }
    }
    if (question != nullptr)
        question->toFront(false);
    if (usageQuestion != nullptr)
        usageQuestion->toFront(false);
    const auto& nav = appearance::layout().nav;
    // The new layout may have no navigation at all, or no software link while that page is open;
    // both cases fall back to home before the page is refreshed.
    if (nav.empty() ||
        (page == Page::software &&
         std::none_of(nav.begin(), nav.end(), [](const layout::NavEntry& e) { return e.id == "software"; }))) {
        page = Page::home;
        pageArgument = {};
    }
    refreshPage();
    // Tested after refreshPage: the bell opens again only if its button is still visible, and is
    // closed otherwise.
    if (bellWasOpen && bellButton != nullptr && bellButton->isVisible()) {
        bell.setVisible(true);
        bell.toFront(false);
    } else {
        bell.setVisible(false);
    }
    if (bellButton != nullptr)
        bellButton->repaint();
    // An open preview is a Shell with its own controls, so it has to run the same rebuild.
    if (publicView != nullptr)
        publicView->appearanceChanged();
}

void Shell::switchTheme(bool dark) {
    // A preview hands the change to its owner and stops. It is restyled all the same, through the
    // owner's appearanceChanged.
    if (owner != nullptr) {
        owner->switchTheme(dark);
        return;
    }
    // The order matters: the palette changes first, the look and feel then takes the new colours,
    // and only after that are the controls built from them. The themeChanged hook comes last, when
    // the Shell already shows the new theme.
    appearance::applyStudioTheme(dark);
    if (auto* look = console::LookAndFeel::current())
        look->applyColours();
    appearanceChanged();
    sendLookAndFeelChange();
    repaint();
    if (themeChanged)
        themeChanged(dark);
}

void Shell::togglePublicView() {
    if (owner != nullptr) {
        // This call deletes the preview, which is the object running here, so no member may be
        // touched after it.
        owner->closePublicView(true);
        return;
    }
    // These cases end without a message: a preview is already open, this session may not have one,
    // or there is no parent to put it in.
    if (publicView != nullptr || session.publicView || !session.mayPreviewPreparations || session.account.isEmpty() ||
        getParentComponent() == nullptr)
        return;
    const bool busy = working() || !busyProducts.empty();
    // The preview is only refused for the moment, so the user is told. The click has already
    // flipped the toggle state, which is set back here.
    if (!session.catalogueAvailable || usageQuestion != nullptr || question != nullptr ||
        (migrationView != nullptr && migrationView->isVisible()) || busy) {
        publicViewButton->setToggleState(false, juce::dontSendNotification);
        actions.say(text(Text::adminUnavailable));
        return;
    }
    closeMenu();
    bell.setVisible(false);
    if (bellButton != nullptr)
        bellButton->repaint();
    // Remembers that the draft was on, so that closePublicView can bring it back; the preview
    // itself runs without it.
    draftWasOn = session.draftShown && session.hasAppearanceDraft && setDraftAppearance;
    if (draftWasOn)
        setDraftAppearance(false);
    // Asked before this Shell is hidden, because a hidden component cannot keep the keyboard
    // focus.
    const bool hadFocus = publicViewButton->hasKeyboardFocus(false);
    // The preview starts from the catalogue's defaults every time.
    resetPublicPageState();
    publicView.reset(new Shell(PublicView{}, *this));
    publicView->setBounds(getBounds());
    setVisible(false);
    // The preview becomes a sibling with the same bounds, not a child: a child of the hidden Shell
    // would not be shown either.
    getParentComponent()->addAndMakeVisible(*publicView);
    if (hadFocus && publicView->publicViewButton != nullptr && publicView->publicViewButton->isShowing())
        publicView->publicViewButton->grabKeyboardFocus();
}

// Deletes the preview and shows this Shell again. With `restore` false it neither turns the draft
// back on nor moves the focus. Without an open preview it does nothing.
void Shell::closePublicView(bool restore) {
    if (publicView == nullptr)
        return;
    // Covers the preview's children too, and must be asked before they are deleted.
    const bool hadFocus = publicView->hasKeyboardFocus(true);
    publicView.reset();
    // The flag is cleared before the hook runs, so one preview restores the draft at most once.
    // The rights are checked again below because they can change while the preview is open.
    const bool draft = draftWasOn;
    draftWasOn = false;
    if (restore && draft && session.mayPreviewPreparations && session.hasAppearanceDraft && setDraftAppearance)
        setDraftAppearance(true);
    if (publicViewButton != nullptr)
        publicViewButton->setToggleState(false, juce::dontSendNotification);
    setVisible(true);
    resized();
    repaint();
    // Comes after setVisible, since JUCE gives the focus only to a component that is showing.
    if (restore && hadFocus && publicViewButton != nullptr && publicViewButton->isShowing())
        publicViewButton->grabKeyboardFocus();
}

void Shell::applySearchText() {
    session.search = search.getText().trim();
    // A search stays on the creators or software page and goes to plugins from anywhere else.
    // Typing " reverb " on home searches for "reverb" on the plugins page.
    const Page active = activeNavPage();
    show(active == Page::creators || active == Page::software ? active : Page::plugins, {});
}

// The other direction from applySearchText: a query made on a page is copied into the session and
// the field. The session gets it trimmed, the field as typed, and without a notification, so the
// field's listeners do not start a second search.
void Shell::pageSearched(const juce::String& query) {
    // Read before searchOpen is cleared; the layout is redone only if the field was open or
    // visible.
    const bool wasShown = searchOpen || search.isVisible();
    searchOpen = false;
    session.search = query.trim();
    search.setText(query, juce::dontSendNotification);
    if (wasShown) {
        resized();
        repaint();
    }
}

}  // namespace torva::nexory::ui
