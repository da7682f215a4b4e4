#pragma once
// The support inbox and the help flow in the program: the inbox engine and
// the help services made at start-up, the support token the engine shares
// with the main window's help state, the pages of the help and support
// screens, and what the shutdown waits for.
#include <functional>
#include <memory>

#include "app/program/application_parts.h"
#include "app/shell/shell_parts.h"
#include "app/support/support_token.h"

namespace torva::nexory {

// Fills the start-up slot of the inbox and the shutdown's waits.
void addSupportParts(ApplicationParts& parts);

// The help state's token holder of the main window, once there is one.
std::function<std::shared_ptr<supportsend::Token>()>& supportTokenSource();

// The help, requests and write pages; null for any other page.
std::unique_ptr<ui::Screen> supportPage(const ui::PageRequest& request, ui::Actions& actions,
                                        const ui::Session& session);

}  // namespace torva::nexory
