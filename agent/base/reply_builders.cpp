/*
 * Builds replies and turns exception messages into code words. errorReply extends replyWith with
 * the version, and errorCodeOf passes the message of the current exception to codeWordOfMessage.
 */
#include "agent/base/reply_builders.h"

#include <exception>

#include "common/names/names.h"
#include "common/tvrc/tvrc_names.h"

namespace torva::nexory {

Reply replyWith(ReplyStatus status, std::string_view text) {
    Reply reply;
    reply.status = status;
    reply.code = text.empty() ? agentStatusText(status) : std::string(text);
    return reply;
}

Reply errorReply(ReplyStatus status, std::string_view text) {
    Reply reply = replyWith(status, text);
    reply.agentVersion = names::version;
    return reply;
}

// "store: bad answer (7)" becomes STORE_BAD_ANSWER_7: a run of other bytes adds one underscore,
// and the last one is trimmed.
std::string codeWordOfMessage(std::string_view message) {
    std::string word;
    for (char c : message) {
        if (c >= 'a' && c <= 'z')
            word += static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            word += c;
        else if (!word.empty() && word.back() != '_')
            word += '_';
    }
    // The cut can leave an underscore in front, so trimming comes after it.
    if (word.size() > 64) word.erase(0, word.size() - 64);
    const std::size_t first = word.find_first_not_of('_');
    if (first == std::string::npos) return "ERREUR_NON_DECRITE";
    const std::size_t last = word.find_last_not_of('_');
    return word.substr(first, last - first + 1);
}

std::string errorCodeOf() {
    try {
        // Rethrows the current exception to learn its type; with none being handled this would
        // terminate the program.
        throw;
    } catch (const std::exception& error) {
        return codeWordOfMessage(error.what());
    } catch (...) {
        return "ERREUR_NON_DECRITE";
    }
}

}  // namespace torva::nexory
