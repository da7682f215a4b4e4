#pragma once
// Ties this installation to the signed-in store account: the installation
// identifier and the machine identifier sent as a signed JSON POST.
#include <functional>
#include <string>
#include <string_view>

#include "agent/base/task_slots.h"
#include "agent/https/tvlic_config.h"
#include "common/tvrc/tvrc_types.h"

namespace torva::nexory {

// A lower-case version-4 UUID of 36 characters.
bool isInstallationId(std::string_view text);

Reply requestInstallationLink(const std::string& accessToken, const std::string& installationId);
Reply readLinkAnswer(const tvlic::HttpResponse& response);

// The task thread's body: the result, or internalError "LINK_INTERRUPTED"
// when the task throws, stored under the slot's mutex.
void runLinkTask(LinkSlot& slot,
                 const std::function<Reply(const std::string& token, const std::string& installationId)>& task);

}  // namespace torva::nexory
