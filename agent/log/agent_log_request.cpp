/*
 * Logs answered requests and hands the log's tail back to a peer. logRequest formats one line from
 * the request type, the peer's role and the reply, and passes it to emitLogLine. readAgentLogTail
 * checks role and payload, joins the ends of the previous and current log files, and returns only
 * the lines filterLogTail accepts. The two meet in the line grammar: a field written here in
 * another form or order would be filtered out on reading.
 */
#include "agent/log/agent_log_request.h"

#include <vector>

#include "common/base/utc_time.h"
#include "common/names/names.h"
#include "agent/base/agent_files.h"
#include "agent/log/agent_log.h"
#include "agent/log/agent_log_line.h"
#include "common/tvrc/tvrc_names.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

constexpr std::string_view notRecognised = "NEXORY_NOT_RECOGNISED";

// The last agentLogTailLimit bytes of a log file, read while writers go on.
// False when the file does not open.
bool readTail(const std::string& path, std::string& text) {
    auto file = platform::openFile(path, platform::accessRead, platform::shareAll,
                                   platform::Disposition::openExisting);
    if (!file) return false;
    const auto info = file->info();
    // A file that opens but is empty, or whose size cannot be read, still counts as found and adds
    // no text.
    if (!info || info->size == 0) return true;
    const std::uint64_t size = info->size;
    // Size and start are fixed here, so bytes appended during the read are left for the next call.
    const std::uint64_t from = size > agentLogTailLimit ? size - agentLogTailLimit : 0;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size - from));
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const auto got = file->readAt(from + filled, std::span(buffer).subspan(filled));
        // A failed read or an early end, as when the file was cut meanwhile, keeps what was read
        // so far.
        if (!got || *got == 0) break;
        filled += *got;
    }
    // Appends, so that the caller can collect several files in one string.
    text.append(reinterpret_cast<const char*>(buffer.data()), filled);
    return true;
}

}  // namespace

const char* roleLogWord(PeerRole role) noexcept {
    switch (role) {
    case PeerRole::host: return "host";
    case PeerRole::nexory: return "nexory";
    default: return "rejected";
    }
}

// Turns the file name of a path into a word that logCodeText lets through: "C:\Tools\my app.exe"
// gives "PROGRAMME_MY_APP_EXE". A non-ASCII character gives one underscore for each of its bytes.
std::string programTag(std::string_view imagePath) {
    const std::size_t cut = imagePath.find_last_of("\\/");
    const std::string_view name = cut == std::string_view::npos ? imagePath : imagePath.substr(cut + 1);
    if (name.empty()) return "PROGRAMME_INCONNU";
    std::string tag = "PROGRAMME_";
    for (char c : name) {
        if (c >= 'a' && c <= 'z')
            tag += static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            tag += c;
        else
            tag += '_';
    }
    // A code word may have 64 characters at most; a longer tag would be turned into "-" and the
    // reason lost.
    if (tag.size() > 64) tag.resize(64);
    return tag;
}

void logRequest(std::uint16_t type, PeerRole role, const Reply& answer, const PeerProcess& peer) noexcept {
    try {
        // These requests leave no line: every hello, and a usageToken whose answer is still
        // pending.
        if (type == static_cast<std::uint16_t>(MessageType::hello)) return;
        if (type == static_cast<std::uint16_t>(MessageType::usageToken) && answer.status == ReplyStatus::pending)
            return;
        Reply reply = answer;
        // Names the unrecognised program in the reason field, unless the reply already carries a
        // reason. The change is made on a copy, as the caller's reply is const.
        if (role != PeerRole::nexory && reply.code == notRecognised && reply.logReason.empty())
            reply.logReason = programTag(peer.imagePath);

        std::string line = isoUtcTime(logTimeNow());
        line += ' ';
        line += tvrc::messageTypeName(type);
        line += " role=";
        line += roleLogWord(role);
        line += " status=";
        line += tvrc::replyStatusName(static_cast<std::uint16_t>(reply.status));
        line += " authorized=";
        // The space after the digit belongs to the line: the code follows directly.
        line += reply.affirmative ? "1 " : "0 ";
        line += logCodeText(reply.code);
        if (isProductToken(reply.logProduct)) {
            line += " product=";
            line += reply.logProduct;
        }
        if (const std::string reason = logCodeText(reply.logReason); reason != "-") {
            line += " reason=";
            line += reason;
        }
        if (const std::string ms = elapsedField(reply.elapsedMs); !ms.empty()) {
            line += " ms=";
            line += ms;
        }
        // An empty account leaves the field out, while one that breaks the value rule is written
        // as "account=absent". The field must stay last.
        if (!reply.logAccount.empty()) {
            line += " account=";
            line += logAccountText(reply.logAccount);
        }
        emitLogLine(line);
    } catch (...) {
    }
}

Reply readAgentLogTail(std::span<const std::uint8_t> payload, PeerRole role) noexcept {
    try {
        Reply reply;
        reply.agentVersion = names::version;
        // The role is tested first, so an unrecognised peer is denied whatever its payload holds.
        if (role != PeerRole::nexory) {
            reply.status = ReplyStatus::denied;
            reply.code = notRecognised;
            return reply;
        }
        // The request takes no arguments; any payload byte is a protocol error.
        if (!payload.empty()) {
            reply.status = ReplyStatus::protocolError;
            return reply;
        }
        const std::string logs = agentLogsFolder();
        if (logs.empty()) {
            reply.status = ReplyStatus::storageError;
            reply.code = "AGENT_LOG_NO_FOLDER";
            return reply;
        }
        std::string text;
        bool found = false;
        // The previous file comes first so that the lines stay in the order they were written.
        // readTail stands left of "||" because a found first file would otherwise skip reading the
        // second.
        for (std::string_view name : {agentLogPreviousName, agentLogFileName})
            found = readTail(logs + "\\" + std::string(name), text) || found;
        if (!found) {
            reply.status = ReplyStatus::storageError;
            reply.code = "AGENT_LOG_ABSENT";
            return reply;
        }
        // Each file may give up to agentLogTailLimit bytes, so the joined text can be twice that;
        // the cut here takes from the older end.
        const std::string tail = filterLogTail(text, agentLogTailLimit);
        reply.payload.assign(tail.begin(), tail.end());
        reply.status = ReplyStatus::ok;
        reply.affirmative = true;
        return reply;
    } catch (...) {
        // Drops whatever was built so far; an exception leaving a noexcept function would end the
        // process.
        return Reply{};
    }
}

}  // namespace torva::nexory
