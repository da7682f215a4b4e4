#pragma once
// The migration screen over the shell's pages, as the shell shows, hides and
// restyles it. The screens themselves are made by the migration screens.
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/store/catalogue/migration_snapshot.h"

namespace torva::nexory::ui {

struct MigrationColumn {
    // What the screen's buttons ask of the shell.
    struct Calls {
        std::function<void(bool betas)> start;
        std::function<void()> chooseFolders;
        std::function<void()> loginItems;
        std::function<void()> scanAgain;
        std::function<void()> acknowledge;
        std::function<void()> help;
        std::function<void()> installer;
        std::function<void()> skip;
        // Why the last start did not start, said under the start button
        // until the next one; empty when none.
        std::function<juce::String()> startFailure;
    };
};

class MigrationView : public juce::Component {
public:
    // Mode 0 full screen, 1 a card over the whole window, 2 the finale.
    virtual void show(const migration::Snapshot& snapshot, int mode, bool handled, bool retryOffered) = 0;
    virtual void restyle() = 0;
    virtual int mode() const = 0;
    // The screen's close cross is there and shows.
    virtual bool crossShown() const = 0;
    // Its question panel shows: Escape closes the screen as the cross does.
    virtual bool questionShown() const = 0;
};

}  // namespace torva::nexory::ui
