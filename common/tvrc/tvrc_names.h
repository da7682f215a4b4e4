#pragma once
// Names of request types and statuses for logs, and the statuses' French texts.
#include <cstdint>
#include <string>

#include "common/tvrc/tvrc_types.h"

namespace torva::nexory {

// The French text of a status; "Nexory a rencontré une erreur" for 13, 15
// and every value not listed.
std::string agentStatusText(ReplyStatus status);
std::string agentStatusText(std::uint16_t status);  // a seam only tests use: a wire value

} // namespace torva::nexory

namespace tvrc {

// "hello", "catalogQuery", ...; "other" for a value this system does not use.
const char* messageTypeName(torva::nexory::MessageType type) noexcept;
const char* messageTypeName(std::uint16_t type) noexcept;

// "ok", "needsLogin", ...; "unknown" for a value without a name.
const char* replyStatusName(torva::nexory::ReplyStatus status) noexcept;
const char* replyStatusName(std::uint16_t status) noexcept;

} // namespace tvrc
