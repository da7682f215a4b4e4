/*
 * Runs one leftovers pass at a time on a background thread and keeps what it found for readers on
 * other threads. The setters store the settings under mutex_, processLeftovers hands the thread
 * the folder settings of that moment, and pass publishes the copies before it sweeps. snapshot
 * copies the published state out under the same lock. The version rises when the formats are set
 * or a pass finds something different.
 */
#include "app/install/inventory_share.h"

#include "app/core/program_log.h"
#include "app/install/installed_copies.h"
#include "app/install/leftovers_sweep.h"

namespace torva::nexory {

InventoryShare::InventoryShare(Scan scan, Sweep sweep) : scan_(std::move(scan)), sweep_(std::move(sweep)) {}

InventoryShare::~InventoryShare() {
    // Set before the join, so that a pass in progress skips those of publishing, sweeping and
    // waking that it has not yet reached.
    stop_ = true;
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void InventoryShare::setFormats(const formats::Settings& settings) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        formats_ = settings;
        ++version_;
        // Copied under the lock but called after it is released: a callback that calls snapshot()
        // would otherwise block on mutex_.
        wake = wake_;
    }
    if (wake) wake();
}

void InventoryShare::setWake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

void InventoryShare::setFolders(const folders::Settings& settings) {
    std::lock_guard lock(mutex_);
    folders_ = std::make_shared<const folders::Settings>(settings);
}

void InventoryShare::processLeftovers() {
    // The exchange tests and claims in one step, so of two callers at once only one goes on to
    // touch thread_.
    if (running_.exchange(true)) return;
    // The previous pass has set `running` false; its thread may still be returning.
    if (thread_.joinable()) thread_.join();
    std::shared_ptr<const folders::Settings> settings;
    {
        std::lock_guard lock(mutex_);
        settings = folders_;
    }
    try {
        thread_ = std::thread([this, settings] { pass(settings); });
    } catch (...) {
        // Without this reset a thread that could not start would block every later pass.
        running_ = false;
        writeLogLine("leftovers failed");
    }
}

void InventoryShare::pass(std::shared_ptr<const folders::Settings> settings) {
    try {
        auto copies = scan_ ? scan_(&stop_, *settings) : installedCopiesByFormat(&stop_, *settings);
        auto places = placesByFormat(*settings);
        if (!stop_) {
            std::lock_guard lock(mutex_);
            // A pass that found what the last one found changes nothing the
            // pages show: the version stays, so nothing is rebuilt.
            if (!known_ || copies != copies_ || places != byFolder_) {
                copies_ = std::move(copies);
                byFolder_ = std::move(places);
                // Set even when no copy was found, so a first empty result still raises the
                // version.
                known_ = true;
                ++version_;
            }
        }
    } catch (...) {
        // Nothing is published; the sweep still runs.
    }
    if (!stop_) {
        try {
            if (sweep_)
                sweep_(*settings);
            else
                sweepLeftovers(*settings);
        } catch (...) {
            writeLogLine("leftovers failed");
        }
    }
    // Cleared before the wake, so a callback that asks passRunning() sees the pass as over.
    running_ = false;
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        wake = wake_;
    }
    if (wake && !stop_) wake();
}

ui::Installed InventoryShare::snapshot() {
    std::lock_guard lock(mutex_);
    ui::Installed view;
    view.copies = copies_;
    view.known = known_;
    view.revision = version_;
    view.formats = formats_;
    for (const auto* format : {"vst3", "aax", "clap", "vst2"})
        if (const auto chosen = folders::folderFor(*folders_, format))
            view.chosenFolders[juce::String(format)] = juce::String::fromUTF8(chosen->c_str());
    return view;
}

std::map<juce::String, std::string> InventoryShare::byFolder() {
    std::lock_guard lock(mutex_);
    return byFolder_;
}

}  // namespace torva::nexory
