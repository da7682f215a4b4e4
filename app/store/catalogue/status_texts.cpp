/*
 * Turns an agent's reply into a sentence for the user and tells whether the request is worth
 * repeating. vaultMessage picks out one storage failure and leaves the rest to the status lookup;
 * isTransient works from the reply alone, and no state is kept between calls.
 */
#include "app/store/catalogue/status_texts.h"

#include "app/core/reply_checks.h"
#include "app/look/text_lookup.h"

namespace torva::nexory {

juce::String agentStatusTextNumber(std::uint16_t status) {
    using ui::Text;
    // storageError has no case of its own, so it gets the internal error sentence, as does an
    // unknown number.
    switch (static_cast<ReplyStatus>(status)) {
        case ReplyStatus::ok: return ui::text(Text::statusOk);
        case ReplyStatus::needsLogin: return ui::text(Text::statusNeedsLogin);
        case ReplyStatus::protocolError: return ui::text(Text::statusProtocolError);
        case ReplyStatus::integrityFailure: return ui::text(Text::statusIntegrityFailure);
        case ReplyStatus::timeout: return ui::text(Text::statusTimeout);
        case ReplyStatus::needsNetwork: return ui::text(Text::statusNeedsNetwork);
        case ReplyStatus::clockError: return ui::text(Text::statusClockError);
        case ReplyStatus::agentMissing: return ui::text(Text::statusAgentMissing);
        case ReplyStatus::denied: return ui::text(Text::statusDenied);
        case ReplyStatus::pending: return ui::text(Text::statusPending);
        default: return ui::text(Text::statusInternalError);
    }
}

juce::String agentStatusTextNumber(ReplyStatus status) { return agentStatusTextNumber(static_cast<std::uint16_t>(status)); }

juce::String vaultMessage(const Reply& reply) {
    const auto begins = [&](const char* word) { return reply.code.rfind(word, 0) == 0; };
    // Status and code must both fit. The code is matched only at its start, so further text after
    // the word does not matter.
    if (reply.status == ReplyStatus::storageError && (begins("COFFRE_INDISPONIBLE") || begins("COFFRE_MAC_INDISPONIBLE")))
        return ui::text(ui::Text::loginSignInLostWin);
    return agentStatusTextNumber(reply.status);
}

bool isTransient(const Reply& reply) {
    // Tested before the status, so an interrupted reply is repeated even when its status, such as
    // denied, would otherwise be final.
    if (wasInterrupted(reply)) return true;
    switch (reply.status) {
        case ReplyStatus::protocolError:
        case ReplyStatus::timeout:
        case ReplyStatus::needsNetwork:
        case ReplyStatus::internalError:
        case ReplyStatus::pending: return true;
        default: return false;
    }
}

}  // namespace torva::nexory
