/*
 * Puts the support inbox and help services into the program's start-up and shutdown, and makes the
 * pages that belong to them. The inbox engine starts before any window exists, so it gets its
 * token through supportTokenSource(), which may be filled later. At shutdown the services are
 * cleared first, and the waits then hold the program until sends, inbox jobs and diagnostic
 * threads have ended.
 */
#include "app/program/support_parts.h"

#include "app/diagnostic/report/run.h"
#include "app/pages/help/help_page.h"
#include "app/pages/help/requests_page.h"
#include "app/pages/help/write_page.h"
#include "app/support/application_host.h"
#include "app/support/help_services.h"
#include "app/support/help_state.h"
#include "app/support/inbox_engine.h"

namespace torva::nexory {

std::function<std::shared_ptr<supportsend::Token>()>& supportTokenSource() {
    // Made on first use and empty until someone assigns it, so callers must test it.
    static std::function<std::shared_ptr<supportsend::Token>()> source;
    return source;
}

void addSupportParts(ApplicationParts& parts) {
    parts.supportInbox = [] {
        help::services() = help::applicationServices();
        inbox::engineHolder() = std::make_shared<inbox::Engine>(inbox::applicationHost([] {
            // Read anew at each request: the engine gets null until a source is set, and again
            // once shutdown clears it.
            const auto& source = supportTokenSource();
            return source ? source() : nullptr;
        }));
    };
    // The release already in the slot is kept and runs after the help services are cleared.
    const auto release = std::move(parts.release);
    parts.release = [release] {
        help::services() = {};
        if (release) release();
    };
    parts.waits.push_back({[] { return ui::HelpState::sendsInFlight.load(); },
                           "help: a request was still being sent when Nexory closed", {}});
    // The engine goes once the window (and the pages that read it) is gone;
    // its destructor cancels the jobs, which then end by themselves.
    parts.waits.push_back({[] { return inbox::Engine::runningJobs.load(); },
                           "inbox: an exchange was still running when Nexory closed",
                           [] {
                               // The source is emptied before the engine is let go, so jobs still
                               // ending can't ask for a token through it.
                               supportTokenSource() = nullptr;
                               inbox::engineHolder().reset();
                           }});
    // The diagnostic's detached section threads would otherwise run on into
    // the statics the program releases at exit.
    parts.waits.push_back({[] { return diagnostic::sectionThreadsRunning(); },
                           "help: a part of the diagnostic was still reading when Nexory closed", {}});
}

std::unique_ptr<ui::Screen> supportPage(const ui::PageRequest& request, ui::Actions& actions,
                                        const ui::Session& session) {
    switch (request.page) {
        case ui::Page::help: return std::make_unique<ui::HelpPage>(actions, session, request.argument);
        case ui::Page::requests: return std::make_unique<ui::RequestsPage>(actions, session, request.argument);
        case ui::Page::write: return std::make_unique<ui::WritePage>(actions, session, request.argument);
        // Null tells the caller that the page belongs elsewhere.
        default: return nullptr;
    }
}

}  // namespace torva::nexory
