#include "app/migration/migration_finale.h"

#include "app/look/dates.h"
#include "app/look/help_widgets.h"
#include "app/look/look_and_feel.h"
#include "app/look/springs.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/look/widths.h"

namespace torva::nexory::ui {
namespace {

// The brand mark (678 × 543) in four pieces: the two bars, then the two
// halves of the crossing bar.
juce::Path markPiece(int piece) {
    juce::Path path;
    switch (piece) {
    case 0: path.addRoundedRectangle(0.0f, 0.0f, 190.0f, 543.0f, 40.0f); break;
    case 1: path.addRoundedRectangle(488.0f, 0.0f, 190.0f, 543.0f, 40.0f); break;
    case 2: path.addRoundedRectangle(0.0f, 196.0f, 339.0f, 150.0f, 40.0f, 40.0f, true, false, true, false); break;
    default:
        path.addRoundedRectangle(339.0f, 196.0f, 339.0f, 150.0f, 40.0f, 40.0f, false, true, false, true);
        path.setUsingNonZeroWinding(false);
        break;
    }
    return path;
}

juce::Font expanded(float size, float tracking) {
    juce::Font font(static_cast<float>(size / 1.15 * appearance::textZoom()));
    if (auto* look = console::LookAndFeel::current())
        if (auto face = look->typeface(5)) font = juce::Font(face).withHeight(font.getHeight());
    return font.withExtraKerningFactor(tracking);
}

juce::Font regular(float size) {
    juce::Font font(static_cast<float>(size / 1.15 * appearance::textZoom()));
    if (auto* look = console::LookAndFeel::current()) font = look->font(0, size / 1.15f);
    return font;
}

void centredLine(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour, float width,
                 float centreY, float lineHeight) {
    if (text.isEmpty()) return;
    g.setColour(colour);
    g.setFont(font);
    g.drawText(text, juce::Rectangle<float>(0.0f, centreY - lineHeight / 2.0f, width, lineHeight),
               juce::Justification::centred, false);
}

juce::StringArray namesIn(const migration::Snapshot& snapshot, migration::StepState state) {
    juce::StringArray betas, names;
    for (const auto& item : snapshot.items)
        if (item.beta) betas.add(item.identity);
    for (const auto& step : snapshot.steps)
        if (step.state == state && !betas.contains(step.product)) names.addIfNotAlreadyThere(step.name);
    return names;
}

}  // namespace

float finaleY(float height, float designY) {
    if (height >= finaleDesignHeight) return (height - static_cast<float>(finaleDesignHeight)) / 2.0f + designY;
    return std::max(height / static_cast<float>(finaleDesignHeight), 0.72f) * designY;
}

juce::String joinedNames(const juce::StringArray& names) {
    if (names.size() <= 1) return names.joinIntoString("");
    juce::StringArray head(names);
    head.remove(head.size() - 1);
    return head.joinIntoString(", ") + " " + text(Text::migrationAnd) + " " + names[names.size() - 1];
}

juce::int64 keptUntilOf(const migration::Snapshot& snapshot) {
    if (snapshot.keptUntil.toMilliseconds() != 0) return snapshot.keptUntil.toMilliseconds();
    juce::int64 earliest = 0;
    for (const auto& entry : snapshot.restorables)
        if (entry.canRestore && entry.until != 0 && (earliest == 0 || entry.until < earliest)) earliest = entry.until;
    return earliest;
}

MigrationFinale::MigrationFinale(std::function<void()> done) : onDone(std::move(done)) {
    setFocusContainerType(juce::Component::FocusContainerType::focusContainer);
    makeButton();
}

MigrationFinale::~MigrationFinale() { stopTimer(); }

void MigrationFinale::makeButton() {
    if (start != nullptr) removeChildComponent(start.get());
    start = help::button(text(Text::migrationDoneStart), true, [this] {
        if (onDone) onDone();
    }, false, 16.6f, false);
    addAndMakeVisible(*start);
    place();
}

void MigrationFinale::setProducts(const migration::Snapshot& snapshot) {
    const auto moved = namesIn(snapshot, migration::StepState::done);
    a = moved.isEmpty()      ? juce::String()
        : moved.size() == 1 ? textWith(Text::migrationDoneOne, {{"product", moved[0]}})
                            : textWith(Text::migrationDoneMany, {{"products", joinedNames(moved)}});
    const auto kept = namesIn(snapshot, migration::StepState::keptByAnswer);
    b = kept.isEmpty() ? juce::String() : textWith(Text::migrationKept, {{"product", joinedNames(kept)}});
    const juce::int64 until = keptUntilOf(snapshot);
    c = until == 0 ? juce::String() : textWith(Text::migrationDoneDeleted, {{"date", dateText(juce::Time(until))}});
    repaint();
}

void MigrationFinale::begin(bool reducedMotion) {
    reduced = reducedMotion;
    started = juce::Time::getMillisecondCounterHiRes();
    fixed = -1.0;
    startTimerHz(60);
    place();
    repaint();
    if (elapsed() >= finaleSettledAt) stopTimer();
}

void MigrationFinale::setElapsed(double seconds) {
    fixed = seconds;
    place();
    repaint();
}

double MigrationFinale::elapsed() const {
    return fixed >= 0.0 ? fixed : (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
}

void MigrationFinale::place() {
    if (start == nullptr) return;
    const auto motion = springCurve(7, elapsed(), reduced);
    const int width = static_cast<int>(largeButtonWidth(text(Text::migrationDoneStart)));
    start->setBounds((getWidth() - width) / 2, juce::roundToInt(finaleY(static_cast<float>(getHeight()), 528.0f)), width, 52);
    start->setAlpha(motion.progress);
    start->setTransform(motion.done ? juce::AffineTransform() : juce::AffineTransform::translation(0.0f, motion.dy));
    start->setInterceptsMouseClicks(motion.progress > 0.5f, false);
}

void MigrationFinale::timerCallback() {
    place();
    repaint();
    if (elapsed() >= finaleSettledAt) stopTimer();
}

void MigrationFinale::paint(juce::Graphics& g) {
    const double t = elapsed();
    const auto& palette = appearance::colours();
    const float width = static_cast<float>(getWidth());
    const float height = static_cast<float>(getHeight());
    for (int piece = 0; piece < 4; ++piece) {
        const auto motion = springCurve(piece, t, reduced);
        if (motion.progress <= 0.0f) continue;
        g.setColour(palette.accent.withMultipliedAlpha(motion.progress));
        g.fillPath(markPiece(piece), juce::AffineTransform::translation(motion.dx, motion.dy)
                                         .scaled(0.25073746f, 0.25046042f)
                                         .translated(width / 2.0f - 85.0f, finaleY(height, 108.0f)));
    }
    const float zoom = appearance::textZoom();
    const float bigLine = 50.434784f * 1.08f * zoom;
    const juce::Font big = expanded(58.0f, -0.035f);
    for (int element = 4; element <= 5; ++element) {
        const auto motion = springCurve(element, t, reduced);
        if (motion.progress <= 0.0f) continue;
        const float y = finaleY(height, 302.0f) + (element == 5 ? bigLine : 0.0f) + motion.dy;
        centredLine(g, text(element == 4 ? Text::migrationDoneLine1 : Text::migrationDoneLine2), big,
                    palette.text.withMultipliedAlpha(motion.progress), width, y, bigLine);
    }
    const float line = 13.391304f * 1.5f * zoom;
    const juce::Font body = regular(15.4f);
    if (const auto motion = springCurve(6, t, reduced); motion.progress > 0.0f) {
        const float centre = finaleY(height, 468.0f) + motion.dy;
        const bool both = a.isNotEmpty() && b.isNotEmpty();
        const juce::Colour ink = palette.text2.withMultipliedAlpha(motion.progress);
        centredLine(g, a, body, ink, width, both ? centre - line / 2.0f : centre, line);
        centredLine(g, b, body, ink, width, both ? centre + line / 2.0f : centre, line);
    }
    if (const auto motion = springCurve(8, t, reduced); motion.progress > 0.0f)
        centredLine(g, text(Text::migrationDoneDaw), body, palette.muted.withMultipliedAlpha(motion.progress), width,
                    finaleY(height, 682.0f) + motion.dy, line);
    if (const auto motion = springCurve(9, t, reduced); motion.progress > 0.0f)
        centredLine(g, c, regular(13.8f), palette.hint.withMultipliedAlpha(motion.progress), width,
                    finaleY(height, 712.0f) + motion.dy, 12.0f * 1.5f * zoom);
}

std::unique_ptr<juce::AccessibilityHandler> MigrationFinale::createAccessibilityHandler() {
    struct Handler : juce::AccessibilityHandler {
        explicit Handler(MigrationFinale& f)
            : juce::AccessibilityHandler(f, juce::AccessibilityRole::group, {}, {std::make_unique<Value>(f)}), finale(f) {}
        juce::String getTitle() const override {
            return text(Text::migrationDoneLine1) + " " + text(Text::migrationDoneLine2);
        }
        struct Value : juce::AccessibilityTextValueInterface {
            explicit Value(MigrationFinale& f) : finale(f) {}
            bool isReadOnly() const override { return true; }
            juce::String getCurrentValueAsString() const override {
                juce::StringArray lines;
                for (const auto* line : {&finale.a, &finale.b, &finale.c})
                    if (line->trim().isNotEmpty()) lines.add(line->trim());
                return lines.joinIntoString(" · ");
            }
            void setValueAsString(const juce::String&) override {}
            MigrationFinale& finale;
        };
        MigrationFinale& finale;
    };
    return std::make_unique<Handler>(*this);
}

}  // namespace torva::nexory::ui
