#pragma once
// The restore page (page 9): pick the product, say what is wrong, confirm,
// follow the outcome. Each step is its own page built from the argument
// "step:product:reason" (the reason is a position in restoreReasons); the
// page restores nothing itself but asks the shell's restore service.
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/actions/actions.h"
#include "app/look/screen.h"
#include "app/migration/engine.h"
#include "app/migration/product_cover.h"
#include "app/store/catalogue/session.h"
#include "app/text_ids.h"

namespace torva::nexory::ui {

struct RestoreReasonRow {
    migration::RestoreReason reason;
    Text label;
};
extern const std::array<RestoreReasonRow, 5> restoreReasons;

class RestorePage : public Screen {
public:
    // The cards' and the product row's covers come from `pictures`.
    RestorePage(Actions& actions, const Session& session, const juce::String& argument, CoverPictures pictures = {});

    int arrange(int width) override;
    void paint(juce::Graphics& g) override;

    // {current version, former version} of a former product.
    std::pair<juce::String, juce::String> versions(const juce::String& product, const juce::String& name) const;

    const juce::String& step() const { return stepWord; }
    int reasonPosition() const { return reason; }
    Clickable* primaryButton() const { return primary; }
    Clickable* secondaryButton() const { return secondary; }
    Clickable* back() const { return backLink; }
    const std::vector<Clickable*>& productCards() const { return cards; }
    const std::vector<Clickable*>& reasonOptions() const { return options; }
    juce::String title() const;
    // The body lines of the step "done", each with whether it is an error.
    std::vector<std::pair<juce::String, bool>> doneLines() const;
    // The failure of the last "Restore now", under its button until the next
    // press, and where it is drawn (empty when none).
    juce::String failureShown() const;
    juce::Rectangle<float> failureArea() const { return failureBox; }

private:
    float layOut(juce::Graphics* g);
    const migration::Snapshot::Restored* restoredEntry() const;
    const migration::Snapshot* finishedRestore() const;
    void restoreNow();
    void go(const juce::String& argument);
    void showHelp();

    juce::String stepWord, product, name, currentVersion, formerVersion;
    int reason = -1;
    float x = 0.0f, width = 760.0f;
    Clickable* backLink = nullptr;
    Clickable* primary = nullptr;
    Clickable* secondary = nullptr;
    std::vector<Clickable*> cards, options;
    juce::Rectangle<float> failureBox;
    CoverPictures pictures;
};

}  // namespace torva::nexory::ui
