/*
 * Checks one catalogue page answered by the agent and adds its products and account facts to an
 * AccountReading. readPage takes the product ids, names and next cursor from the reply's code
 * text, and the facts and product records from its payload. Pages go into the same reading in
 * rising cursor order from 0, because duplicates and the product limit are checked across pages. A
 * reply with a failed status returns stop and leaves a message in the reading, while malformed
 * ids, records or cursors raise an exception.
 */
#include "app/store/catalogue/catalogue_answer.h"

#include <mutex>
#include <set>
#include <stdexcept>

#include "app/core/program_log.h"
#include "app/core/reply_checks.h"
#include "app/core/text_checks.h"
#include "app/look/appearance_document.h"
#include "app/look/text_lookup.h"
#include "app/store/catalogue/status_texts.h"
#include "common/base/json_reader.h"
#include "common/catalogue/catalogue_product.h"
#include "common/catalogue/catalogue_text.h"

namespace torva::nexory::catalogue {
namespace {

// A refusal of a product's delivery is logged once per process, whatever the
// number of products or readings that carry it.
void logRefusalOnce(const juce::String& refusal) {
    static std::mutex mutex;
    static std::set<juce::String> logged;
    {
        // insert tells under the lock whether the text is new, so two threads cannot both log it;
        // the lock is released before log runs.
        std::lock_guard lock(mutex);
        if (!logged.insert(refusal).second) return;
    }
    log("catalogue: delivery refused (" + refusal + ")");
}

bool isInteger(const juce::var& value) { return value.isInt() || value.isInt64(); }

juce::String displayNameOf(const juce::var& value) {
    if (!value.isString()) return {};
    const juce::String name = trimText(value.toString());
    return name.length() <= maxDisplayName && !hasControlCharacter(name) ? name : juce::String();
}

// Falls back to the id when the name is absent, not text, empty or longer than 128 characters. The
// id must not be empty, since juce::Identifier asserts on that; readPage checks it first.
juce::String productNameOf(const juce::var& names, const juce::String& id) {
    const juce::var name = names.getProperty(juce::Identifier(id), {});
    if (name.isString() && name.toString().isNotEmpty() && name.toString().length() <= maxProductName) return name.toString();
    return id;
}

void readFacts(AccountReading& reading, const juce::var& facts, bool firstPage) {
    reading.available = static_cast<bool>(facts.getProperty("available", false));
    const juce::var limited = facts.getProperty("limited", {});
    reading.limited = limited.isBool() && static_cast<bool>(limited);
    // The store's Retry-After, when it refused the agent's reading.
    const juce::var retryAfter = facts.getProperty("retryAfter", {});
    // Only whole numbers from 0 to 999999 are kept, which also fit an int: 120 stays 120, while
    // -5, 1000000 or a missing value gives -1.
    reading.retryAfter = isInteger(retryAfter) && static_cast<juce::int64>(retryAfter) >= 0 &&
                                 static_cast<juce::int64>(retryAfter) <= 999999
                             ? static_cast<int>(retryAfter)
                             : -1;
    const juce::var preview = facts.getProperty("canPreviewPreparation", {});
    reading.canPreviewPreparation = preview.isBool() && static_cast<bool>(preview);
    reading.displayName = displayNameOf(facts.getProperty("displayName", {}));
    // An origin that fails the check leaves the one from an earlier page in place, unlike the
    // display name, which is overwritten with an empty text.
    if (const juce::String origin = originOf(facts.getProperty("origin", {})); origin.isNotEmpty()) reading.origin = origin;
    if (!reading.available) reading.message = ui::text(ui::Text::catalogueRetryLater);
    if (firstPage) {
        reading.appearance = appearance::validate(facts.getProperty("appearance", {}));
        reading.appearanceDraft = appearance::validate(facts.getProperty("appearanceDraft", {}));
    }
}

}  // namespace

juce::var parseField(const std::string& text) {
    auto parsed = json::parseStrict(text);
    return parsed.ok ? parsed.value : juce::var();
}

juce::String originOf(const juce::var& value) {
    if (!value.isString()) return {};
    const juce::String origin = value.toString();
    if (!origin.startsWith("https://") || !httpsLinkAllowed(origin.toStdString())) return {};
    // The search starts at 8, the length of the scheme with its slashes, so it finds the first
    // character that ends the host.
    const int hostEnd = origin.indexOfAnyOf("/?#", 8);
    if (hostEnd < 0) return origin;
    return hostEnd == origin.length() - 1 && origin.endsWithChar('/') ? origin.dropLastCharacters(1) : juce::String();
}

int readPage(AccountReading& reading, const Reply& reply, std::uint32_t cursor, std::uint32_t& nextCursor,
             const juce::String& downloadOrigin, const std::atomic<bool>* cancel) {
    if (reply.status != ReplyStatus::ok) {
        reading.message = reply.status == ReplyStatus::protocolError ? ui::text(ui::Text::catalogueReadError)
                                                                      : agentStatusTextNumber(effectiveStatus(reply));
        reading.sessionEnded = reply.code == "ACCOUNT_SESSION_ENDED";
        reading.agentLost = reply.status == ReplyStatus::agentMissing;
        return stop;
    }
    const juce::var code = parseField(reply.code);
    const juce::var ids = code.getProperty("products", {});
    const juce::var next = code.getProperty("next", {});
    const juce::var facts =
        reply.payload.empty() ? juce::var()
                              : parseField(std::string(reinterpret_cast<const char*>(reply.payload.data()), reply.payload.size()));
    if (cursor == 0) {
        const juce::var creator = facts.getProperty("isCreator", {});
        reading.isCreator = creator.isBool() && static_cast<bool>(creator);
    }
    // The facts go in before the ids are checked, so an exception below leaves the reading already
    // changed.
    if (facts.isObject()) readFacts(reading, facts, cursor == 0);
    if (!ids.isArray() || !isInteger(next)) throw std::runtime_error("Invalid catalog");

    const juce::var names = code.getProperty("names", {});
    const auto* records = facts.getProperty("products", {}).getArray();
    // A session holds one product per key; an answer that names one twice,
    // on this page or an earlier one, is refused as the agent refuses such
    // a store page.
    std::set<juce::String> known;
    for (const auto& product : reading.products) known.insert(product.key());
    for (int i = 0; i < ids.size(); ++i) {
        // Cancelling only ends the loop; the cursor is still judged below, so the return value
        // does not tell a cancelled page from a finished one.
        if (cancel != nullptr && cancel->load()) break;
        const juce::var& id = ids[i];
        if (!id.isString() || id.toString().isEmpty()) throw std::runtime_error("Invalid product");
        const juce::String productId = id.toString();
        if (!known.insert(productId).second) throw std::runtime_error("Invalid product");
        juce::var record;
        // Records match ids by position. An id without an object at its place stays as a product
        // with a void record, which counts as in the library below.
        if (records != nullptr && i < records->size() && (*records)[i].isObject()) {
            juce::String refusal;
            record = parseCatalogProduct((*records)[i], downloadOrigin, refusal);
            if (refusal.isNotEmpty()) logRefusalOnce(refusal);
            // A void result is caught here too, as its productId reads as empty.
            if (record.getProperty("productId", {}).toString() != productId) throw std::runtime_error("Mismatched product");
        }
        const bool inLibrary = record.isVoid() || static_cast<bool>(record.getProperty("inLibrary", false));
        reading.products.push_back({productNameOf(names, productId), productId, record, inLibrary});
        if (reading.products.size() > maxProducts) throw std::runtime_error("Catalogue too large");
    }

    const std::int64_t n = static_cast<juce::int64>(next);
    if (n == -1) {
        reading.complete = true;
        return complete;
    }
    // The cursor must rise, so paging cannot go round in circles: after cursor 50, a next of 100
    // is accepted, while 50 or 501 is refused.
    if (n > static_cast<std::int64_t>(cursor) && n <= maxCursor) {
        nextCursor = static_cast<std::uint32_t>(n);
        return nextPage;
    }
    throw std::runtime_error("Invalid catalog cursor");
}

}  // namespace torva::nexory::catalogue
