/*
 * Turns an agent's reply into the answers its callers act on, and into a short label fit for a log
 * line.
 */
#include "app/core/reply_checks.h"

#include "common/tvrc/tvrc_names.h"

namespace torva::nexory {
namespace {

bool isCodeWord(const std::string& code) {
    if (code.empty() || code.size() > 64) return false;
    for (const char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

bool wasInterrupted(const Reply& reply) { return reply.status != ReplyStatus::ok && reply.code == "AGENT_INTERRUPTED"; }

ReplyStatus effectiveStatus(const Reply& reply) {
    return reply.code == "AGENT_INTERRUPTED" ? ReplyStatus::timeout : reply.status;
}

std::string statusName(const Reply& reply) {
    // The label takes the status as the reply carries it, without the change effectiveStatus
    // makes.
    return std::string(tvrc::replyStatusName(reply.status)) + " " + (isCodeWord(reply.code) ? reply.code : "-");
}

}  // namespace torva::nexory
