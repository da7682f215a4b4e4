#pragma once
// The rules the shell's tick applies to what it reads: how the end of a
// queued operation moves the queue, the summary that tells whether the
// installer's progress changed, and the installed copies that appeared.
#include <set>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/actions/install_progress.h"
#include "app/store/catalogue/install_state.h"

namespace torva::nexory::ui {

// How the installer words an install it cancelled, and one that asks for
// the DAW to be closed. The queue stops on both.
inline constexpr const char* cancelledWording = "Installation annulée";
inline constexpr const char* closeDawWording = "Fermez votre DAW";

enum class QueueOutcome {
    succeeded = 0,
    failed = 1,
    closeDaw = 2,
    cancelled = 3,
    question = 4,  // copies to ask about
    heldByDaw = 5,
};

// The outcome of an ended operation, by its flags and its French text.
QueueOutcome queueOutcome(const InstallProgress& progress);

// Operation, subject, text, percent and whether it runs, as one text.
juce::String progressKey(const InstallProgress& progress);

// Up to 8 paths of the product's copies that are not excluded.
std::vector<std::string> copiesOf(const Installed& installed, const juce::String& key);

// The products with a copy in `snapshot` that `before` did not list (by
// product, format and build); nothing unless both are complete.
std::set<juce::String> newCopies(const Installed& before, const Installed& snapshot);

// What a finished install placed, as the copies the inventory will find:
// one per placed format, in that format's chosen folder. None for anything
// but a successful install that says what it placed.
std::vector<InstalledCopy> placedCopies(const InstallProgress& progress, const Installed& installed);

// The inventory with what recent installs placed and it does not list yet:
// each placed copy stands in for the placed copies of its product and format.
Installed withPlaced(Installed inventory, const std::vector<InstalledCopy>& placed);

}  // namespace torva::nexory::ui
