#pragma once
// Reading the store's catalogue for the signed-in account, page by page.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "agent/catalogue/catalogue_page.h"
#include "agent/https/tvlic_config.h"

namespace torva::nexory {

// One form POST: url, body, extra header lines (each ended by "\r\n") and
// the largest answer body accepted.
using FormPoster = std::function<tvlic::HttpResponse(const std::string& url, const std::string& body,
                                                     const std::string& headers, std::uint32_t answerLimit)>;

// Where and how the catalogue is read.
struct CatalogueSource {
    std::string url;             // catalogUrl()
    std::string downloadOrigin;  // the download server's origin
    std::string machine;         // the machine identifier sent with every page
    FormPoster post;
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

inline constexpr std::chrono::seconds catalogueFetchBudget{35};

// The store origin followed by "/api/nexory/catalog".
std::string catalogUrl();
// The compiled-in source: the catalogue endpoint, the download origin, the
// machine identifier, and postForReply.
CatalogueSource defaultCatalogueSource();

// The form of one page request; every byte but ASCII letters, digits and
// "_-.~()" escaped as %XX.
std::string catalogForm(const std::string& token, const std::string& machine, const std::string& platform,
                        std::uint32_t offset, const std::string& language, bool beta);

// All pages of one catalogue (normal or beta). Every end but ok returns the
// status with an otherwise empty record.
CataloguePage fetchCatalogPage(const CatalogueSource& source, const std::string& token, const std::string& language,
                               bool beta);

}  // namespace torva::nexory
