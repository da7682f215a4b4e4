#pragma once
// The end panel of a successful migration: the brand mark assembling from
// four pieces, two large lines, the products that moved, a button into the
// application and two quiet lines, on a fixed ten-element choreography that
// has settled 3.5 s after its start.
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/look/clickable.h"
#include "app/store/catalogue/migration_snapshot.h"

namespace torva::nexory::ui {

inline constexpr double finaleDesignHeight = 802.0;
inline constexpr double finaleSettledAt = 3.5;

// The ordinate of a design ordinate in a finale of that height.
float finaleY(float height, float designY);
// "A", "A and B", "A, B and C" in the interface language.
juce::String joinedNames(const juce::StringArray& names);
// The snapshot's keptUntil, else the earliest restorable date; 0 when none (ms).
juce::int64 keptUntilOf(const migration::Snapshot& snapshot);

class MigrationFinale : public juce::Component, private juce::Timer {
public:
    explicit MigrationFinale(std::function<void()> onDone);
    ~MigrationFinale() override;

    void makeButton();
    void setProducts(const migration::Snapshot& snapshot);
    // From t = 0, with the system's reduced-motion answer.
    void begin(bool reducedMotion);
    // A fixed elapsed time for tests and renders (a seam only tests use);
    // negative: the clock.
    void setElapsed(double seconds);
    double elapsed() const;
    void place();

    const juce::String& lineA() const { return a; }
    const juce::String& lineB() const { return b; }
    const juce::String& lineC() const { return c; }
    Clickable* button() const { return start.get(); }

    void paint(juce::Graphics& g) override;
    void resized() override { place(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void timerCallback() override;

    std::function<void()> onDone;
    std::unique_ptr<Clickable> start;
    juce::String a, b, c;
    double started = 0.0;
    double fixed = -1.0;
    bool reduced = false;
};

}  // namespace torva::nexory::ui
