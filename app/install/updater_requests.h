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
#include "platform/files/files.h"

namespace torva::nexory {

// agentMissing: no agent answered (its pipe is not there, or it broke
// during the exchange); timedOut: an agent is there and gave no answer in
// time (hung); otherwise as failed.
enum class GrantAnswer { granted = 0, refused = 1, denied = 2, notReady = 3, failed = 4, agentMissing = 5, timedOut = 6 };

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

// Thrown when no agent answers a grant, even after its service was started:
// the user hears that the background service stopped, not that the action
// is not allowed.
class AgentStopped : public std::runtime_error {
public:
    AgentStopped();
};

// Thrown when the agent gave no grant without refusing one: it did not
// answer in time, or it failed. No request goes to the service without its
// grant; the text says the background service is not answering (or failed).
class GrantNotGiven : public std::runtime_error {
public:
    explicit GrantNotGiven(GrantAnswer answer);
    bool timedOut() const { return timedOut_; }

private:
    bool timedOut_ = false;
};

// Throws AgentStopped, GrantNotGiven or GrantRefused unless the answer is
// granted; a road that says a refusal its own way checks it first.
void requireGrant(GrantAnswer answer);

// The cause word of a failure of the service road, as the install world
// records it: "disk-full", "agent-stopped", "agent-unanswered",
// "service-stopped", "not-authorised", else "service".
std::string serviceFailureCause(const std::exception& failure);

// Who answers a grant request: empty, the agent over its pipe; tests put a
// stand-in here.
std::function<Reply(std::vector<std::uint8_t> payload)>& grantAgent();

// The request text of a grant, with issued as given.
std::string grantText(const updates::grant::Grant& grant);
// Asks the agent for the grant (issued 1: the agent stamps its own time).
// A set cancel flag ends the wait for the agent at once (failed).
GrantAnswer askGrant(const updates::grant::Grant& grant, const std::atomic<bool>* cancelled = nullptr);
// askGrant, asked once more after starting the updater service when the
// grants folder was not ready, or the agent's service when no agent answered.
GrantAnswer askGrantStarting(const updates::grant::Grant& grant, const std::atomic<bool>* cancelled = nullptr);
// The agent's reply mapped to an answer.
GrantAnswer grantAnswerOf(int status, const std::string& code);

// The install grant asked for a binary of a format, for the request of one
// attempt ("install-<format>-<attempt>_<file name>").
updates::grant::Grant installGrantOf(const updates::PluginBinary& binary, const std::string& format,
                                     const GrantFacts& facts, const std::string& attempt);
// Draws the attempt's unguessable name and asks the grant for it; the
// request's name. Throws GrantRefused when the install grant is refused or
// denied, AgentStopped when no agent answered, the cancel text when the
// operation was cancelled meanwhile.
std::string askInstallGrant(const updates::PluginBinary& binary, const std::string& format, const GrantFacts& facts,
                            updates::OfferRefresh* refresh, const std::atomic<bool>* cancelled = nullptr);

// An install request written whole and flushed under an unguessable
// temporary name of the pending folder, still held: it is written before its
// grant is asked, so a folder that cannot take it (a full disk) leaves no
// unused grant behind. Removed on destruction unless posted.
class StagedInstallRequest {
public:
    StagedInstallRequest() = default;
    StagedInstallRequest(StagedInstallRequest&&) noexcept = default;
    StagedInstallRequest& operator=(StagedInstallRequest&&) noexcept = default;
    ~StagedInstallRequest();

    platform::File file;
    std::string folder;
};
// Throws PendingFolderFull when the disk is full, the text of a held name or
// of a disk fault otherwise.
StagedInstallRequest stageInstallRequest(const updates::PluginBinary& binary, const std::string& pendingFolder);
// Gives the staged request the name `requestName`: earlier install requests
// of its format go first. The path is appended to `written`.
void postInstallRequest(StagedInstallRequest& staged, const std::string& requestName, std::vector<std::string>& written);

// stageInstallRequest, then postInstallRequest, under a name given ahead. A
// seam for the request tests: the program asks the grant between the two
// steps (handInstallRequest), so that a full disk never leaves a grant.
void writeInstallRequest(const updates::PluginBinary& binary, const std::string& pendingFolder,
                         const std::string& requestName, std::vector<std::string>& written);

// The staged request, a grant asked for it, and the request posted under the
// grant's name; the request's path is appended to `written`. Throws as
// askInstallGrant and stageInstallRequest do, leaving nothing in the folder.
void handInstallRequest(const updates::PluginBinary& binary, const std::string& format, const GrantFacts& facts,
                        updates::OfferRefresh* refresh, const std::atomic<bool>* cancelled,
                        std::vector<std::string>& written);

// Removes the requests of `paths` when it goes, however the wait for their
// answers ended: one the service did not take would be acted on by a later
// run.
struct RequestsWithdrawn {
    const std::vector<std::string>& paths;
    ~RequestsWithdrawn();
};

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
