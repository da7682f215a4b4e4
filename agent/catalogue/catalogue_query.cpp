#include "agent/catalogue/catalogue_query.h"

#include "agent/base/wipe_text.h"
#include "agent/catalogue/internal/catalogue_answer.h"
#include "common/catalogue/installation_block.h"
#include "agent/base/reply_builders.h"
#include "common/base/json_writer.h"
#include "common/tvrc/tvrc_payloads.h"

namespace torva::nexory {
namespace {

// The store origin: the catalogue address without its endpoint path.
std::string originOf(std::string url) {
    static constexpr std::string_view path = "/api/nexory/catalog";
    for (std::size_t at; (at = url.find(path)) != std::string::npos;) url.erase(at, path.size());
    return url;
}

std::vector<CatalogueEntry> refreshCatalogue(CatalogueState& state, const CatalogueSource& catalogueSource,
                                             const AccountView& account, const std::function<void()>& sessionEnded,
                                             const std::string& language) {
    state.available = false;
    state.limited = false;
    state.retryAfter = -1;
    state.canPreviewPreparation = false;
    state.isCreator = false;
    state.displayName.clear();
    state.appearance = juce::var();
    state.appearanceDraft = juce::var();
    state.catalogueIssue.clear();
    if (!account.present() || !account.signedIn()) return {};

    state.displayName = account.displayName ? account.displayName() : std::string();
    std::string token = account.accessToken ? account.accessToken() : std::string();
    CataloguePage fetched = fetchCatalogPage(catalogueSource, token, language, false);
    wipeText(token);
    if (fetched.status == CatalogueFetchStatus::sessionEnded) {
        sessionEnded();
        state.latestVersions.clear();
        return {};
    }
    state.limited = fetched.status == CatalogueFetchStatus::tooManyRequests;
    if (fetched.status != CatalogueFetchStatus::ok) {
        state.retryAfter = fetched.retryAfter;
        return {};
    }

    state.available = true;
    state.canPreviewPreparation = fetched.canPreviewPreparation;
    state.isCreator = fetched.isCreator;
    if (!fetched.displayName.empty()) state.displayName = fetched.displayName;
    state.appearance = fetched.appearance;
    state.appearanceDraft = fetched.appearanceDraft;
    state.catalogueIssue = fetched.issue;
    for (const auto& entry : fetched.entries) {
        const juce::String latest = latestVersionOf(entry.product);
        if (latest.isNotEmpty())
            state.latestVersions[entry.productId] = latest.toStdString();
        else
            state.latestVersions.erase(entry.productId);
    }
    return std::move(fetched.entries);
}

void refreshBetaCatalogue(CatalogueState& state, const CatalogueSource& catalogueSource, const AccountView& account,
                          const std::function<void()>& sessionEnded, const std::string& language) {
    clearCatalogueList(state.betaList);
    state.betaAvailable = false;
    state.betaLanguage = language;
    if (!account.present() || !account.signedIn()) return;
    std::string token = account.accessToken ? account.accessToken() : std::string();
    CataloguePage fetched = fetchCatalogPage(catalogueSource, token, language, true);
    wipeText(token);
    if (fetched.status == CatalogueFetchStatus::sessionEnded) {
        sessionEnded();
        state.latestVersions.clear();
        clearCatalogueList(state.normalList);
    } else if (fetched.status == CatalogueFetchStatus::ok) {
        state.betaAvailable = true;
        state.betaList = std::move(fetched.entries);
    }
}

}  // namespace

Reply answerCatalogQuery(CatalogueState& state, const CatalogueSource& catalogueSource, const AccountView& account,
                         const std::function<void()>& sessionEnded, std::span<const std::uint8_t> payload) {
    if (account.present() && !account.signedIn()) {
        clearCatalogueList(state.normalList);
        clearCatalogueList(state.betaList);
        state.latestVersions.clear();
        return errorReply(ReplyStatus::needsLogin, "");
    }
    std::uint32_t offset = 0;
    std::string language;
    bool beta = false;
    if (!tvrc::decodeCatalogPage(payload, offset, language, beta)) return errorReply(ReplyStatus::protocolError, "");

    if (beta) {
        if (offset == 0 || language != state.betaLanguage)
            refreshBetaCatalogue(state, catalogueSource, account, sessionEnded, language);
    } else if (offset == 0 || language != state.normalLanguage) {
        state.normalList = refreshCatalogue(state, catalogueSource, account, sessionEnded, language);
        state.normalLanguage = language;
    }
    if (account.present() && !account.signedIn()) {
        clearCatalogueList(state.normalList);
        clearCatalogueList(state.betaList);
        return errorReply(ReplyStatus::needsLogin, "ACCOUNT_SESSION_ENDED");
    }

    CatalogueAnswerPage page = catalogueAnswerPage(beta ? state.betaList : state.normalList, offset);
    const bool firstNormal = !beta && offset == 0;
    auto* facts = new juce::DynamicObject();
    const juce::var factsValue(facts);
    facts->setProperty("presentationVersion", 1);
    facts->setProperty("available", beta ? state.betaAvailable : state.available);
    if (!beta && state.limited) facts->setProperty("limited", true);
    if (!beta && !state.available && state.retryAfter >= 0) facts->setProperty("retryAfter", state.retryAfter);
    facts->setProperty("canPreviewPreparation", state.canPreviewPreparation);
    if (firstNormal && state.isCreator) facts->setProperty("isCreator", true);
    if (!state.displayName.empty()) facts->setProperty("displayName", juce::String(state.displayName));
    facts->setProperty("origin", juce::String(originOf(catalogueSource.url)));
    if (firstNormal && state.appearance.isObject()) facts->setProperty("appearance", state.appearance);
    if (firstNormal && state.appearanceDraft.isObject()) facts->setProperty("appearanceDraft", state.appearanceDraft);
    facts->setProperty("products", page.products);

    Reply reply = errorReply(ReplyStatus::ok, "");
    reply.code = std::move(page.code);
    reply.affirmative = true;
    const std::string json = compactJson(factsValue, JsonLayout::oneLine);
    reply.payload.assign(json.begin(), json.end());
    if (firstNormal) reply.logReason = state.catalogueIssue;
    return reply;
}

}  // namespace torva::nexory
