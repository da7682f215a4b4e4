#pragma once
// The migration screen the shell shows over its pages: a scrolling column
// (page mode), a 580 px card over the dimmed page (card mode) or the finale.
// It never talks to the engine: its buttons call the shell's callbacks.
#include <functional>
#include <memory>
#include <vector>

#include "app/look/clickable.h"
#include "app/migration/migration_finale.h"
#include "app/migration/migration_view.h"
#include "app/migration/product_cover.h"
#include "app/store/catalogue/session.h"

namespace torva::nexory::ui {

namespace mig {
// The action button of the migration screens; sets "primaryAction".
std::unique_ptr<Clickable> button(const juce::String& label, bool primary, std::function<void()> onClick, float size);
}  // namespace mig

// One row of the column: kinds 0 no status, 2 done, 3 running, 4 waiting, 5 failed, 6 kept.
struct MigrationRow {
    juce::String product, name, former, target, note, format;
    int kind = 0;
};

class MigrationScreen : public MigrationView, private juce::Timer {
public:
    // The rows' covers come from `pictures`; without it they show the placeholder.
    MigrationScreen(const Session& session, MigrationColumn::Calls calls, std::function<void()> onFinaleDone,
                    std::function<void()> onClose, CoverPictures pictures = {});
    ~MigrationScreen() override;

    void show(const migration::Snapshot& snapshot, int mode, bool retried, bool showSkip) override;
    void restyle() override;
    int mode() const override { return shownMode; }
    bool crossShown() const override;
    bool questionShown() const override { return false; }

    // What the column shows now: a seam only tests use (screen readers hear
    // the column's own accessibility handler).
    juce::String title() const;
    juce::String lead() const;
    std::vector<MigrationRow> rows() const;
    std::vector<juce::String> notes() const;
    // The failure line under the start button, and where it is drawn (in
    // this screen's coordinates; empty when none).
    juce::String startFailure() const;
    juce::Rectangle<int> startFailureBounds() const;
    std::vector<Clickable*> actionButtons() const;
    Clickable* betaBox() const;
    Clickable* skipLink() const;
    Clickable* foldersLink() const;
    int builds() const;
    juce::Rectangle<int> card() const { return cardBounds; }
    MigrationFinale& finale() { return *finalePanel; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool hitTest(int, int) override { return true; }

private:
    class Column;
    void timerCallback() override;

    MigrationColumn::Calls calls;
    std::unique_ptr<Column> column;
    juce::Viewport viewport;
    juce::Component holder;
    std::unique_ptr<MigrationFinale> finalePanel;
    std::unique_ptr<Clickable> close;
    int shownMode = 0;
    bool finaleShown = false;
    migration::Snapshot last;
    juce::Rectangle<int> cardBounds;
};

}  // namespace torva::nexory::ui
