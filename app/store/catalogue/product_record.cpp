/*
 * Reads product records, whose members may be missing or of another type, and builds search
 * matches and the home shelf from them. Text members go through textOf, so a wrong type reads as
 * empty instead of failing. Search joins several of these texts and compares them in lower case.
 * The home shelf filters the session's products, then orders them in two stable passes.
 */
#include "app/store/catalogue/product_record.h"

#include <algorithm>
#include <locale>

#include "app/look/text_lookup.h"

namespace torva::nexory::ui {
namespace {

// Numbers are accepted as text; booleans, objects, arrays and missing members give an empty
// string.
juce::String textOf(const juce::var& value) {
    if (value.isString()) return value.toString();
    if (value.isInt() || value.isInt64() || value.isDouble()) return value.toString();
    return {};
}

// Lower case by the Unicode mapping whatever the process's locale is (the
// library's own mapping follows the C locale, which leaves "É" alone).
juce::String lowerCase(const juce::String& text) {
    // Built once, on first use, and deliberately not deleted, so it stays valid until the process
    // ends.
    static const std::locale* unicode = [] {
        try {
            // The constructor throws when the system has no such locale; the null pointer then
            // selects JUCE's own mapping below.
            return new std::locale("C.UTF-8");
        } catch (const std::runtime_error&) {
            return static_cast<std::locale*>(nullptr);
        }
    }();
    if (unicode == nullptr) return text.toLowerCase();
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(*unicode);
    std::wstring wide = text.toWideCharPointer();
    // Maps one character to one character in place, so the length stays the same.
    ctype.tolower(wide.data(), wide.data() + wide.size());
    return juce::String(wide.c_str());
}

}  // namespace

juce::String ProductState::field(const char* member) const { return textOf(product.getProperty(member, {})); }

juce::var ProductState::installation() const {
    const juce::var descriptor = product.getProperty("installation", {});
    return descriptor.isObject() ? descriptor : juce::var();
}

bool ProductState::hasInstallation() const { return product.getProperty("installation", {}).isObject(); }

bool ProductState::isFree() const {
    const juce::var free = product.getProperty("free", {});
    // Strict on type: a 1 or the text "true" does not make a product free.
    return product.isObject() && free.isBool() && static_cast<bool>(free);
}

// Each word of the search must occur somewhere, in any order and also inside longer words. "warm
// eq" finds a product named "EQ One" with "warm" in its tagline. An empty search matches
// everything.
bool ProductState::matches(const juce::String& search) const {
    const juce::String haystack = lowerCase(name + " " + key() + " " + field("tagline") + " " + field("category") + " " +
                                   creatorField(*this, "name"));
    const juce::String query = lowerCase(search);
    // Split at every space: doubled spaces give empty pieces, which always occur.
    int start = 0;
    while (true) {
        const int space = query.indexOfChar(start, ' ');
        const juce::String piece = query.substring(start, space < 0 ? query.length() : space);
        if (piece.isNotEmpty() && !haystack.contains(piece)) return false;
        if (space < 0) return true;
        start = space + 1;
    }
}

juce::String creatorField(const ProductState& product, const char* member) {
    return textOf(product.product.getProperty("creator", {}).getProperty(member, {}));
}

juce::String kindText(const ProductState& product) {
    const juce::String kind = product.field("kind");
    if (kind == "desktop_app") return text(Text::kindSoftware);
    if (kind == "digital_content") return text(Text::kindContent);
    return {};
}

bool isPreparation(const ProductState& product) {
    return static_cast<bool>(product.product.getProperty("isPreparation", false));
}


// The result points into session.products, so the session must outlive it and its product list
// must not change meanwhile.
std::vector<const ProductState*> homeShelf(const Session& session, const juce::StringArray& promotedKeys) {
    const bool preparationsShown = session.mayPreviewPreparations && session.showPreparations;
    std::vector<const ProductState*> shelf;
    for (const auto& product : session.products) {
        if (product.field("kind") == "desktop_app" || !session.shows(product)) continue;
        const juce::String stage = product.field("stage");
        // A beta stays when it is in the library and, if it is a preparation, preparations are
        // being shown.
        if ((stage == "beta_closed" || stage == "beta_public") &&
            !(product.inLibrary && !(isPreparation(product) && !preparationsShown)))
            continue;
        shelf.push_back(&product);
    }
    // Stable, so products keep the session's order within each group.
    std::stable_partition(shelf.begin(), shelf.end(),
                          [&](const ProductState* p) { return promotedKeys.contains(p->key()); });
    // The first place is left alone, and the guard keeps begin() + 1 within the shelf. With
    // promoted P1 and P2 both owned and B not owned, P1 P2 B becomes P1 B P2.
    if (shelf.size() > 1)
        std::stable_partition(shelf.begin() + 1, shelf.end(), [](const ProductState* p) { return !p->inLibrary; });
    return shelf;
}

juce::String joinWithDot(const juce::String& a, const juce::String& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return a + juce::String::fromUTF8(" \xc2\xb7 ") + b;
}

}  // namespace torva::nexory::ui
