/*
 * Maps statuses and request types to fixed texts: French sentences for the user, short English
 * names for logs. The overloads taking a plain 16-bit number cast it and call the enum form, so a
 * number that came over the wire gets the same answer, with a fallback text when no case matches.
 */
#include "common/tvrc/tvrc_names.h"

namespace torva::nexory {

std::string agentStatusText(ReplyStatus status)
{
    switch (status) {
    case ReplyStatus::ok: return "Autorisé";
    case ReplyStatus::needsLogin: return "Connectez-vous dans Harbelle Nexory";
    case ReplyStatus::protocolError: return "Versions de Nexory et du plugin incompatibles";
    case ReplyStatus::integrityFailure: return "La vérification du logiciel a échoué";
    case ReplyStatus::timeout: return "Nexory ne répond pas ; réessayez";
    case ReplyStatus::needsNetwork: return "Une connexion Internet est nécessaire";
    case ReplyStatus::clockError: return "Vérifiez la date et l\u2019heure de votre ordinateur";
    case ReplyStatus::agentMissing: return "Ouvrez Harbelle Nexory pour démarrer son agent";
    case ReplyStatus::denied: return "Opération non autorisée";
    case ReplyStatus::pending: return "Vérification dans Harbelle Nexory\u2026";
    // These two break out to the general error text below, which also serves any number that is no
    // listed status. The switch has no default, so compilers can warn when a new enumerator lacks
    // its case.
    case ReplyStatus::storageError:
    case ReplyStatus::internalError: break;
    }
    return "Nexory a rencontré une erreur";
}

std::string agentStatusText(std::uint16_t status)
{
    return agentStatusText(static_cast<ReplyStatus>(status));
}

} // namespace torva::nexory

namespace tvrc {

using torva::nexory::MessageType;
using torva::nexory::ReplyStatus;

// The result points to a string literal: it stays valid for the whole run and must not be freed.
const char* messageTypeName(MessageType type) noexcept
{
    switch (type) {
    case MessageType::hello: return "hello";
    case MessageType::reply: return "reply";
    case MessageType::catalogQuery: return "catalogQuery";
    case MessageType::accountStatus: return "accountStatus";
    case MessageType::accountLogin: return "accountLogin";
    case MessageType::accountLogout: return "accountLogout";
    case MessageType::hostQuery: return "hostQuery";
    case MessageType::deliveryGrant: return "deliveryGrant";
    case MessageType::updateQuery: return "updateQuery";
    case MessageType::supportToken: return "supportToken";
    case MessageType::agentLog: return "agentLog";
    case MessageType::installationLink: return "installationLink";
    case MessageType::usageQuery: return "usageQuery";
    case MessageType::usageToken: return "usageToken";
    }
    // Reached by numbers without a case, so two different unlisted types look alike in a log that
    // shows only the name.
    return "other";
}

const char* messageTypeName(std::uint16_t type) noexcept
{
    return messageTypeName(static_cast<MessageType>(type));
}

// Unlike agentStatusText, this keeps storageError and internalError apart, so a log tells which of
// the two lay behind the one French text.
const char* replyStatusName(ReplyStatus status) noexcept
{
    switch (status) {
    case ReplyStatus::ok: return "ok";
    case ReplyStatus::needsLogin: return "needsLogin";
    case ReplyStatus::protocolError: return "protocolError";
    case ReplyStatus::integrityFailure: return "integrityFailure";
    case ReplyStatus::timeout: return "timeout";
    case ReplyStatus::needsNetwork: return "needsNetwork";
    case ReplyStatus::clockError: return "clockError";
    case ReplyStatus::agentMissing: return "agentMissing";
    case ReplyStatus::storageError: return "storageError";
    case ReplyStatus::denied: return "denied";
    case ReplyStatus::internalError: return "internalError";
    case ReplyStatus::pending: return "pending";
    }
    // A number without a case, such as one from a newer peer, ends here instead of failing.
    return "unknown";
}

const char* replyStatusName(std::uint16_t status) noexcept
{
    return replyStatusName(static_cast<ReplyStatus>(status));
}

} // namespace tvrc
