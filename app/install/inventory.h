#pragma once
// The maker's plug-in copies installed on this computer, found by a
// leftovers pass on a thread of its own, and the settings that pass uses.
#include <functional>

#include "app/store/folders/folder_settings.h"
#include "app/store/formats/format_settings.h"
#include "app/store/catalogue/install_state.h"

namespace torva::nexory {

class Inventory {
public:
    virtual ~Inventory() = default;

    virtual void setFormats(const formats::Settings& settings) = 0;
    virtual void setFolders(const folders::Settings& settings) = 0;
    // Starts a pass unless one runs; returns at once.
    virtual void processLeftovers() = 0;
    // A pass is under way: one asked for now would not start.
    virtual bool passRunning() { return false; }
    // The copies found so far, copied under the inventory's lock.
    virtual ui::Installed snapshot() = 0;
    // Called, from any thread, when what snapshot() returns may have changed
    // (a pass ended, the formats changed).
    virtual void setWake(std::function<void()>) {}
};

}  // namespace torva::nexory
