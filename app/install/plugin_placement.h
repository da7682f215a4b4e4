#pragma once
// The placing step of an install: through the updater service under an
// install grant, or straight into a folder the account may write.
#include <exception>
#include <string>
#include <vector>

#include "app/install/updater_requests.h"
#include "common/plugins/plugin_format.h"

namespace torva::nexory {

// One of several formats the service places in one of its runs.
struct Placing {
    const plugins::PluginFormat* format = nullptr;
    const updates::PluginBinary* binary = nullptr;
};
// What became of it: the service's answer, or what stopped its hand-over,
// to be said when its turn comes. The hand-over stops at the first failure:
// the placings after it are not handed.
struct PlacingAnswer {
    bool handed = false;
    std::string answer;
    std::exception_ptr failure;
};

// What the install run hands to every placement of one operation.
struct PlacementContext {
    std::string temporaryFolder;  // the operation's own, for staging copies
    GrantFacts facts;
    updates::OfferRefresh* refresh = nullptr;
    const std::atomic<bool>* cancelled = nullptr;  // the operation's cancel flag
};

// The placement's answer text ("installed <product> <version>", "rejected
// <word>", or empty when the service gave none). Throws the user's text when
// the grant is refused or the request cannot be written.
std::string placeBinary(const PlacementContext& context, const plugins::PluginFormat& format,
                        const std::string& folder, bool viaService, bool intoFolder,
                        const updates::PluginBinary& binary, bool older);

// Several formats through the service in one of its runs: the grant of each
// asked and its request written in turn (the first failure stops the
// hand-over), then one run for every request written and their answers.
std::vector<PlacingAnswer> placeTogether(const PlacementContext& context, const std::vector<Placing>& placings);

// An absolute drive path whose every level exists as a real folder (no link,
// no "." or ".." step).
bool isRealFolderChain(const std::string& folder);

// Into a folder of the account's own: "rejected folder" unless it is an
// absolute drive path of existing real folders, "rejected protected" inside
// the folders only the service writes.
std::string placeInChosenFolder(const plugins::PluginFormat& format, const std::string& folder,
                                const std::string& fileName, std::span<const std::uint8_t> bytes,
                                const std::string& stagingFolder, bool older);

}  // namespace torva::nexory
