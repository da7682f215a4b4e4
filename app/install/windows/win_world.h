#pragma once
// The replacement engine's view of this Windows computer for one operation
// on one product: target folders per format, the copies already present and
// their classification, preparation, the account's reserve, placing, giving
// back, the placement journal and the step reports. Built on the operation's
// own thread, used by it alone, destroyed when the engine returns.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/install/delivery_archive.h"
#include "app/install/replace/replace_model.h"
#include "app/install/windows/ground.h"
#include "app/store/formats/builds.h"
#include "common/legacy/legacy_tables.h"
#include "common/plugins/plugin_format.h"

namespace torva::nexory {

// The former-edition inspection's verdict on one entry.
struct BundleVerdict {
    int result = 2;  // 0 recognised, 1 carries the product's name but not proven, 2 not a copy of the product
    std::string word;  // "harbelle", "former", "beta" or "unknown"
    const legacywin::LegacyProduct* legacyRow = nullptr;
    std::string productId, version, buildId;  // of a current-edition copy
    bool otherMaker = false;
    std::string reason;  // for result 2
};

class WinWorld final : public replace::World {
public:
    struct TargetFolder {
        const plugins::PluginFormat* format = nullptr;
        std::string folder;
        std::string place;   // the plug-in's full path once the delivery is opened
        std::string kind;    // "computer" or "chosen"
        bool byService = false;
        bool chosen = false;
        bool placed = false;
        bool hadCopy = false;  // something stood at the place when the plug-in was placed
        std::string entryName;
        BinaryBytes content;  // the plug-in binary, a view of its archive when it lies stored there
    };

    struct Place {
        std::string folder;
        std::string scope;         // "computer", "account", "chosen" or "found"
        std::string label;         // "standard", a service folder label or a found place's source
        std::string serviceLabel;  // the service folder label of a computer folder, else empty
    };

    using Progress = std::function<void(const juce::String& text, int percent)>;
    // Fetches the delivery file of one format: its local path, and the bytes
    // the download kept when it kept them.
    using Download = std::function<FetchedArchive(const std::string& format, int index, int count)>;

    WinWorld(Ground& ground, catalogue::Build build, std::vector<std::string> formats, const std::atomic<bool>* cancelled,
             Progress progress, Download download);

    std::vector<replace::Target> targets(const replace::Request& request) override;
    std::vector<replace::Copy> copies(const replace::Request& request, const std::vector<std::string>& formats) override;
    replace::Step prepare(const replace::Request& request, const std::vector<std::string>& formats,
                          bool serviceMoves) override;
    replace::Step fetch(const replace::Request& request, const std::vector<std::string>& formats) override;
    replace::StepResult reserveFor(const replace::Request& request, const replace::Copy& copy) override;
    replace::StepResult setAside(const replace::Request& request, const replace::Copy& copy,
                                 const replace::StepResult& reserve) override;
    bool giveBack(const replace::Request& request, const replace::Copy& copy,
                  const replace::StepResult& setAside) override;
    replace::StepResult place(const replace::Request& request, const std::string& format) override;
    void placeTogether(const replace::Request& request, const std::vector<std::string>& formats) override;
    void takeOut(const replace::Request& request, const std::string& format) override;
    bool journal(const replace::Request& request, const replace::Copy& copy, const char* state,
                 const replace::StepResult& result) override;
    void report(const replace::Request& request, const char* step, const std::string& subject,
                const std::string& status, const replace::Step& record) override;

    // The plug-in's path in a target folder: its place once known, else the
    // folder joined with the product id and the format's extension.
    std::string pluginPath(const TargetFolder& target) const;
    std::vector<Place> placesFor(const std::string& format, const TargetFolder& target) const;
    std::optional<replace::Copy> classifyCopy(const replace::Request& request, const std::string& format,
                                              const TargetFolder& target, const std::string& entry,
                                              const std::string& expected, const Place& place, bool direct);
    BundleVerdict classifyBundle(const std::string& entry, const std::string& format, const std::string& expectedName);

    Ground& ground;
    catalogue::Build build;
    std::vector<std::string> formats;
    const std::atomic<bool>* cancelled = nullptr;
    Progress progress;
    Download download;
    std::string productId;
    std::string version;
    std::string buildId;
    std::map<std::string, TargetFolder> targetFolders;
    std::map<std::string, BundleVerdict> bundleVerdicts;
    // The copies found are classified side by side; a pointer, so that a world
    // still moves.
    std::unique_ptr<std::mutex> verdictsMutex = std::make_unique<std::mutex>();
    // Formats the service placed in one run, until their turn to be placed
    // comes: what stood at the place before, and the answer.
    struct PlacedTogether {
        bool stoodThere = false;
        PlacingAnswer answer;
    };
    std::map<std::string, PlacedTogether> placedTogether;
    // After a failure, those of them it placed go out again.
    void takeOutPlacedTogether(const replace::Request& request);
    ServiceSeen serviceSeen;
    bool serviceAsked = false;
    bool serviceAskedForMoves = false;
    // A look without change: the preparation makes nothing, not even the reserve.
    bool looking = false;
};

// Both paths parse as Windows folder paths and name the same folder.
bool comparePaths(const std::string& a, const std::string& b);

// 1 to 160 characters, each a letter, digit, space or one of & ( ) + , - . _
bool isRequestName(std::string_view text);

// The plug-in binary of the entry `name` in `folder`: the entry itself for a
// file, the binary inside the bundle's subfolder for a bundle of real
// folders; empty otherwise or for a format outside the table.
std::string bundleBinary(const std::string& folder, const std::string& name, const std::string& format);

// "legacy-put-aside[-agreed]-<label>-<format>-<name>": has the updater service
// put a copy aside into the computer's reserve.
std::string legacyPutAsideName(std::string_view label, std::string_view format, std::string_view name, bool agreed);
// "legacy-put-back-<stamp>-<format>-<name>": has it put the copy back.
std::string legacyPutBackName(std::string_view stamp, std::string_view format, std::string_view name);

// The free space an install of these formats needs on the temporary
// folder's volume: four times the artifacts' sizes and 64 MiB.
std::int64_t deliveryNeed(const catalogue::Build& build, const std::vector<std::string>& formats);

// The outcome of a run that stopped because the user kept copies nothing
// proves to be the maker's.
bool isEmptyOutcome(const replace::Outcome& outcome);

}  // namespace torva::nexory
