#pragma once
// One page of the store's catalogue answer, and the lists the agent keeps.
#include <cstdint>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory {

enum class CatalogueFetchStatus { ok = 0, failed = 1, sessionEnded = 2, tooManyRequests = 3 };

struct CatalogueEntry {
    std::string productId;  // 1 to 64 characters
    std::string name;       // the display name, or the productId
    juce::var product;      // the sanitised product; void in the earlier page layout
};

struct CataloguePage {
    CatalogueFetchStatus status = CatalogueFetchStatus::failed;
    std::vector<CatalogueEntry> entries;
    bool presentation = false;  // "presentationVersion" 1
    bool canPreviewPreparation = false;
    std::int32_t nextOffset = -1;
    std::string displayName;
    juce::var appearance;
    juce::var appearanceDraft;
    std::string issue;  // the first issue word of an installation block
    bool isCreator = false;
    int retryAfter = -1;  // seconds the store asked to wait before the next fetch (a 429 or 503), -1 when none
};

inline constexpr std::size_t maxPageProducts = 25;
inline constexpr std::size_t maxCatalogueProducts = 500;

// Parses one page answer; a failed page carries no usable content.
CataloguePage parseCatalogPage(const juce::String& body, const juce::String& downloadOrigin);

// Destroys every entry and leaves the list empty.
void clearCatalogueList(std::vector<CatalogueEntry>& list);

}  // namespace torva::nexory
