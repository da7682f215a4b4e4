#include "agent/catalogue/catalogue_query.h"

#include <optional>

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

void resetFacts(CatalogueState& state) {
    state.available = false;
    state.limited = false;
    state.retryAfter = -1;
    state.canPreviewPreparation = false;
    state.isCreator = false;
    state.displayName.clear();
    state.appearance = juce::var();
    state.appearanceDraft = juce::var();
    state.catalogueIssue.clear();
}

// The store's pages for the account, read with the request mutex released;
// nothing when the account changed meanwhile (a sign-out, another sign-in):
// those pages belong to a session that is gone.
std::optional<CataloguePage> fetchReleased(CatalogueState& state, const CatalogueSource& catalogueSource,
                                           const AccountView& account, const ReleasedStep& released,
                                           const std::string& language, bool beta) {
    std::string token = account.accessToken ? account.accessToken() : std::string();
    const std::uint64_t epoch = state.accountEpoch;
    CataloguePage fetched;
    runReleased(released, [&] { fetched = fetchCatalogPage(catalogueSource, token, language, beta); });
    wipeText(token);
    if (state.accountEpoch != epoch) return std::nullopt;
    return fetched;
}

std::vector<CatalogueEntry> refreshCatalogue(CatalogueState& state, const CatalogueSource& catalogueSource,
                                             const AccountView& account, const std::function<void()>& sessionEnded,
                                             const ReleasedStep& released, const std::string& language) {
    if (!account.present() || !account.signedIn()) {
        resetFacts(state);
        return {};
    }
    const std::string displayName = account.displayName ? account.displayName() : std::string();
    std::optional<CataloguePage> fetched = fetchReleased(state, catalogueSource, account, released, language, false);
    // The facts change only now, together with the list they describe.
    resetFacts(state);
    if (!fetched) return {};
    state.displayName = displayName;
    if (fetched->status == CatalogueFetchStatus::sessionEnded) {
        sessionEnded();
        forgetAccountLists(state);
        return {};
    }
    state.limited = fetched->status == CatalogueFetchStatus::tooManyRequests;
    if (fetched->status != CatalogueFetchStatus::ok) {
        state.retryAfter = fetched->retryAfter;
        return {};
    }

    state.available = true;
    state.canPreviewPreparation = fetched->canPreviewPreparation;
    state.isCreator = fetched->isCreator;
    if (!fetched->displayName.empty()) state.displayName = fetched->displayName;
    state.appearance = fetched->appearance;
    state.appearanceDraft = fetched->appearanceDraft;
    state.catalogueIssue = fetched->issue;
    for (const auto& entry : fetched->entries) {
        const juce::String latest = latestVersionOf(entry.product);
        if (latest.isNotEmpty())
            state.latestVersions[entry.productId] = latest.toStdString();
        else
            state.latestVersions.erase(entry.productId);
    }
    return std::move(fetched->entries);
}

void refreshBetaCatalogue(CatalogueState& state, const CatalogueSource& catalogueSource, const AccountView& account,
                          const std::function<void()>& sessionEnded, const ReleasedStep& released,
                          const std::string& language) {
    std::optional<CataloguePage> fetched;
    if (account.present() && account.signedIn())
        fetched = fetchReleased(state, catalogueSource, account, released, language, true);
    clearCatalogueList(state.betaList);
    state.betaAvailable = false;
    state.betaLanguage = language;
    if (!fetched) return;
    if (fetched->status == CatalogueFetchStatus::sessionEnded) {
        sessionEnded();
        forgetAccountLists(state);
    } else if (fetched->status == CatalogueFetchStatus::ok) {
        state.betaAvailable = true;
        state.betaList = std::move(fetched->entries);
    }
}

}  // namespace

Reply answerCatalogQuery(CatalogueState& state, const CatalogueSource& catalogueSource, const AccountView& account,
                         const std::function<void()>& sessionEnded, std::span<const std::uint8_t> payload,
                         const ReleasedStep& released) {
    if (account.present() && !account.signedIn()) {
        forgetAccountLists(state);
        return errorReply(ReplyStatus::needsLogin, "");
    }
    std::uint32_t offset = 0;
    std::string language;
    bool beta = false;
    if (!tvrc::decodeCatalogPage(payload, offset, language, beta)) return errorReply(ReplyStatus::protocolError, "");

    if (beta) {
        if (offset == 0 || language != state.betaLanguage)
            refreshBetaCatalogue(state, catalogueSource, account, sessionEnded, released, language);
    } else if (offset == 0 || language != state.normalLanguage) {
        state.normalList = refreshCatalogue(state, catalogueSource, account, sessionEnded, released, language);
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
