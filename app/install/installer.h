#pragma once
// The plug-in installer as the shell and the migration engine drive it: one
// operation at a time, each on a thread of its own, its progress published
// for any thread to copy.
#include <atomic>
#include <functional>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/actions/install_progress.h"
#include "app/install/found_place.h"
#include "app/install/replace/replace_model.h"
#include "app/store/folders/folder_settings.h"
#include "app/store/formats/format_settings.h"

namespace torva::nexory {

class Installer {
public:
    // How an install was asked for.
    struct Options {
        int kind = 0;  // 0 the formats chosen for the product, 1 a migration (every format)
        bool wayBack = false;
        bool formerBetas = false;
        replace::Answer answer = replace::Answer::none;
        juce::String from;  // who asked: "queue", "back-to-public", "daw-retry", ...
        bool reinstall = false;
    };

    // The product's installation descriptor (its delivery with download
    // links); `fresh` asks for a new catalogue reading first. Void when none.
    // A wait for that reading ends early once `cancelled` (when given) is set.
    using LinkSource =
        std::function<juce::var(const juce::String& productId, bool fresh, const std::atomic<bool>* cancelled)>;

    virtual ~Installer() = default;

    // Each start returns false, changing nothing, while an operation runs.
    virtual bool start(const juce::String& origin, const juce::var& delivery, const Options& options) = 0;
    virtual bool relocate(const juce::String& format) = 0;
    virtual bool remove(const juce::String& productId) = 0;
    // Removes some formats of an edition (the migration's restore); it
    // never asks for a retry after a DAW: its caller decides.
    virtual bool removeFormat(const juce::String& productId, const juce::StringArray& formats) = 0;
    virtual bool removeFormats(const formats::PerProduct& unwanted) = 0;
    virtual InstallProgress progress() = 0;
    // What an install would do, changing nothing, and the outcome of the
    // last finished operation. An installer that keeps no outcome answers
    // "not done" at the stage "internal".
    virtual replace::Outcome look(const juce::var& delivery, const Options& options);
    virtual replace::Outcome lastOutcome();
    // Sets the cancel flag; returns its former value.
    virtual bool cancel() = 0;

    virtual void setFormats(const formats::Settings& settings) = 0;
    virtual void setFolders(const folders::Settings& settings) = 0;
    virtual void setLinkSource(LinkSource source) = 0;
    // Takes out the formats installs put products in beyond those ticked
    // (product id -> formats), leaving none.
    virtual formats::PerProduct takeAddedFormats() = 0;
    virtual void setFilesOrigin(const juce::String& origin) = 0;
    // The per-user folder of the settings files (the account's reserve
    // lies in it), and where the places scan finds plug-ins on this
    // computer; both given when the migration engine starts.
    virtual void setDataFolder(const juce::String& folder) = 0;
    virtual void setPlaces(std::function<std::vector<FoundPlace>()> places) = 0;
    // Called on the operation's thread right after an operation began and
    // right after its end was published, so a watcher that rests between
    // operations looks at once. It must not block.
    virtual void setWake(std::function<void()> wake);
};

inline void Installer::setWake(std::function<void()>) {}

inline replace::Outcome Installer::look(const juce::var&, const Options&) {
    replace::Outcome outcome;
    outcome.step.cause = "internal";
    return outcome;
}

inline replace::Outcome Installer::lastOutcome() { return look({}, {}); }

}  // namespace torva::nexory
