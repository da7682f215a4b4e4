/*
 * Fetches the store's catalogue page by page and joins the pages into one CataloguePage. Each
 * round builds a form with catalogForm, posts it through the source's function, checks the answer
 * and moves the offset on. A failure on a later page discards the pages already collected, so
 * callers never get a partial list as a success.
 */
#include "agent/catalogue/catalogue_fetch.h"

#include <sodium.h>

#include <set>

#include "agent/https/answer_limits.h"
#include "agent/https/https_client.h"
#include "agent/store/machine_id.h"
#include "agent/store/store_config.h"

namespace torva::nexory {
namespace {

void escapeInto(std::string& out, const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    // The byte must be unsigned, since a negative char would index before the hex table. A UTF-8
    // "é" becomes %C3%A9 and a space %20.
    for (const unsigned char c : text) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-' || c == '.' || c == '~' || c == '(' || c == ')';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
}

CataloguePage ended(CatalogueFetchStatus status, int retryAfter = -1) {
    CataloguePage page;
    page.status = status;
    page.retryAfter = retryAfter;
    return page;
}

}  // namespace

std::string catalogUrl() { return storeEndpoints().catalogue; }

CatalogueSource defaultCatalogueSource() {
    CatalogueSource source;
    source.url = catalogUrl();
    source.downloadOrigin = downloadOrigin();
    source.machine = tvlic::machineId().toStdString();
    source.post = postForReply;
    return source;
}

// Token and machine are escaped, but `platform` is inserted as it stands and must already suit a
// form. A language other than fr or en sends no locale.
std::string catalogForm(const std::string& token, const std::string& machine, const std::string& platform,
                        std::uint32_t offset, const std::string& language, bool beta) {
    std::string form = "token=";
    escapeInto(form, token);
    form += "&machine=";
    escapeInto(form, machine);
    form += "&format=presentation-v1&platform=" + platform;
    form += "&offset=" + std::to_string(offset);
    if (language == "fr" || language == "en") form += "&locale=" + language;
    if (beta) form += "&channel=beta";
    return form;
}

CataloguePage fetchCatalogPage(const CatalogueSource& source, const std::string& token, const std::string& language,
                               bool beta) {
    if (source.url.empty() || token.empty() || !source.post) return ended(CatalogueFetchStatus::failed);
    const auto start = source.now();
    CataloguePage all;
    std::set<std::string> seen;
    std::uint32_t offset = 0;
    bool previousCanPreview = false;
    while (true) {
        // The time budget is tested between requests and does not interrupt one that is running.
        if (source.now() - start >= catalogueFetchBudget) return ended(CatalogueFetchStatus::failed);
        std::string form = catalogForm(token, source.machine, "windows", offset, language, beta);
        const tvlic::HttpResponse answer = source.post(source.url, form, formContentTypeHeader, catalogueAnswerLimit);
        // The form holds the token, so it is wiped straight after the post, ahead of all the
        // returns below.
        sodium_memzero(form.data(), form.size());
        // Kept apart from the other failures so that the caller can tell an ended session from a
        // store problem.
        if (answer.status == 401) return ended(CatalogueFetchStatus::sessionEnded);
        // A busy or unavailable store may say when to come back; its answer
        // carries no body to read.
        if (answer.status == 429) return ended(CatalogueFetchStatus::tooManyRequests, answer.retryAfter);
        if (answer.status == 503) return ended(CatalogueFetchStatus::failed, answer.retryAfter);
        if (answer.timedOut || answer.noAnswer) return ended(CatalogueFetchStatus::failed);
        if (answer.status != 200) return ended(CatalogueFetchStatus::failed);

        CataloguePage page = parseCatalogPage(answer.body, juce::String(source.downloadOrigin));
        if (page.status != CatalogueFetchStatus::ok) return ended(CatalogueFetchStatus::failed);
        // Later pages must be in the presentation form and agree with the page before on the
        // preview right; otherwise the joined result would mix two different views.
        if (offset > 0 && (!page.presentation || page.canPreviewPreparation != previousCanPreview))
            return ended(CatalogueFetchStatus::failed);
        all.presentation = page.presentation;
        all.canPreviewPreparation = page.canPreviewPreparation;
        previousCanPreview = page.canPreviewPreparation;
        // These values come from the first page alone; later pages cannot change them.
        if (offset == 0) {
            all.displayName = page.displayName;
            all.isCreator = page.isCreator;
            all.appearance = page.appearance;
            all.appearanceDraft = page.appearanceDraft;
        }
        if (all.issue.empty()) all.issue = page.issue;
        const std::size_t count = page.entries.size();
        for (auto& entry : page.entries) {
            // A product seen twice, on one page or across pages, fails the whole fetch. The
            // identifier is copied into the set before the entry is moved.
            if (!seen.insert(entry.productId).second) return ended(CatalogueFetchStatus::failed);
            all.entries.push_back(std::move(entry));
        }
        if (all.entries.size() > maxCatalogueProducts) return ended(CatalogueFetchStatus::failed);
        if (page.nextOffset < 0) {
            all.status = CatalogueFetchStatus::ok;
            all.nextOffset = -1;
            return all;
        }
        // The next offset must continue exactly where this page ended: offset 100 with 50 entries
        // allows only 150. Together with the refusal of an empty page this makes each round
        // advance, so the loop cannot circle.
        if (count == 0 || static_cast<std::uint64_t>(page.nextOffset) != offset + count || page.nextOffset > 499)
            return ended(CatalogueFetchStatus::failed);
        offset = static_cast<std::uint32_t>(page.nextOffset);
    }
}

}  // namespace torva::nexory
