/*
 * Turns a layout value into a layout::Config, starting from the defaults and replacing only what
 * qualifies. parseLayout reads the navigation and the top bar itself and hands each default page
 * to parsePageBlocks. From there parseBlock checks a block and fieldValue its fields, while the
 * sides of a columns block go through readSide and back into parseBlock. Repeats and required
 * blocks are settled once the whole page is read, since both steps look into nested sides. Values
 * that do not qualify are skipped without a report.
 */
#include "app/look/page_layout.h"

#include <algorithm>
#include <set>

#include "app/core/text_checks.h"
#include "app/look/appearance_document.h"

namespace torva::nexory::appearance {
namespace {

const juce::StringArray& pageIds() {
    static const juce::StringArray ids{"home", "plugins", "software", "creators", "library", "help"};
    return ids;
}

const juce::StringArray& iconNames() {
    static const juce::StringArray names{"plugins", "software", "users", "grid",     "help", "search",
                                         "bell",    "download", "external", "play", "check"};
    return names;
}

// A text of nothing but spaces, newlines and tabs comes out empty, which both callers refuse.
juce::String oneLine(const juce::String& text) {
    return text.replaceCharacter('\n', ' ').replaceCharacter('\t', ' ').trim();
}

bool linkAllowed(const juce::String& url) { return httpsLinkAllowed(url.toStdString()); }

// The field's value when it qualifies for its kind, else void.
juce::var fieldValue(const BlockField& field, const juce::var& value) {
    switch (field.kind) {
        case FieldKind::text:
        case FieldKind::paragraph: {
            if (!value.isString()) return {};
            const juce::String text =
                field.kind == FieldKind::text ? oneLine(value.toString()) : value.toString().trim();
            // The length is measured after trimming, and a text that is too long is dropped, not
            // cut.
            return text.isNotEmpty() && text.length() <= field.maxLength ? juce::var(text) : juce::var();
        }
        case FieldKind::url:
            return value.isString() && linkAllowed(value.toString()) ? juce::var(value.toString()) : juce::var();
        case FieldKind::choice: {
            if (!value.isString() || value.toString().isEmpty()) return {};
            return choiceList(field.choices).contains(value.toString(), false) ? juce::var(value.toString())
                                                                                : juce::var();
        }
        case FieldKind::flag:
            return value.isBool() ? value : juce::var();
        case FieldKind::number:
            if (!isNumberValue(value)) return {};
            // A number out of range is kept at the nearest limit: with limits 0 and 10, 12 becomes
            // 10.
            return juce::var(std::clamp(static_cast<double>(value), field.minimum, field.maximum));
        case FieldKind::product:
            return value.isString() && isProductId(value.toString()) ? juce::var(value.toString()) : juce::var();
        case FieldKind::products: {
            const auto* items = value.getArray();
            if (items == nullptr) return {};
            juce::StringArray taken;
            for (const auto& item : *items) {
                // Only ids taken count towards the limit; refused and repeated ones use up no
                // place. Valid ids A, A, B give A, B.
                if (taken.size() >= maxSelectionProducts) break;
                if (item.isString() && isProductId(item.toString()) && !taken.contains(item.toString(), false))
                    taken.add(item.toString());
            }
            // A list with no usable id counts as no value, so parseBlock leaves the field out.
            if (taken.isEmpty()) return {};
            juce::Array<juce::var> list;
            for (const auto& id : taken) list.add(id);
            return list;
        }
    }
    return {};
}

// A side that is not an array reads as empty. The limit holds for each side by itself, and passing
// true for insideColumns keeps a columns block out of a side.
std::vector<layout::Block> readSide(const juce::var& side, const juce::String& page) {
    std::vector<layout::Block> blocks;
    if (const auto* items = side.getArray()) {
        for (const auto& item : *items) {
            if (static_cast<int>(blocks.size()) >= maxPageBlocks) break;
            layout::Block block;
            if (parseBlock(item, page, true, block)) blocks.push_back(std::move(block));
        }
    }
    return blocks;
}

// One set of seen types for the whole page, nested sides included.
void dropRepeats(std::vector<layout::Block>& blocks, std::set<juce::String>& seen) {
    // The first of a type wins in reading order: a block, its left side, its right side, then the
    // next block. A type missing from the schema counts as not repeatable.
    for (auto it = blocks.begin(); it != blocks.end();) {
        const BlockType* type = blockType(it->type);
        const bool repeatable = type != nullptr && type->repeatable;
        if (!repeatable && !seen.insert(it->type).second) {
            // The block's sides go with it before they are looked at, so their types are not
            // marked as seen.
            it = blocks.erase(it);
            continue;
        }
        dropRepeats(it->left, seen);
        dropRepeats(it->right, seen);
        ++it;
    }
}

bool holds(const std::vector<layout::Block>& blocks, const juce::String& type) {
    return std::any_of(blocks.begin(), blocks.end(), [&](const layout::Block& block) {
        return block.type == type || holds(block.left, type) || holds(block.right, type);
    });
}

void putBackRequired(std::vector<layout::Block>& blocks, const juce::String& page) {
    for (const auto& type : pageBlockSchema()) {
        // A required block nested in a side is enough; no second one is added at the top level.
        if (!type.required || !type.allowedOn(page) || holds(blocks, type.name)) continue;
        layout::Block block;
        block.type = type.name;
        // The place is searched anew for each type, because an insertion invalidates earlier
        // iterators. Without a "preferences" or "session" block the search gives the end, so
        // "requests" goes last.
        auto at = blocks.end();
        if (block.type == "header") {
            at = blocks.begin();
        } else if (block.type == "requests") {
            at = std::find_if(blocks.begin(), blocks.end(), [](const layout::Block& b) {
                return b.type == "preferences" || b.type == "session";
            });
        }
        blocks.insert(at, std::move(block));
    }
}

}  // namespace

// Returns false, with out untouched, when the block itself is refused. A field that does not
// qualify is merely left out of out.fields and the block still counts.
bool parseBlock(const juce::var& blockValue, const juce::String& page, bool insideColumns, layout::Block& out) {
    const juce::var typeValue = blockValue.getProperty("type", {});
    if (!typeValue.isString()) return false;
    const BlockType* type = blockType(typeValue.toString());
    if (type == nullptr || !type->allowedOn(page)) return false;
    // Stops columns inside columns, which also bounds the recursion through readSide to one level.
    if (insideColumns && typeValue.toString() == "columns") return false;

    out = {};
    out.type = type->name;
    for (const auto& field : type->fields) {
        const juce::var value = fieldValue(field, blockValue.getProperty(field.key, {}));
        if (!value.isVoid()) out.fields.set(field.key, value);
    }
    if (out.type == "columns") {
        out.left = readSide(blockValue.getProperty("left", {}), page);
        out.right = readSide(blockValue.getProperty("right", {}), page);
    }
    return true;
}

std::vector<layout::Block> parsePageBlocks(const juce::var& pageValue, const PageDefault& page) {
    const auto* items = pageValue.getArray();
    if (items == nullptr) return columnsLayout(page.blocks);
    std::vector<layout::Block> blocks;
    for (const auto& item : *items) {
        if (static_cast<int>(blocks.size()) >= maxPageBlocks) break;
        layout::Block block;
        if (parseBlock(item, page.id, false, block)) blocks.push_back(std::move(block));
    }
    // An empty array, or one whose blocks were all refused, gives the default page just as a
    // missing value does.
    if (blocks.empty()) return columnsLayout(page.blocks);
    std::set<juce::String> seen;
    // Dropping comes first: a dropped block can take a required one in its sides with it, and the
    // next step then puts that one back.
    dropRepeats(blocks, seen);
    putBackRequired(blocks, page.id);
    return blocks;
}

layout::Config parseLayout(const juce::var& layoutValue) {
    layout::Config config = defaultLayoutConfig();

    if (const auto* items = layoutValue.getProperty("nav", {}).getArray()) {
        std::vector<layout::NavEntry> nav;
        bool anyPage = false;
        for (const auto& item : *items) {
            if (static_cast<int>(nav.size()) >= maxNavEntries) break;
            layout::NavEntry entry;
            const juce::var id = item.getProperty("id", {});
            const juce::var space = item.getProperty("space", {});
            const juce::var icon = item.getProperty("icon", {});
            entry.id = id.isString() ? id.toString() : juce::String();
            entry.space = space.isBool() && static_cast<bool>(space);
            entry.icon = icon.isString() && iconNames().contains(icon.toString(), false) ? icon.toString() : juce::String();
            if (entry.id == "link") {
                const juce::var label = item.getProperty("label", {});
                const juce::var url = item.getProperty("url", {});
                entry.label = label.isString() ? oneLine(label.toString()) : juce::String();
                entry.url = url.isString() ? url.toString() : juce::String();
                // Links may repeat, unlike pages, but need a label of 1 to 40 characters and an
                // allowed address.
                if (entry.label.isEmpty() || entry.label.length() > 40 || !linkAllowed(entry.url)) continue;
            } else {
                const bool repeated = std::any_of(nav.begin(), nav.end(), [&](const auto& e) { return e.id == entry.id; });
                if (!pageIds().contains(entry.id, false) || repeated) continue;
                anyPage = true;
            }
            nav.push_back(entry);
        }
        bool spaced = false;
        // Once one entry asks for space, all entries after it carry the flag too: false, true,
        // false becomes false, true, true.
        for (auto& entry : nav) entry.space = spaced = spaced || entry.space;
        // Navigation made of links alone would lead to no page, so the default stays.
        if (anyPage) config.nav = std::move(nav);
    }

    if (const auto* items = layoutValue.getProperty("topbar", {}).getArray()) {
        juce::StringArray topbar;
        for (const auto& item : *items) {
            const juce::String name = item.isString() ? item.toString() : juce::String();
            if ((name == "updates" || name == "search" || name == "bell") && !topbar.contains(name, false))
                topbar.add(name);
        }
        // The "updates" item cannot be left out: ["bell"] becomes updates, bell, and an empty
        // array gives updates alone. When it is listed, its place is kept.
        if (!topbar.contains("updates", false)) topbar.insert(0, "updates");
        config.topbar = topbar;
    }

    // The loop walks the default pages, so ids unknown to them are ignored, and a page without a
    // value reaches parsePageBlocks as void and gets its default.
    const juce::var pages = layoutValue.getProperty("pages", {});
    for (const auto& page : defaultLayouts())
        config.pages[page.id] = parsePageBlocks(pages.getProperty(page.id, {}), page);
    return config;
}

}  // namespace torva::nexory::appearance
