#pragma once
// The application's side of the hand-over to the updater service: a grant
// from the agent for each request, the request files in the pending folder,
// their answers, and the question put to the service before anything moves.
// Blocks the plug-in operation's thread that calls it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/install/service_records.h"
#include "common/grants/grant.h"
#include "common/tvrc/tvrc.h"

namespace torva::nexory {

enum class GrantAnswer { granted = 0, refused = 1, denied = 2, notReady = 3, failed = 4 };

// What an install grant is built from.
struct GrantFacts {
    std::string productId, buildId, version;
    std::map<std::string, std::string> archiveDigests;  // format id -> SHA-256 of its archive
    bool older = false;
};

namespace updates {

// Fetches a fresh offer for a product; a refused install grant is asked
// again once per operation after one.
struct OfferRefresh {
    std::function<bool(const std::string& productId)> refresh;
    bool tried = false;
};

}  // namespace updates

// Thrown when the agent refused an install grant; the text is the user's.
class GrantRefused : public std::runtime_error {
public:
    GrantRefused();
};

// Who answers a grant request: empty, the agent over its pipe; tests put a
// stand-in here.
std::function<Reply(std::vector<std::uint8_t> payload)>& grantAgent();

// The request text of a grant, with issued as given.
std::string grantText(const updates::grant::Grant& grant);
// Asks the agent for the grant (issued 1: the agent stamps its own time).
// A set cancel flag ends the wait for the agent at once (failed).
GrantAnswer askGrant(const updates::grant::Grant& grant, const std::atomic<bool>* cancelled = nullptr);
// The agent's reply mapped to an answer.
GrantAnswer grantAnswerOf(int status, const std::string& code);

// The install grant asked for a binary of a format, for the request of one
// attempt ("install-<format>-<attempt>_<file name>").
updates::grant::Grant installGrantOf(const updates::PluginBinary& binary, const std::string& format,
                                     const GrantFacts& facts, const std::string& attempt);
// Draws the attempt's unguessable name and asks the grant for it; the
// request's name. Throws GrantRefused when the install grant is refused or
// denied, the cancel text when the operation was cancelled meanwhile.
std::string askInstallGrant(const updates::PluginBinary& binary, const std::string& format, const GrantFacts& facts,
                            updates::OfferRefresh* refresh, const std::atomic<bool>* cancelled = nullptr);

// The request `requestName` in the pending folder, holding the binary:
// earlier install requests of its format go first; written under an
// unguessable temporary name and moved to its own. The path is appended to
// `written`. A name another account holds fails with the text that says so.
void writeInstallRequest(const updates::PluginBinary& binary, const std::string& pendingFolder,
                         const std::string& requestName, std::vector<std::string>& written);

// The pending folder's disk is full: a request of the service could not be
// written. Its text is that of a full Temp folder ("Not enough disk space.").
class PendingFolderFull : public std::runtime_error {
public:
    PendingFolderFull();
};

// An empty request of the service, made under a temporary name in the
// pending folder before its grant is asked: a folder that cannot take it
// fails before any grant exists, so none is left unused. Throws the
// disk-space text when the disk is full, the missing-part text otherwise
// (also when the folder is still missing after a run of the service). The
// temporary path.
std::string stageRequest();
// Gives the staged request its name (the path), or removes it and throws as
// stageRequest does.
std::string postRequest(const std::string& staged, const std::string& name);

// An empty request "<name>.req" under a legacy grant; answers for the name,
// then for each further id. A refused grant gives "denied", writing nothing.
std::vector<std::string> askUpdater(const std::string& name, const std::vector<std::string>& furtherIds = {});
std::string askUpdaterOne(const std::string& name);

// What the service answers before anything moves; never throws.
ServiceSeen askServiceBeforeMoves(bool ask);

// The installed updater program is older than 0.2.43 (an unreadable
// version is not).
bool updaterTooOld();

}  // namespace torva::nexory
