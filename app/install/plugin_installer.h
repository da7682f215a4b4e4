#pragma once
// The object through which the application changes installed plug-ins: one
// operation at a time on a thread of its own, its progress published for
// any thread to copy, its own copies of the format and folder settings.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/actions/install_progress.h"
#include "app/install/found_place.h"
#include "app/install/installer.h"
#include "app/install/replace/replace_model.h"
#include "app/store/folders/folder_settings.h"
#include "app/store/formats/format_settings.h"
#include "app/store/catalogue/install_state.h"
#include "app/store/formats/builds.h"

namespace torva::nexory {

struct Ground;

// The check phase of a replacement on given facts: targets, copies,
// decisions and preparation, and nothing after them.
replace::Outcome lookOn(Ground& ground, const catalogue::Build& build, const std::vector<std::string>& formats,
                        replace::Request request);

class PluginInstaller : public Installer {
public:
    using Options = Installer::Options;
    using LinkSource = Installer::LinkSource;

    PluginInstaller() = default;
    // Cancels the operation under way and waits for its thread.
    ~PluginInstaller() override;
    PluginInstaller(const PluginInstaller&) = delete;
    PluginInstaller& operator=(const PluginInstaller&) = delete;

    // Checks the delivery and starts the install; false, changing nothing
    // but a "not-started" gesture for a refused delivery, while busy.
    bool start(const juce::String& apiOrigin, const juce::var& delivery, const Options& options) override;
    // Uninstalls every format of the product; false while busy or without an id.
    bool remove(const juce::String& productId) override;
    // Removes some formats of an edition (the migration's restore); false
    // also for no format or one outside the formats table.
    bool removeFormat(const juce::String& productId, const juce::StringArray& formats) override;
    // Removes the installed copies of unticked formats, product by product;
    // false while busy or for a list with a bad id or format.
    bool removeFormats(const formats::PerProduct& unwanted) override;
    // Moves the installed copies of "vst3", "vst2" or "clap" that stand
    // outside the folder now in force into it; false, changing nothing,
    // for another format or while busy.
    bool relocate(const juce::String& format) override;

    // What an install would find and decide here, changing nothing: code 0
    // when nothing would stop it. On the caller's thread; not busy.
    replace::Outcome look(const juce::var& delivery, const Options& options);

    InstallProgress progress() override;
    replace::Outcome lastOutcome();
    // Sets the cancel flag; returns its former value.
    bool cancel() override;
    void setFormats(const formats::Settings& settings) override;
    void setFolders(const folders::Settings& settings) override;
    void setProgress(juce::String text, int percent);
    void setLinkSource(LinkSource source) override;
    void setFilesOrigin(const juce::String& origin) override;
    void setDataFolder(const juce::String& folder) override;
    void setPlaces(std::function<std::vector<FoundPlace>()> places) override;
    void setWake(std::function<void()> wake) override;
    // Takes out the formats installs added to products' chosen formats.
    formats::PerProduct takeAddedFormats() override;

private:
    // Claims the operation slot: false while an operation runs. The busy
    // test and the new progress are one step under the mutex, so two
    // callers at once can never both pass.
    bool claim(const InstallProgress& first);
    void launch(std::function<void()> body);
    void wake();

    // The checked build, read once; a new build found during a download
    // takes its place for the next attempt.
    void run(juce::String apiOrigin, catalogue::Build build, Options options);
    bool startUninstall(const juce::String& productId, const juce::StringArray& formats);
    void runUninstall(juce::String productId, juce::StringArray formats);
    void runUninstallFormats(formats::PerProduct unwanted);
    void finishUninstall(const juce::String& productId, const juce::StringArray& formats, const juce::String& text,
                         bool ok, bool dawRetry);
    void runMove(juce::String format);
    // One "relocate" gesture; its place is the folder in force as the line is written.
    void moveGesture(const juce::String& format, const std::string& step, const std::string& result,
                     const std::string& detail, int code);
    // The end line and the published end; dawRetry is set in the same step.
    void finishMove(const juce::String& format, const juce::String& text, bool ok, bool dawRetry = false,
                    const juce::String& heldBy = {});
    void failInstall(const juce::String& text, const juce::String& detail, const juce::String& step, int code);
    void chosenFormats(const juce::String& productId, const replace::Outcome& outcome);

    std::mutex mutex_;
    replace::Outcome outcome_;
    juce::String dataFolder_;
    std::function<std::vector<FoundPlace>()> places_;
    std::function<void()> wake_;
    formats::Settings formats_;
    formats::PerProduct addedFormats_;
    InstallProgress progress_;
    // When the download under way last received bytes (or began); unset
    // outside a download.
    std::optional<std::chrono::steady_clock::time_point> receivedAt_;
    folders::Settings folders_;
    LinkSource freshOffer_;
    juce::String filesOrigin_;
    std::atomic<bool> cancelled_{false};
    std::mutex threadMutex_;  // guards thread_ between two starts and the destructor
    std::thread thread_;
};

}  // namespace torva::nexory
