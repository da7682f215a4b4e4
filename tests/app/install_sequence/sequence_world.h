#pragma once
// The install world of one sequence: an installed system on a fresh
// stand-in machine (the real updater service under the agent's own grant
// handling), the store double serving the three products' archives, and
// the installer, the inventory and the migration engine wired to each
// other as the shell wires them. Each step is done as the shell does it
// for the user's press; after it, the world is checked against what the
// program says of it.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "agent/service/request_dispatcher.h"
#include "app/install/inventory_share.h"
#include "app/install/plugin_installer.h"
#include "app/migration/engine.h"
#include "app/shell/shell_parts.h"
#include "app/store/folders/folder_settings.h"
#include "app/store/formats/format_settings.h"
#include "support/store_double.h"
#include "support/temp_machine.h"
#include "tests/app/install_sequence/sequence_plan.h"

namespace install_sequence {

class World {
public:
    // The machine holds the installed system already.
    explicit World(testing_support::TempMachine& machine);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Does the step as the user's press would; empty when it went as the
    // program said it would, else what went wrong.
    std::string run(const Step& step);
    // What the disk holds against what the program says of it; empty when
    // they agree, else every disagreement, one per line.
    std::string check();
    // What the last step did not do because the program offered nothing to
    // do (an uninstall of a product that shows no copy); empty otherwise.
    const std::string& note() const { return note_; }
    // The last lines of the program's and the service's logs, for a failure.
    std::string logTails() const;

private:
    struct Former {
        bool placed = false;  // the former edition's setup put it on this computer
        std::map<int, std::string> binaries;  // format -> its binary's Windows path
    };

    std::string install(int product, const juce::String& from);
    std::string update(int product);
    std::string uninstall(int product);
    std::string chooseFolder(int format, int folder);
    std::string applyFolders(int format);
    std::string untick(int format);
    std::string migrate(int product);
    std::string restore(int product);

    // The product's delivery at its current version, as the catalogue lists it.
    juce::var deliveryOf(int product) const;
    // The delivery of the product the name or id names; void for none.
    juce::var deliveryNamed(const juce::String& name) const;
    void publish(int product);
    void queueDownloads();
    torva::nexory::InstallProgress finished();
    bool settleEngine();
    torva::nexory::ui::Installed reading();
    void saveFolders();
    void keepBeyondTicked();
    void changeFormats(const torva::nexory::formats::Settings& settings);

    std::vector<std::string> scannedFolders() const;
    std::string folderInForce(int format) const;

    testing_support::TempMachine& machine_;
    testing_support::StoreDouble store_;
    std::shared_ptr<torva::nexory::DispatchContext> agent_;
    const std::string settings_;
    torva::nexory::folders::Settings folders_;
    torva::nexory::formats::Settings formats_;
    torva::nexory::ui::ShellParts::Folders folderParts_;
    std::unique_ptr<torva::nexory::PluginInstaller> installer_;
    std::unique_ptr<torva::nexory::InventoryShare> inventory_;
    std::unique_ptr<torva::nexory::migration::Engine> engine_;
    std::array<int, productCount> version_{};
    std::array<Former, productCount> former_{};
    // Products whose uninstall said it was done, not installed since.
    std::set<int> uninstalled_;
    std::string note_;
};

}  // namespace install_sequence
