/*
 * Most settings here are the presence or absence of a small file, so a marker that is missing
 * leaves its feature on, and a fresh user folder starts with both features on. Setters pass the
 * negated value to setMarker for that reason. The text files are replaced whole after their parent
 * folder has been created, and a failed write ends in a log line instead of an error for the
 * caller. The agent's log is fetched by request and not from disk.
 */
#include "app/core/marker_settings.h"

#include "app/core/agent_request.h"
#include "app/core/login_item.h"
#include "app/core/program_log.h"
#include "app/core/user_files.h"
#include "common/tvrc/tvrc_names.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

constexpr std::uint64_t silentSinceLimit = 32;

// Admits 1 to 64 characters of A-Z, 0-9 and underscore, so no space or line break from a reply
// reaches the log line.
bool codeWord(const std::string& code) {
    if (code.empty() || code.size() > 64) return false;
    for (const char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

bool notificationsOn() { return !markerPresent(noNotificationsFile()); }

void setNotifications(bool on) { setMarker(noNotificationsFile(), !on); }

bool loginItemOn() { return !markerPresent(noLoginItemFile()); }

void setLoginItem(bool on) {
    setMarker(noLoginItemFile(), !on);
    // The marker is read back instead of trusting `on`: if it could not be changed, the Run value
    // follows the state on disk.
    if (markerPresent(noLoginItemFile()))
        stopLoginItem();
    else
        startLoginItem();
}

std::string readAgentSilentSince() {
    const auto text = readOwnFile(agentSilentSinceFile(), silentSinceLimit, "agent");
    // A file that cannot be read and an empty file look the same to the caller.
    return text ? *text : std::string();
}

void writeAgentSilentSince(const std::string& text) {
    const std::string file = agentSilentSinceFile();
    if (text.empty()) {
        if (!file.empty()) platform::deleteFile(file);
        return;
    }
    if (file.empty() || platform::createFolders(platform::parentPath(file)) != platform::winerr::success ||
        platform::writeFileReplacing(file, text) != platform::winerr::success)
        writeLogLine("agent: agent-silent-since not written");
}

void urgentNoticeDone(const std::string& file, const std::string& key, bool shown) {
    // A notice that was not shown leaves the stored key untouched.
    if (!shown) {
        writeLogLine("notice: B3 notification not taken by the system");
        return;
    }
    if (file.empty() || platform::createFolders(platform::parentPath(file)) != platform::winerr::success ||
        platform::writeFileReplacing(file, key + "\r\n") != platform::winerr::success)
        writeLogLine("notice: update-notice-said not written");
}

std::string readAgentLog() {
    const Reply reply = agentRequest(MessageType::agentLog, {}, 4000);
    if (reply.status == ReplyStatus::ok)
        return std::string(reinterpret_cast<const char*>(reply.payload.data()), reply.payload.size());
    // A code that fails codeWord is logged as "-".
    const std::string code = codeWord(reply.code) ? reply.code : "-";
    writeLogLine(std::string("help: the agent did not give its log (") + tvrc::replyStatusName(reply.status) + " " + code +
                 ")");
    return {};
}

}  // namespace torva::nexory
