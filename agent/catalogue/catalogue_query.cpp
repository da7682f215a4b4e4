// The catalogue query: the normal and beta lists read from the store on the
// first page (and when the language changes), later pages from the lists held.
#include <sodium.h>

#include "agent/service/agent_service_impl.h"
#include "agent/catalogue/internal/catalogue_answer.h"
#include "agent/catalogue/installation_block.h"
#include "agent/base/reply_builders.h"
#include "common/base/json_writer.h"
#include "common/tvrc/tvrc_payloads.h"

namespace torva::nexory {
namespace {

void wipe(std::string& secret) {
    sodium_memzero(secret.data(), secret.size());
    secret.clear();
}

// The store origin: the catalogue address without its endpoint path.
std::string originOf(std::string url) {
    static constexpr std::string_view path = "/api/nexory/catalog";
    for (std::size_t at; (at = url.find(path)) != std::string::npos;) url.erase(at, path.size());
    return url;
}

}  // namespace

std::vector<CatalogueEntry> AgentService::Impl::refreshCatalogue(const std::string& language) {
    available = false;
    limited = false;
    canPreviewPreparation = false;
    isCreator = false;
    displayName.clear();
    appearance = juce::var();
    appearanceDraft = juce::var();
    catalogueIssue.clear();
    if (!account.present() || !account.signedIn()) return {};

    displayName = account.displayName ? account.displayName() : std::string();
    std::string token = account.accessToken ? account.accessToken() : std::string();
    CataloguePage fetched = fetchCatalogPage(catalogueSource, token, language, false);
    wipe(token);
    if (fetched.status == CatalogueFetchStatus::sessionEnded) {
        if (account.logout) account.logout();
        reapTokenSlots();
        latestVersions.clear();
        return {};
    }
    limited = fetched.status == CatalogueFetchStatus::tooManyRequests;
    if (fetched.status != CatalogueFetchStatus::ok) return {};

    available = true;
    canPreviewPreparation = fetched.canPreviewPreparation;
    isCreator = fetched.isCreator;
    if (!fetched.displayName.empty()) displayName = fetched.displayName;
    appearance = fetched.appearance;
    appearanceDraft = fetched.appearanceDraft;
    catalogueIssue = fetched.issue;
    for (const auto& entry : fetched.entries) {
        const juce::String latest = latestVersionOf(entry.product);
        if (latest.isNotEmpty())
            latestVersions[entry.productId] = latest.toStdString();
        else
            latestVersions.erase(entry.productId);
    }
    return std::move(fetched.entries);
}

void AgentService::Impl::refreshBetaCatalogue(const std::string& language) {
    clearCatalogueList(betaList);
    betaAvailable = false;
    betaLanguage = language;
    if (!account.present() || !account.signedIn()) return;
    std::string token = account.accessToken ? account.accessToken() : std::string();
    CataloguePage fetched = fetchCatalogPage(catalogueSource, token, language, true);
    wipe(token);
    if (fetched.status == CatalogueFetchStatus::sessionEnded) {
        if (account.logout) account.logout();
        reapTokenSlots();
        latestVersions.clear();
        clearCatalogueList(normalList);
    } else if (fetched.status == CatalogueFetchStatus::ok) {
        betaAvailable = true;
        betaList = std::move(fetched.entries);
    }
}

Reply AgentService::Impl::answerCatalogQuery(std::span<const std::uint8_t> payload) {
    if (account.present() && !account.signedIn()) {
        clearCatalogueList(normalList);
        clearCatalogueList(betaList);
        latestVersions.clear();
        return errorReply(ReplyStatus::needsLogin, "");
    }
    std::uint32_t offset = 0;
    std::string language;
    bool beta = false;
    if (!tvrc::decodeCatalogPage(payload, offset, language, beta)) return errorReply(ReplyStatus::protocolError, "");

    if (beta) {
        if (offset == 0 || language != betaLanguage) refreshBetaCatalogue(language);
    } else if (offset == 0 || language != normalLanguage) {
        normalList = refreshCatalogue(language);
        normalLanguage = language;
    }
    if (account.present() && !account.signedIn()) {
        clearCatalogueList(normalList);
        clearCatalogueList(betaList);
        return errorReply(ReplyStatus::needsLogin, "ACCOUNT_SESSION_ENDED");
    }

    CatalogueAnswerPage page = catalogueAnswerPage(beta ? betaList : normalList, offset);
    const bool firstNormal = !beta && offset == 0;
    auto* facts = new juce::DynamicObject();
    const juce::var factsValue(facts);
    facts->setProperty("presentationVersion", 1);
    facts->setProperty("available", beta ? betaAvailable : available);
    if (!beta && limited) facts->setProperty("limited", true);
    facts->setProperty("canPreviewPreparation", canPreviewPreparation);
    if (firstNormal && isCreator) facts->setProperty("isCreator", true);
    if (!displayName.empty()) facts->setProperty("displayName", juce::String(displayName));
    facts->setProperty("origin", juce::String(originOf(catalogueSource.url)));
    if (firstNormal && appearance.isObject()) facts->setProperty("appearance", appearance);
    if (firstNormal && appearanceDraft.isObject()) facts->setProperty("appearanceDraft", appearanceDraft);
    facts->setProperty("products", page.products);

    Reply reply = errorReply(ReplyStatus::ok, "");
    reply.code = std::move(page.code);
    reply.affirmative = true;
    const std::string json = compactJson(factsValue, JsonLayout::oneLine);
    reply.payload.assign(json.begin(), json.end());
    if (firstNormal) reply.logReason = catalogueIssue;
    return reply;
}

}  // namespace torva::nexory
