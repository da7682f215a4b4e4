#include "common/tvrc/tvrc_types.h"

#include <utility>

#include "common/tvrc/tvrc_wipe.h"

namespace torva::nexory {

Reply::~Reply()
{
    tvrc::wipe(payload.data(), payload.size());
}

Reply& Reply::operator=(const Reply& other)
{
    if (this == &other)
        return *this;
    Reply copy(other);
    return *this = std::move(copy);
}

Reply& Reply::operator=(Reply&& other) noexcept
{
    if (this == &other)
        return *this;
    tvrc::wipe(payload.data(), payload.size());
    status = other.status;
    affirmative = other.affirmative;
    validUntil = other.validUntil;
    number = other.number;
    count = other.count;
    code = std::move(other.code);
    account = std::move(other.account);
    label = std::move(other.label);
    agentVersion = std::move(other.agentVersion);
    nonce = other.nonce;
    payload = std::move(other.payload);
    logReason = std::move(other.logReason);
    logAccount = std::move(other.logAccount);
    logProduct = std::move(other.logProduct);
    elapsedMs = other.elapsedMs;
    logVersion = std::move(other.logVersion);
    logFormat = std::move(other.logFormat);
    return *this;
}

} // namespace torva::nexory
