#pragma once
// The small steps of an install that decide nothing about the computer:
// the request made from the delivery, which formats are wanted and which
// install on Windows, the operation's temporary folder, and the texts and
// gesture of its outcome.
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/actions/install_progress.h"
#include "app/install/installer.h"
#include "app/install/updater_requests.h"
#include "app/install/replace/replace_model.h"
#include "app/store/formats/builds.h"
#include "app/store/formats/format_settings.h"
#include "common/plugins/plugin_format.h"
#include "platform/files/files.h"

namespace torva::nexory {

// A refresh of the product's offer through the source (a fresh catalogue
// reading, given up when the operation is cancelled), for the one retry of
// a refused install grant.
updates::OfferRefresh refreshOffer(const Installer::LinkSource& source, const std::atomic<bool>* cancelled);

// "migration" for a migration without a name, "unknown" for nobody.
std::string requestFrom(const Installer::Options& options);
replace::Request makeRequest(const catalogue::Build& build, const Installer::Options& options, const juce::String& token);

// The build with only the artifacts the settings want (all with keepAll).
catalogue::Build wantedFormats(catalogue::Build build, const formats::Settings& settings, bool keepAll);
// While choosing, the product's own list widened by the former formats found.
formats::Settings widenFormats(formats::Settings settings, const juce::String& productId,
                               const juce::StringArray& former);

struct FetchEntry {
    const plugins::PluginFormat* format = nullptr;
    catalogue::Artifact artifact;
};
// The artifacts whose format installs on Windows; throws the no-format text.
std::vector<FetchEntry> installableFormats(const catalogue::Build& build);

// "harbelle-install-<32 hex>" in the account's temporary folder, made anew;
// Windows form. Throws.
std::string makeTempFolder();
// Holds the folder while the attempt runs (its file "in-use" open without
// sharing, so that no other process clears it) and removes the folder and
// what it holds on every exit; never throws.
class TempFolder {
public:
    explicit TempFolder(std::string path);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::optional<platform::File> held_;
};

// At start: removes the account's "harbelle-install-*" folders that an
// attempt cut short left in its temporary folder (a kill, a crash), all but
// those a running process holds. Each removal is logged; the number removed.
int clearLeftoverTempFolders();

// "<reason name> <argument>", the name alone without argument; empty for 0.
juce::String blockReasonText(int reason, const juce::String& argument);

// The gesture that closes an install.
void outcomeRecord(const InstallProgress& progress);

// 32 lower-case hexadecimal digits of a fresh random identifier.
juce::String operationToken();

}  // namespace torva::nexory
