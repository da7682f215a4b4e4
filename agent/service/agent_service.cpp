/*
 * Builds the state that requests share and answers them from it. A missing grants folder, clock,
 * account session or account view is filled in during construction, before the first request. A
 * request goes through Impl's role gate and switch, then gets its log fields and, for a host, its
 * elapsed time; delivery grants skip those steps. Callers hold the request mutex, which a
 * catalogue read lets go through `released`.
 */
#include "agent/service/agent_service.h"

#include <chrono>

#include "agent/account/account_session.h"
#include "agent/account/installation_link.h"
#include "agent/catalogue/catalogue_query.h"
#include "agent/grants/grant_files.h"
#include "agent/log/request_fields.h"
#include "agent/service/internal/agent_service_impl.h"
#include "agent/store/store_config.h"
#include "agent/tokens/short_tokens.h"
#include "common/tvrc/tvrc_payloads.h"

namespace torva::nexory {
namespace {

std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
    // Rounded down to whole milliseconds: 1,999,999 ns gives 1. A negative span gives 0.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    return ns.count() < 0 ? 0 : ns.count() / 1000000;
}

}  // namespace

AgentService::Impl::Impl(AgentServiceSettings settings)
    : catalogueSource(defaultCatalogueSource()),
      grantsFolder(std::move(settings.grantsFolder)),
      accountSession(std::move(settings.accountSession)),
      steadyClock(std::move(settings.steadyClock)),
      taskFinished(std::move(settings.taskFinished)) {
    installationLinkTask = requestInstallationLink;
    supportTokens.task = requestSupportToken;
    usageTokens.task = requestUsageToken;
    supportTokens.limitCode = "SUPPORT_TOKENS_LIMITED";
    supportTokens.interruptedCode = "SUPPORT_INTERRUPTED";
    usageTokens.limitCode = "USAGE_TOKENS_LIMITED";
    usageTokens.interruptedCode = "USAGE_INTERRUPTED";
    // The qualified name is needed: a plain grantsFolder here would be the member, not the free
    // function.
    if (!grantsFolder) grantsFolder = [] { return torva::nexory::grantsFolder(); };
    if (!steadyClock) steadyClock = [] { return std::chrono::steady_clock::now(); };
    if (!accountSession)
        accountSession = makeAccountSession(nexoryAccountConfig(), hardwareAccountStore(accountRecordName()), accountKeys());
    // A given view is kept even when it is empty; only an absent one falls back to the session's.
    // The lambda reads accountSession through this whenever it is called, so the view must not
    // outlive this object.
    account = settings.account ? std::move(*settings.account)
                               : sessionAccountView([this] { return accountSession.get(); });
}

AgentService::Impl::~Impl() {
    // Worker threads first: a slot is destroyed only after its thread is joined.
    supportTokens.stopAll();
    usageTokens.stopAll();
    if (linkSlot && linkSlot->worker.joinable()) linkSlot->worker.join();
    // Released only after the joins, so the session outlasts the workers.
    accountSession.reset();
}

void AgentService::Impl::reapTokenSlots() {
    supportTokens.reap();
    usageTokens.reap();
}

Reply AgentService::Impl::catalogQuery(std::span<const std::uint8_t> payload, const ReleasedStep& released) {
    return answerCatalogQuery(
        catalogue, catalogueSource, account,
        [this] {
            if (account.logout) account.logout();
            reapTokenSlots();
        },
        payload, [this, &released](const std::function<void()>& step) {
            runReleased(released, [this, &step] {
                // Under the dispatcher's `released`, this lock is taken after the request mutex is
                // let go, so a query waiting for another's reading does not hold up other
                // requests. It ends with the step, before the request mutex is taken back, so
                // neither lock is awaited while holding the other.
                std::lock_guard reading(catalogueReading);
                step();
            });
        });
}

AgentService::AgentService(AgentServiceSettings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {}

AgentService::~AgentService() = default;

Reply AgentService::handle(MessageType type, std::span<const std::uint8_t> payload, PeerRole role,
                           const ReleasedStep& released) {
    const auto start = std::chrono::steady_clock::now();
    Reply reply = impl_->handle(type, payload, role, released);
    // A product set by the handler wins; the payload is consulted only when there is none.
    if (reply.logProduct.empty()) reply.logProduct = productOfPayload(static_cast<std::uint16_t>(type), payload);
    if (type == MessageType::updateQuery) {
        tvrc::ProductQuery query;
        // A payload that does not decode leaves both log fields as the handler left them.
        if (tvrc::decodeProductQuery(payload, query)) {
            reply.logVersion = query.version;
            reply.logFormat = pluginFormatWord(query.location);
        }
    }
    if (role == PeerRole::host) reply.elapsedMs = millisecondsSince(start);
    return reply;
}

Reply AgentService::deliveryGrant(std::span<const std::uint8_t> payload, PeerRole role) {
    return handleDeliveryGrant(impl_->catalogue, impl_->account, impl_->grantsFolder, payload, role);
}

CatalogueState& AgentService::catalogueState() { return impl_->catalogue; }

}  // namespace torva::nexory
