#pragma once
// The inventory the shell reads: the maker's copies found by the last
// leftovers pass, the folder each format goes to, and the pass's own thread.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/install/inventory.h"

namespace torva::nexory {

class InventoryShare : public Inventory {
public:
    // How a pass finds the copies; empty: the folders the installer knows.
    using Scan = std::function<std::vector<ui::InstalledCopy>(const std::atomic<bool>* stop,
                                                              const folders::Settings& settings)>;

    // What a pass does after publishing; empty: the leftovers sweep.
    using Sweep = std::function<void(const folders::Settings& settings)>;

    explicit InventoryShare(Scan scan = {}, Sweep sweep = {});
    // Stops a pass under way from publishing and waits for its thread.
    ~InventoryShare() override;
    InventoryShare(const InventoryShare&) = delete;
    InventoryShare& operator=(const InventoryShare&) = delete;

    void setFormats(const formats::Settings& settings) override;
    // A pass under way keeps the settings it took.
    void setFolders(const folders::Settings& settings) override;
    // Starts a pass unless one runs; nothing is queued behind a running one.
    void processLeftovers() override;
    ui::Installed snapshot() override;
    void setWake(std::function<void()> wake) override;
    // Format id -> the folder it goes to now, as the last pass found it.
    // A seam of the tests alone: nothing in the program reads it.
    std::map<juce::String, std::string> byFolder();
    bool running() const { return running_.load(); }
    bool passRunning() override { return running(); }

private:
    void pass(std::shared_ptr<const folders::Settings> settings);

    std::mutex mutex_;
    std::vector<ui::InstalledCopy> copies_;
    bool known_ = false;
    int version_ = 0;
    formats::Settings formats_;
    std::map<juce::String, std::string> byFolder_;
    std::shared_ptr<const folders::Settings> folders_ = std::make_shared<const folders::Settings>();
    Scan scan_;
    Sweep sweep_;
    std::function<void()> wake_;  // under mutex_
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace torva::nexory
