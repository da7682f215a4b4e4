#pragma once
// One answer page of the catalogue query: the code text (identifiers, names,
// next index) cut to 20 products and 4096 bytes, and the page's products.
#include <cstdint>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "agent/catalogue/catalogue_page.h"

namespace torva::nexory {

inline constexpr std::size_t maxAnswerProducts = 20;
inline constexpr std::size_t maxCodeBytes = 4096;

struct CatalogueAnswerPage {
    std::string code;              // compact JSON {"names", "products", "next"}
    juce::Array<juce::var> products;  // the kept entries' product values
};

CatalogueAnswerPage catalogueAnswerPage(const std::vector<CatalogueEntry>& list, std::uint32_t offset);

}  // namespace torva::nexory
