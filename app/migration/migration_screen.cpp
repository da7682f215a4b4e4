/*
 * Draws the migration view in one of three modes: a scrolling page (0), a centred card over a
 * dimmed backdrop (1) or the finale panel (2). show() takes a snapshot and a mode, moves the one
 * Column between the page's holder and the screen itself, and rebuilds its controls when something
 * they depend on has changed. Column derives its title, rows and notes from the snapshot on
 * demand, and a single pass, layOut, both measures and paints them. resized() needs the measured
 * height to place the column, so show() ends by calling it. Clicks leave through the callbacks in
 * calls, which Column holds by reference.
 */
#include "app/migration/migration_screen.h"

#include "app/install/failure_texts.h"
#include "app/look/colour_rules.h"
#include "app/look/help_widgets.h"
#include "app/look/look_and_feel.h"
#include "app/look/reduced_motion.h"
#include "app/look/shapes.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/look/translation.h"
#include "app/look/widths.h"
#include "app/migration/product_cover.h"
#include "app/store/folders/folder_verdicts.h"

namespace torva::nexory::ui {
namespace {

constexpr const char* tickPath = "M5 12.5l4.5 4.5L19 7.5";
constexpr const char* crossPath = "M6 6l12 12M18 6L6 18";

// Sizes are given at 1.15 times the font height wanted, so 14.3 asks for about 12.43. The fallback
// without a look and feel applies the text zoom here, because no look is there to do it.
juce::Font weighted(int weight, float size) {
    if (auto* look = console::LookAndFeel::current()) return look->font(weight, size / 1.15f);
    return juce::Font(size / 1.15f * appearance::textZoom());
}

juce::Font titleFace(float size) {
    juce::Font font(size / 1.15f * appearance::textZoom());
    // The typeface is swapped in at the height already worked out, so the title keeps its size
    // whether or not the face is found. With no look or no face, the default font stays.
    if (auto* look = console::LookAndFeel::current())
        if (auto face = look->typeface(5)) font = juce::Font(face).withHeight(font.getHeight());
    return font.withExtraKerningFactor(-0.035f);
}

// With a null g this measures without drawing, so both passes of layOut get the same height from
// the same layout. The drawing area is 2 px taller than the height returned, which gives the last
// line some slack without moving what follows.
float paragraph(juce::Graphics* g, const juce::AttributedString& text, float x, float y, float width) {
    juce::TextLayout layout;
    layout.createLayout(text, width);
    if (g != nullptr) layout.draw(*g, {x, y, width, layout.getHeight() + 2.0f});
    return layout.getHeight();
}

juce::AttributedString plain(const juce::String& text, const juce::Font& font, juce::Colour colour, float pitch) {
    juce::AttributedString attributed;
    // JUCE takes line spacing as extra space between lines, so the wanted pitch is reduced by the
    // font's own height. The clamp keeps lines from being pulled together when the font is taller
    // than the pitch.
    attributed.setLineSpacing(std::max(0.0f, pitch - font.getHeight()));
    attributed.setWordWrap(juce::AttributedString::byWord);
    attributed.append(text, font, colour);
    return attributed;
}

void drawSpinner(juce::Graphics& g, juce::Rectangle<float> box, float angle) {
    // The shape is designed for an 18 px box and scales with the box width: at 18 px the ring has
    // radius 7 and stroke 2, at 36 px both double. The box is taken to be square, since its height
    // affects nothing but the centre.
    const float s = box.getWidth() / 18.0f;
    const auto centre = box.getCentre();
    const auto accent = appearance::colours().accent;
    g.setColour(accent.withMultipliedAlpha(0.2f));
    g.drawEllipse(centre.x - 7.0f * s, centre.y - 7.0f * s, 14.0f * s, 14.0f * s, 2.0f * s);
    // A quarter turn starting at angle, so raising angle between repaints makes the arc run
    // clockwise around the faint ring.
    juce::Path arc;
    arc.addCentredArc(centre.x, centre.y, 7.0f * s, 7.0f * s, 0.0f, angle, angle + juce::MathConstants<float>::halfPi, true);
    g.setColour(accent);
    g.strokePath(arc, juce::PathStrokeType(2.0f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Steps carry no beta flag of their own, so it is looked up through the item whose identity equals
// the step's product. A product without an item counts as not beta.
bool isBetaProduct(const migration::Snapshot& s, const juce::String& product) {
    for (const auto& item : s.items)
        if (item.identity == product && item.beta) return true;
    return false;
}

// Takes the first copy that states a version; the order of copies decides when they differ. With
// no copies, or none with a version, the "unknown version" text is returned, so the result depends
// on the current language.
juce::String formerOf(const migration::Snapshot::Item& item) {
    for (const auto& copy : item.copies)
        if (copy.version.isNotEmpty()) return copy.version;
    return text(Text::migrationUnknownVersion);
}

// Uses the same test as the item rows in Column::rows (not beta, status 0), so the singular or
// plural card texts agree with the number of rows listed there.
int waitingCount(const migration::Snapshot& s) {
    int n = 0;
    for (const auto& item : s.items) n += !item.beta && item.status == 0 ? 1 : 0;
    return n;
}

}  // namespace

// The painter captures label, primary and size by value because it runs long after this function
// has returned. The label is fixed at creation, so a language change needs a new button; colours
// are read at each paint and follow the theme at once.
std::unique_ptr<Clickable> mig::button(const juce::String& label, bool primary, std::function<void()> onClick, float size) {
    auto made = std::make_unique<Clickable>(
        label,
        [label, primary, size](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool down) {
            const auto& palette = appearance::colours();
            // Divides the channels by 1 + a and leaves alpha alone: with a = 0.15 a channel of
            // 0.60 becomes about 0.52.
            const auto darken = [](juce::Colour c, float a) {
                return juce::Colour::fromFloatRGBA(c.getFloatRed() / (1 + a), c.getFloatGreen() / (1 + a),
                                                   c.getFloatBlue() / (1 + a), c.getFloatAlpha());
            };
            juce::Colour fill = primary ? (down ? darken(palette.accent, 0.15f) : highlighted ? palette.accentHover : palette.accent)
                                        : (down ? darken(palette.button, 0.2f) : highlighted ? palette.buttonHover : palette.button);
            g.setColour(fill);
            // The larger corner cut starts at 48 px of height, which the 52 px buttons placed by
            // layOut reach.
            g.fillPath(cutCornerPath(r, r.getHeight() >= 48.0f ? 12.0f : 8.0f, 6.0f));
            g.setColour(primary ? palette.accentInk : palette.text2);
            g.setFont(weighted(3, size));
            g.drawText(label, r, juce::Justification::centred, false);
        },
        std::move(onClick));
    // Stored as a component property so that code holding just the component can tell a primary
    // button from a secondary one.
    made->getProperties().set("primaryAction", primary);
    return made;
}

// The column of page and card modes: title, lead, rows, notes, actions.
class MigrationScreen::Column : public juce::Component {
public:
    // Keeps references to the session and the calls, so both must outlive the column. The pictures
    // are taken over by move.
    Column(const Session& s, MigrationColumn::Calls& c, CoverPictures p) : session(s), calls(c), pictures(std::move(p)) {
        setFocusContainerType(juce::Component::FocusContainerType::focusContainer);
    }

    // Throws away all controls and creates those the current snapshot, card and showSkip ask for;
    // set these first. Pointers handed out earlier die here, so buttons, betas, skip and folders
    // are cleared together with their owners. New controls have no bounds until layOut runs.
    // betasTicked is left alone, so the user's tick survives a rebuild.
    void build() {
        for (auto& owned : clickables) removeChildComponent(owned.get());
        clickables.clear();
        buttons.clear();
        betas = skip = folders = nullptr;
        ++buildCount;
        // Hands ownership to clickables and returns a raw pointer. Growth of the vector moves the
        // unique_ptrs, not the controls, so the pointer stays valid until the next build.
        const auto add = [this](std::unique_ptr<Clickable> made) {
            addAndMakeVisible(*made);
            clickables.push_back(std::move(made));
            return clickables.back().get();
        };
        const int state = snapshot.state;
        if (state == 2) {
            // The tick is read when the button is pressed, not when it is built, so a later change
            // of the box is passed on.
            buttons.push_back(add(mig::button(text(Text::migrationStart), true, [this] {
                if (calls.start) calls.start(betasTicked);
            }, 16.6f)));
        } else if (state == 7) {
            buttons.push_back(add(mig::button(text(Text::migrationRetry), true, [this] {
                if (calls.acknowledge) calls.acknowledge();
            }, 16.6f)));
            buttons.push_back(add(mig::button(text(Text::homeNeedHelp), false, [this] {
                if (calls.help) calls.help();
            }, 16.6f)));
        } else if (state == 8) {
            buttons.push_back(add(mig::button(text(Text::homeNeedHelp), true, [this] {
                if (calls.help) calls.help();
            }, 16.6f)));
        }
        if (state == 2 && snapshot.betasFound) {
            const juce::String label = text(Text::migrationBetasBox);
            // Exists just in state 2 with betas found, the same condition under which layOut
            // reserves room for it.
            betas = add(std::make_unique<Clickable>(
                label,
                [this, label](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool) {
                    const auto& palette = appearance::colours();
                    const juce::Rectangle<float> box(r.getX(), r.getCentreY() - 11.0f, 22.0f, 22.0f);
                    g.setColour(betasTicked ? (highlighted ? palette.accentHover : palette.accent)
                                            : (highlighted ? palette.buttonHover : palette.toggleOff));
                    g.fillPath(cutCornerPath(box, 5.0f, 4.0f));
                    if (betasTicked) strokeIcon(g, tickPath, box.reduced(3.0f), palette.accentInk, 2.08f);
                    g.setColour(betasTicked ? palette.text : palette.text2);
                    g.setFont(weighted(1, 14.3f));
                    g.drawText(label, r.withTrimmedLeft(34.0f), juce::Justification::centredLeft, false);
                },
                [this] {
                    // The tick also selects which note notes() returns. The texts can differ in
                    // height, so the controls below are placed again before the repaint.
                    betasTicked = !betasTicked;
                    layOut(nullptr);
                    repaint();
                }));
            betas->setCallback([this] { return betasTicked; });
        }
        // Text links paint themselves without a background. layOut sizes them with the same weight
        // and size as used here, so change both places together.
        const auto link = [&add](const juce::String& label, std::function<void()> onClick) {
            return add(std::make_unique<Clickable>(
                label,
                [label](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool) {
                    // The accent itself reads 1.5:1 on the light cream; the
                    // underline tells the hover.
                    g.setColour(appearance::readableAccent());
                    g.setFont(weighted(1, 14.3f));
                    g.drawText(label, r, juce::Justification::centredLeft, false);
                    if (highlighted) g.fillRect(r.getX(), r.getBottom() - 3.0f, r.getWidth(), 1.0f);
                },
                std::move(onClick)));
        };
        if (showSkip) skip = link(text(Text::migrationSkip), [this] {
                if (calls.skip) calls.skip();
            });
        // Offered on the page alone; on the card the pointer stays null and layOut leaves out the
        // whole line, its leading text included.
        if (state == 2 && !card) folders = link(text(Text::migrationChooseFolders), [this] {
                if (calls.chooseFolders) calls.chooseFolders();
            });
    }

    // Two sources feed the list. In states 5 to 8 with steps present there is one row per step, so
    // a product with several formats appears several times; otherwise there is one row per waiting
    // item. The list is built anew at each call, so it follows the snapshot without any cache to
    // refresh.
    std::vector<MigrationRow> rows() const {
        std::vector<MigrationRow> list;
        const int state = snapshot.state;
        const auto itemOf = [this](const juce::String& product) -> const migration::Snapshot::Item* {
            for (const auto& item : snapshot.items)
                if (item.identity == product) return &item;
            return nullptr;
        };
        if ((state == 5 || state == 6 || state == 7 || state == 8) && !snapshot.steps.empty()) {
            for (const auto& step : snapshot.steps) {
                if (isBetaProduct(snapshot, step.product)) continue;
                MigrationRow row;
                row.product = step.product;
                row.name = step.name;
                // A step whose product matches no item still gets a row, with former and target
                // left empty; paintRow then leaves out the arrow and target version.
                if (const auto* item = itemOf(step.product)) {
                    row.former = formerOf(*item);
                    row.target = item->version;
                }
                row.format = step.format;
                // These numbers are what paintRow switches on, and layOut's progress count relies
                // on 4 meaning waiting. Any state not named here becomes 6, which is shown as
                // kept.
                row.kind = step.state == migration::StepState::waiting   ? 4
                           : step.state == migration::StepState::running ? 3
                           : step.state == migration::StepState::done    ? 2
                           : step.state == migration::StepState::failed  ? 5
                                                                         : 6;
                list.push_back(row);
            }
            return list;
        }
        for (const auto& item : snapshot.items) {
            if (item.beta || item.status != 0) continue;
            MigrationRow row;
            row.product = item.identity;
            row.name = item.product;
            row.former = formerOf(item);
            row.target = item.version;
            // The note is the folder of the first copy that is not marked computer and has a
            // folder. Further such copies are not mentioned.
            for (const auto& copy : item.copies)
                if (!copy.computer && copy.folder.isNotEmpty()) {
                    row.note = copy.folder;
                    break;
                }
            list.push_back(row);
        }
        return list;
    }

    // The result may hold several lines; layOut draws them one by one and the accessibility title
    // joins them. The card is tested first, so its texts win over those for the state, and a
    // retried card wins over the count. A count of 0 uses the singular text.
    juce::String title() const {
        const int n = waitingCount(snapshot);
        if (card && retried) return text(Text::migrationRetriedTitle);
        if (card) return text(n > 1 ? Text::migrationReturnedMany : Text::migrationReturnedOne);
        if (snapshot.state == 5) return text(Text::migrationRunningTitle);
        if (snapshot.state == 7 || snapshot.state == 8) return text(Text::migrationFailedTitle);
        return text(Text::migrationTitle);
    }

    juce::String lead() const {
        if (card)
            return textWith(waitingCount(snapshot) > 1 ? Text::migrationReturnedManyLead : Text::migrationReturnedOneLead,
                            {{"computer", text(Text::migrationThisPc)}});
        if (snapshot.state == 5) return text(Text::migrationRunningLead);
        if (snapshot.state == 7) {
            // One finished step is enough for the "part" text: steps done, failed, waiting give
            // that lead, while failed, waiting give the plain failure lead.
            bool anyDone = false;
            for (const auto& step : snapshot.steps) anyDone = anyDone || step.state == migration::StepState::done;
            return text(anyDone ? Text::migrationFailedPartLead : Text::migrationFailedLead);
        }
        if (snapshot.state == 8) return text(Text::migrationStuckLead);
        return text(Text::migrationLead);
    }

    // The notes after the rows; the beta paragraph comes first in "found".
    // Left under the start button by a start that did not start.
    juce::String startFailure() const {
        // The callback is asked again on each call, and just in state 2, so an old failure text
        // disappears as soon as the state moves on. An empty callback counts as no failure.
        return snapshot.state == 2 && calls.startFailure ? calls.startFailure() : juce::String();
    }

    // In states 7 and 8 a product gets at most one note, taken from its first step that was kept
    // or failed with a reason. If two formats of one product fail, the note explains the first. A
    // failure without a reason adds nothing and does not mark the name, so a later step can still
    // supply the note.
    std::vector<juce::String> notes() const {
        std::vector<juce::String> list;
        const int state = snapshot.state;
        if (state == 7 || state == 8) {
            juce::StringArray noted;
            for (const auto& step : snapshot.steps) {
                if (noted.contains(step.name)) continue;
                if (step.state == migration::StepState::keptByAnswer) {
                    list.push_back(textWith(Text::migrationKept, {{"product", step.name}}));
                    noted.add(step.name);
                } else if (step.state == migration::StepState::failed && step.reason.isNotEmpty()) {
                    int cause = static_cast<int>(folders::causeOf(step.reason));
                    if (cause == 0) cause = 16;  // a reason that names no verdict: the system refused
                    const juce::String why = appearance::translate(installFailureText(cause, step.format.toUpperCase(), false));
                    list.push_back(textWith(Text::migrationFailedWhy, {{"product", step.name}, {"why", why}}));
                    noted.add(step.name);
                }
            }
        } else if (state == 2) {
            list.push_back(text(betasTicked && snapshot.betasFound ? Text::migrationKeepBetas : Text::migrationKeep));
        } else if (state == 3) {
            list.push_back(text(Text::migrationKeep));
        }
        return list;
    }

    juce::String betasParagraph() const {
        juce::StringArray names;
        // Uses the beta items with status 0, the ones the item rows leave out.
        for (const auto& item : snapshot.items)
            if (item.beta && item.status == 0) names.add(textWith(Text::migrationBetaName, {{"product", item.product}}));
        return textWith(Text::migrationBetasNote, {{"betas", joinedNames(names)}});
    }

    // The one place where the column is measured, placed and painted. A null g measures; otherwise
    // the same steps also draw, so every advance of y must happen outside the "g != nullptr"
    // blocks or the painted text and the controls drift apart. It reads x and width, sets the
    // bounds of the controls on both passes and returns the total height, from which resized()
    // places the column.
    float layOut(juce::Graphics* g) {
        const auto& palette = appearance::colours();
        const float zoom = appearance::textZoom();
        float y = 0.0f;
        // Cleared on each pass, so the box is empty unless this very pass places a failure line.
        failureBox = {};
        const juce::Font big = titleFace(card ? 27.9f : 52.0f);
        // The pitch is the font height times a line factor: 52 / 1.15 = 45.217 for the page and
        // 27.9 / 1.15 = 24.26 for the card. At zoom 1 that gives about 47.9 and 31.3 px a line. A
        // change of title size must be carried over here.
        const float pitch = card ? 24.26f * 1.2903f * zoom : 45.217f * 1.06f * zoom;
        for (const auto& line : juce::StringArray::fromLines(title())) {
            if (g != nullptr) {
                g->setColour(palette.text);
                g->setFont(big);
                g->drawText(line, juce::Rectangle<float>(x, y, width, pitch), juce::Justification::centredLeft, false);
            }
            y += pitch;
        }
        y += card ? 14.0f : 20.0f;
        const float leadSize = card ? 16.0f : 17.2f;
        const float leadHeight = paragraph(
            g, plain(lead(), weighted(0, leadSize), palette.body, 1.5f * leadSize / 1.15f * zoom), x, y, std::min(width, 700.0f));
        // The page reserves at least 52 px for the lead. At zoom 1 a line is about 22.4 px, so
        // leads of one and two lines take the same room and the rows below stay put when the state
        // changes the text.
        y += card ? leadHeight : std::max(leadHeight, 52.0f);
        y += card ? 22.0f : 34.0f;
        for (const auto& row : rows()) {
            if (g != nullptr) paintRow(*g, row, {x, y, width, 76.0f});
            // The fixed row height is repeated in paintRow for the status label, so the two must
            // change together.
            y += 76.0f;
        }
        if (g != nullptr) {
            g->setColour(palette.divider);
            g->fillRect(x, y, width, 1.0f);
        }
        y += 2.0f;

        // 12.434783 is 14.3 / 1.15, the height of the note font before zoom, times a line factor
        // of 1.5: about 18.7 px at zoom 1.
        const float notePitch = 12.434783f * 1.5f * zoom;
        const juce::Font noteFont = weighted(0, 14.3f);
        bool first = true;
        if (snapshot.state == 2 && snapshot.betasFound) {
            y += card ? 14.0f : 18.0f;
            juce::AttributedString betasText;
            betasText.setWordWrap(juce::AttributedString::byWord);
            betasText.setLineSpacing(std::max(0.0f, notePitch - noteFont.getHeight()));
            betasText.append(text(Text::migrationBetasLabel) + " ", weighted(2, 14.3f), palette.text2);
            betasText.append(betasParagraph(), noteFont, palette.muted);
            y += paragraph(g, betasText, x, y, std::min(width, 720.0f));
            y += card ? 12.0f : 14.0f;
            // The 36 px are the 34 px by which the painter indents its label past the box, plus 2
            // px to spare.
            if (betas != nullptr) betas->setBounds(juce::roundToInt(x), juce::roundToInt(y), labelWidth(betas->getName()) + 36, 22);
            y += 22.0f + 22.0f;
            first = true;
        }
        for (const auto& note : notes()) {
            // The first note stands further from what precedes it; later ones follow 8 px apart.
            y += first ? (card ? 14.0f : 18.0f) : 8.0f;
            first = false;
            y += paragraph(g, plain(note, noteFont, palette.muted, notePitch), x, y, std::min(width, 720.0f));
        }
        y += card ? 24.0f : 30.0f;

        if (snapshot.state == 3) {
            if (g != nullptr) {
                // The 52 px block matches the button height and the progress line, so what comes
                // below starts at the same distance in these states.
                drawSpinner(*g, {x, y + 17.0f, 18.0f, 18.0f}, spinner);
                g->setColour(palette.text);
                g->setFont(weighted(2, 16.0f));
                g->drawText(text(Text::migrationDawOpen), juce::Rectangle<float>(x + 50.0f, y + 6.0f, width - 50.0f, 20.0f),
                            juce::Justification::centredLeft, true);
                g->setColour(palette.muted);
                g->setFont(weighted(0, 14.3f));
                g->drawText(text(Text::migrationDawClose), juce::Rectangle<float>(x + 50.0f, y + 28.0f, width - 50.0f, 18.0f),
                            juce::Justification::centredLeft, true);
            }
            y += 52.0f;
        } else if (snapshot.state == 5) {
            const auto list = rows();
            // The number shown is the position of the last row that is no longer waiting, and at
            // least 1. Done, running, waiting gives 2 of 3; with all rows waiting it is 1. Beta
            // steps are not in rows() and so count in neither number.
            int n = 1;
            for (int i = 0; i < static_cast<int>(list.size()); ++i)
                if (list[static_cast<std::size_t>(i)].kind != 4) n = std::max(n, i + 1);
            if (g != nullptr) {
                g->setColour(palette.muted);
                g->setFont(weighted(0, 12.6f).withExtraKerningFactor(0.02f));
                g->drawText(textWith(Text::migrationCount, {{"n", juce::String(n)}, {"total", juce::String(static_cast<int>(list.size()))}}),
                            juce::Rectangle<float>(x, y, width, 52.0f), juce::Justification::centredLeft, false);
            }
            y += 52.0f;
        } else {
            // Buttons run left to right and wrap when the next would pass the right edge; the
            // first stays even if it is too wide. With x = 36 and width = 508, a 260 px button
            // puts the second at 318; if that is 240 px wide it would end at 558, past 544, so it
            // drops 66 px, its height plus a 14 px gap.
            float bx = x, by = y;
            for (auto* button : buttons) {
                const int w = static_cast<int>(largeButtonWidth(button->getName()));
                if (bx > x && bx + static_cast<float>(w) > x + width) {
                    bx = x;
                    by += 66.0f;
                }
                button->setBounds(juce::roundToInt(bx), juce::roundToInt(by), w, 52);
                bx += static_cast<float>(w) + 22.0f;
            }
            // One button row is counted even when there are no buttons, so the height does not
            // shrink in such states.
            y = by + 52.0f;
            const juce::String failure = startFailure();
            if (failure.isNotEmpty()) {
                // The card has no room to grow in a small window: there the
                // line sits beside the button when it fits, else under it.
                const auto line = plain(failure, noteFont, palette.errorText, notePitch);
                // bx already includes the 22 px gap after the last button, so this is the free
                // width to its right.
                const float room = x + width - bx;
                // Measured first without drawing, as the height decides the place; 0 stands for
                // "not beside". The line goes beside the button if it is at most as tall as it: a
                // height of 40 is centred 6 px down and adds nothing to the column, while 56 sends
                // it underneath.
                const float beside = card && room >= 160.0f ? paragraph(nullptr, line, bx, 0.0f, room) : 0.0f;
                if (beside > 0.0f && beside <= 52.0f) {
                    const float top = by + (52.0f - beside) / 2.0f;
                    paragraph(g, line, bx, top, room);
                    failureBox = {bx, top, room, beside};
                } else {
                    y += 12.0f;
                    const float h = paragraph(g, line, x, y, std::min(width, 720.0f));
                    failureBox = {x, y, std::min(width, 720.0f), h};
                    y += h;
                }
            }
        }
        // The link's height follows the text zoom, while its width comes from the measured label
        // plus 2 px against rounding.
        if (skip != nullptr) {
            y += 26.0f;
            skip->setBounds(juce::roundToInt(x), juce::roundToInt(y),
                            juce::roundToInt(weighted(1, 14.3f).getStringWidthFloat(skip->getName())) + 2,
                            juce::roundToInt(14.3f / 1.15f * zoom * 1.4f));
            y += static_cast<float>(skip->getHeight()) + 4.0f;
            y += paragraph(g, plain(text(Text::migrationSkipNote), noteFont, palette.muted, notePitch), x, y, std::min(width, 720.0f));
        }
        if (folders != nullptr) {
            y += 26.0f;
            const juce::String before = text(Text::migrationElsewhere) + " ";
            // The leading text is measured, trailing space included, so that the link can begin
            // where it ends and the two read as one sentence.
            const float beforeWidth = noteFont.getStringWidthFloat(before);
            const int lineHeight = juce::roundToInt(14.3f / 1.15f * zoom * 1.4f);
            if (g != nullptr) {
                g->setColour(palette.muted);
                g->setFont(noteFont);
                g->drawText(before, juce::Rectangle<float>(x, y, beforeWidth + 2.0f, static_cast<float>(lineHeight)),
                            juce::Justification::centredLeft, false);
            }
            folders->setBounds(juce::roundToInt(x + beforeWidth), juce::roundToInt(y),
                               juce::roundToInt(weighted(1, 14.3f).getStringWidthFloat(folders->getName())) + 2, lineHeight);
            y += static_cast<float>(lineHeight);
        }
        return y;
    }

    // Paints one row into a 76 px strip: cover on the left, name above the versions, status on the
    // right. The rectangle comes from layOut, and nothing here changes the layout.
    void paintRow(juce::Graphics& g, const MigrationRow& row, juce::Rectangle<float> r) const {
        const auto& palette = appearance::colours();
        g.setColour(palette.divider);
        g.fillRect(r.getX(), r.getY(), r.getWidth(), 1.0f);
        productCover(g, session, pictures, row.name, {r.getX(), r.getY() + 15.0f, 84.0f, 46.0f});
        const float textX = r.getX() + 102.0f;
        g.setColour(palette.text);
        g.setFont(weighted(3, 16.6f).withExtraKerningFactor(-0.01f));
        // The name gets 300 px less than the row, which leaves room for the cover and the status;
        // longer names end in an ellipsis.
        g.drawText(row.name, juce::Rectangle<float>(textX, r.getY() + 16.5f, r.getWidth() - 300.0f, 22.0f),
                   juce::Justification::centredLeft, true);
        juce::AttributedString versions;
        const juce::Font small = weighted(0, 12.6f);
        versions.append(row.former, small, palette.muted);
        if (row.target.isNotEmpty()) {
            versions.append(juce::String::fromUTF8(" \xe2\x86\x92 "), small, palette.muted);
            versions.append(row.target, small, appearance::readableAccent());
        }
        if (row.note.isNotEmpty()) versions.append(juce::String::fromUTF8("  \xc2\xb7  ") + row.note, small, palette.muted);
        versions.draw(g, {textX, r.getY() + 41.5f, r.getWidth() - 102.0f, 18.0f});
        // Kind 0 has no status, so the row ends with its versions.
        if (row.kind == 0) return;
        juce::String label;
        juce::Colour colour = palette.text2;
        int weight = 2;
        switch (row.kind) {
        case 2: label = text(Text::migrationStepDone); break;
        case 3:
            // A running step without a format gets the general "working" text, as the other one
            // would have a gap where the format belongs.
            label = row.format.isNotEmpty() ? textWith(Text::migrationStepRunning, {{"format", row.format.toUpperCase()}})
                                            : text(Text::migrationStepWorking);
            break;
        case 4:
            label = text(Text::migrationStepWaiting);
            colour = palette.muted;
            weight = 1;
            break;
        case 5:
            label = text(Text::migrationStepFailed);
            colour = palette.errorText;
            break;
        default: label = text(Text::migrationStepKept); break;
        }
        const juce::Font font = weighted(weight, 14.9f);
        // Within this method the name hides the labelWidth function that layOut uses. The label is
        // measured in its own font so that the icon can sit to its left: 18 px wide with a 10 px
        // gap. Just kinds 2 and 3 have an icon.
        const float labelWidth = font.getStringWidthFloat(label) + 2.0f;
        g.setColour(colour);
        g.setFont(font);
        g.drawText(label, juce::Rectangle<float>(r.getRight() - labelWidth, r.getY(), labelWidth, 76.0f),
                   juce::Justification::centredRight, false);
        const juce::Rectangle<float> icon(r.getRight() - labelWidth - 28.0f, r.getCentreY() - 9.0f, 18.0f, 18.0f);
        if (row.kind == 2) strokeIcon(g, tickPath, icon, appearance::readableAccent(), 1.92f);
        if (row.kind == 3) drawSpinner(g, icon, spinner);
    }

    // Painting runs the full layout and sets the same bounds on the controls again. JUCE ignores
    // bounds that have not changed, so this starts no new round of layout.
    void paint(juce::Graphics& g) override { layOut(&g); }
    void resized() override { layOut(nullptr); }

    // The handler keeps no text but asks the column at each request, so a screen reader gets the
    // current state without a new handler. Title lines are trimmed and joined by spaces, because
    // the breaks serve the large type alone.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override {
        struct Handler : juce::AccessibilityHandler {
            explicit Handler(Column& c) : juce::AccessibilityHandler(c, juce::AccessibilityRole::group), column(c) {}
            juce::String getTitle() const override {
                juce::StringArray lines;
                for (const auto& line : juce::StringArray::fromLines(column.title()))
                    if (line.trim().isNotEmpty()) lines.add(line.trim());
                return lines.joinIntoString(" ");
            }
            juce::String getDescription() const override { return column.lead(); }
            Column& column;
        };
        return std::make_unique<Handler>(*this);
    }

    const Session& session;
    MigrationColumn::Calls& calls;
    CoverPictures pictures;
    migration::Snapshot snapshot;
    bool card = false, retried = false, showSkip = false, betasTicked = false;
    // x and width are set by MigrationScreen::resized before it measures; the values here serve
    // until then. spinner is an angle in radians, advanced by the screen's timer.
    float x = 0.0f, width = 760.0f, spinner = 0.0f;
    int buildCount = 0;
    // Owns all controls; buttons and the three pointers below just refer into it and are valid
    // until the next build.
    std::vector<std::unique_ptr<Clickable>> clickables;
    std::vector<Clickable*> buttons;
    juce::Rectangle<float> failureBox;  // the start's failure line, when shown
    Clickable* betas = nullptr;
    Clickable* skip = nullptr;
    Clickable* folders = nullptr;
};

MigrationScreen::MigrationScreen(const Session& session, MigrationColumn::Calls c, std::function<void()> onFinaleDone,
                                 std::function<void()> onClose, CoverPictures pictures)
    : calls(std::move(c)) {
    // The column gets a reference to the member calls, not to the parameter, which has been moved
    // from by now.
    column = std::make_unique<Column>(session, calls, std::move(pictures));
    viewport.setScrollBarsShown(true, false);
    viewport.setScrollBarThickness(10);
    // The false tells the viewport not to delete the holder, which is a member of this screen.
    viewport.setViewedComponent(&holder, false);
    addAndMakeVisible(viewport);
    holder.addAndMakeVisible(*column);
    finalePanel = std::make_unique<MigrationFinale>(std::move(onFinaleDone));
    // Added without being made visible; show() decides when it appears. The same holds for the
    // close button, which exists just when an onClose was given, so its users test for null.
    addChildComponent(*finalePanel);
    if (onClose) {
        close = std::make_unique<Clickable>(
            text(Text::commonClose),
            [](juce::Graphics& g, juce::Rectangle<float> r, bool highlighted, bool) {
                const auto& palette = appearance::colours();
                if (highlighted) {
                    g.setColour(palette.chipHover);
                    g.fillRoundedRectangle(r, static_cast<float>(appearance::metric("corner.control")));
                }
                strokeIcon(g, crossPath, r.withSizeKeepingCentre(16.0f, 16.0f), highlighted ? palette.text : palette.muted, 1.7f);
            },
            std::move(onClose));
        addChildComponent(*close);
    }
}

MigrationScreen::~MigrationScreen() {
    // The timer stops first because its callback uses the column. The column is then taken from
    // both possible parents, as the last mode decides which one has it; removing it from the other
    // does nothing.
    stopTimer();
    holder.removeChildComponent(column.get());
    removeChildComponent(column.get());
}

// Call this for each new snapshot; repeated calls with the same values are fine. mode is 0 for the
// page, 1 for the card and 2 for the finale. retried and showSkip are ignored where they do not
// apply: the first counts on the card, the second on the page.
void MigrationScreen::show(const migration::Snapshot& snapshot, int mode, bool retried, bool showSkip) {
    // Worked out before shownMode and finaleShown are overwritten below. A second snapshot during
    // the finale updates its products without starting it again; a finale shown after another
    // mode, or while this screen was hidden, begins anew.
    const bool anew = mode == 2 && !(shownMode == 2 && finaleShown && isVisible());
    shownMode = mode;
    last = snapshot;
    if (close != nullptr) close->setVisible(mode != 2 && snapshot.state == 2);
    viewport.setVisible(mode == 0);
    finalePanel->setVisible(mode == 2);
    finaleShown = mode == 2;
    if (mode == 1) {
        // The card stands directly on the screen and the page scrolls inside the holder. Adding a
        // component to a new parent takes it from the old one, so it is moved just when the parent
        // differs.
        if (column->getParentComponent() != this) addAndMakeVisible(*column);
    } else if (column->getParentComponent() != &holder) {
        holder.addAndMakeVisible(*column);
    }
    column->setVisible(mode != 2);
    // Adding the column may have put it above the cross, which would then be covered and get no
    // clicks.
    if (close != nullptr) close->toFront(false);
    // The finale leaves the column's snapshot as it was. The next page or card is therefore
    // compared with the last one the column showed, not with the finale's.
    if (mode == 2) {
        finalePanel->setProducts(snapshot);
        if (anew) finalePanel->begin(reducedMotion());
        stopTimer();
        resized();
        repaint();
        return;
    }
    // A reference, not a copy: the comparison below must be done before column->snapshot is
    // assigned, or it would find no difference.
    const auto& had = column->snapshot;
    const bool card = mode == 1;
    const bool skip = showSkip && !card;
    // Lists what the controls depend on. Progress in the steps is not among them, so existing
    // controls are kept and just the rows are painted anew. An empty control list also triggers a
    // build, which covers the first call and states that have no controls.
    const bool rebuild = had.state != snapshot.state || had.failureStage != snapshot.failureStage || column->card != card ||
                         had.failuresInARow != snapshot.failuresInARow || had.betasFound != snapshot.betasFound ||
                         column->showSkip != skip || column->clickables.empty();
    column->snapshot = snapshot;
    column->card = card;
    column->retried = card && retried;
    column->showSkip = skip;
    if (rebuild) column->build();
    column->layOut(nullptr);
    column->repaint();
    // State 3 shows a spinner below the notes and state 5 shows one in each running row; the other
    // states stand still and need no timer.
    if (snapshot.state == 3 || snapshot.state == 5)
        startTimerHz(30);
    else
        stopTimer();
    // Called by hand because the content's height may have changed while the screen's size has
    // not.
    resized();
    repaint();
}

// Labels are captured when the controls are built, so a new language needs a full build rather
// than a repaint. The cross paints no text, so a new name and tooltip are enough for it. The
// finale gets the last snapshot again to renew its texts.
void MigrationScreen::restyle() {
    if (close != nullptr) {
        close->setName(text(Text::commonClose));
        close->setTooltip(text(Text::commonClose));
    }
    column->build();
    column->layOut(nullptr);
    finalePanel->makeButton();
    finalePanel->setProducts(last);
    resized();
    repaint();
}

bool MigrationScreen::crossShown() const { return close != nullptr && close->isVisible(); }

// These read the column, so during the finale they still describe the page or card shown before
// it.
juce::String MigrationScreen::title() const { return column->title(); }
juce::String MigrationScreen::lead() const { return column->lead(); }
std::vector<MigrationRow> MigrationScreen::rows() const { return column->rows(); }
std::vector<juce::String> MigrationScreen::notes() const { return column->notes(); }
juce::String MigrationScreen::startFailure() const { return column->startFailure(); }
juce::Rectangle<int> MigrationScreen::startFailureBounds() const {
    // The box is in the column's coordinates and is converted to this screen's, which takes in
    // scrolling and the margin. It is empty when the last layout placed no failure line.
    if (column->failureBox.isEmpty()) return {};
    return getLocalArea(column.get(), column->failureBox.getSmallestIntegerContainer());
}
// The pointers here and in the three getters below are valid until the next build, which show() or
// restyle() may start.
std::vector<Clickable*> MigrationScreen::actionButtons() const { return column->buttons; }
Clickable* MigrationScreen::betaBox() const { return column->betas; }
Clickable* MigrationScreen::skipLink() const { return column->skip; }
Clickable* MigrationScreen::foldersLink() const { return column->folders; }
int MigrationScreen::builds() const { return column->buildCount; }

void MigrationScreen::timerCallback() {
    // A thirtieth of a full turn, so at 30 ticks a second the spinner goes round once a second.
    // Change it together with the timer's rate.
    column->spinner += 0.20943952f;
    column->repaint();
}

// The order is the same for card and page: set x and width, measure, then place. Text wraps by
// width, so a height measured before the width is set would be wrong.
void MigrationScreen::resized() {
    finalePanel->setBounds(getLocalBounds());
    if (shownMode == 2) return;
    if (shownMode == 1) {
        column->x = 36.0f;
        // The card is 580 px wide with 36 px on each side, which leaves 508.
        column->width = 508.0f;
        const float measured = column->layOut(nullptr);
        const int height = juce::roundToInt(measured + 34.0f + 36.0f);
        // Centres the card but keeps its top between 16 and 190. With a card of 500, a screen of
        // 800 gives 150, one of 1000 gives 190 instead of 250, and one of 400 gives 16 instead of
        // a negative top.
        const int top = juce::jlimit(16, 190, (getHeight() - height) / 2);
        cardBounds = {(getWidth() - 580) / 2, top, 580, height};
        column->setBounds(cardBounds.getX(), cardBounds.getY() + 34, 580, juce::roundToInt(measured) + 2);
        if (close != nullptr) close->setBounds(cardBounds.getRight() - 44, cardBounds.getY() + 12, 32, 32);
        return;
    }
    viewport.setBounds(getLocalBounds());
    const int w = getWidth() - (viewport.isVerticalScrollBarShown() ? viewport.getScrollBarThickness() : 0);
    // Keeps 32 px free on each side up to a text width of 760: w = 700 gives 636 at x = 32, w =
    // 1000 gives 760 at x = 120.
    column->width = static_cast<float>(std::min(w - 64, 760));
    column->x = static_cast<float>(juce::roundToInt((static_cast<float>(w) - column->width) / 2.0f));
    const float measured = column->layOut(nullptr);
    const int most = last.state == 2 && last.betasFound ? 50 : 70;
    // Half the free height, within limits. For a screen of 720 and content of 600 the margin is
    // 60, or 50 in state 2 with betas; a screen of 500 gives the minimum of 24.
    const int margin = juce::jlimit(24, most, (getHeight() - juce::roundToInt(measured)) / 2);
    // At least as tall as the screen, so that short content does not scroll; taller content gets
    // 40 px below it. A screen of 500 with 600 of content gives 24 + 600 + 40 = 664 and scrolls.
    holder.setSize(w, std::max(getHeight(), margin + juce::roundToInt(measured) + 40));
    column->setBounds(0, margin, w, juce::roundToInt(measured) + 2);
    if (close != nullptr) close->setBounds(getWidth() - 48, 14, 32, 32);
}

void MigrationScreen::paint(juce::Graphics& g) {
    const auto& palette = appearance::colours();
    if (shownMode != 1) {
        g.fillAll(palette.app);
        return;
    }
    // Partly transparent, so what lies behind the screen shows through around the card.
    g.fillAll(palette.app.withMultipliedAlpha(0.82f));
    const auto box = cardBounds.toFloat();
    g.setColour(palette.field);
    g.fillRoundedRectangle(box, 8.0f);
    g.setColour(palette.ring);
    // Drawn half a pixel inwards, so the 1 px line falls inside the card's edge and stays sharp.
    g.drawRoundedRectangle(box.reduced(0.5f), 8.0f, 1.0f);
}

}  // namespace torva::nexory::ui
