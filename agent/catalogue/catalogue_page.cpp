#include "agent/catalogue/catalogue_page.h"

#include <set>

#include "agent/catalogue/internal/appearance_sanitiser.h"
#include "common/catalogue/catalogue_product.h"
#include "common/catalogue/catalogue_text.h"
#include "agent/log/request_fields.h"
#include "common/base/json_reader.h"

namespace torva::nexory {
namespace {

CataloguePage failedPage() { return {}; }

// The page's own facts of presentation version 1; false fails the page.
bool readPresentationFacts(const juce::var& root, CataloguePage& page) {
    page.canPreviewPreparation = isTrue(root, "canPreviewPreparation");
    page.isCreator = isTrue(root, "isCreator");
    page.displayName = cleanText(root.getProperty("displayName", {}), 64).toStdString();
    // A member that is there counts, null included: only an absent one is absent.
    if (root.getDynamicObject()->hasProperty("nextOffset")) {
        const juce::var next = root.getProperty("nextOffset", {});
        if (!next.isInt() || static_cast<int>(next) < 1 || static_cast<int>(next) > 500) return false;
        page.nextOffset = static_cast<int>(next);
    }
    if (root.getProperty("products", {}).size() > static_cast<int>(maxPageProducts)) return false;
    page.appearance = parseAppearance(root.getProperty("appearance", {}));
    if (page.canPreviewPreparation) page.appearanceDraft = parseAppearance(root.getProperty("appearanceDraft", {}));
    return true;
}

}  // namespace

CataloguePage parseCatalogPage(const juce::String& body, const juce::String& downloadOrigin) {
    const json::Parsed parsed = json::parseStrict(json::utf8View(body));
    if (!parsed.ok || parsed.value.getDynamicObject() == nullptr) return failedPage();
    const juce::var& root = parsed.value;
    const juce::var products = root.getProperty("products", {});
    if (!products.isArray() || products.size() > static_cast<int>(maxCatalogueProducts)) return failedPage();

    CataloguePage page;
    if (root.getDynamicObject()->hasProperty("presentationVersion")) {
        const juce::var version = root.getProperty("presentationVersion", {});
        if (!((version.isInt() || version.isInt64()) && static_cast<juce::int64>(version) == 1)) return failedPage();
        page.presentation = true;
        if (!readPresentationFacts(root, page)) return failedPage();
    }

    std::set<std::string> seen;
    for (const auto& element : *products.getArray()) {
        const juce::var id = element.getProperty("productId", {});
        if (!element.isObject() || !id.isString()) return failedPage();
        const std::string productId = id.toString().toStdString();
        if (!isIdentifierUpTo(productId, 64)) return failedPage();
        if (!seen.insert(productId).second) {
            if (page.presentation) return failedPage();
            continue;
        }
        CatalogueEntry entry;
        entry.productId = productId;
        const juce::String name = cleanText(element.getProperty("name", {}), 128);
        entry.name = name.isNotEmpty() ? name.toStdString() : productId;
        juce::String issue;
        if (page.presentation) entry.product = parseCatalogProduct(element, downloadOrigin, issue);
        if (page.issue.empty()) page.issue = issue.toStdString();
        page.entries.push_back(std::move(entry));
    }
    page.status = CatalogueFetchStatus::ok;
    return page;
}

void clearCatalogueList(std::vector<CatalogueEntry>& list) {
    list.clear();
    list.shrink_to_fit();
}

}  // namespace torva::nexory
