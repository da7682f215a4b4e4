#pragma once
// What the catalogue query keeps between requests, which the update query
// and the delivery grants read: the lists read from the store with their
// languages, the account's facts of the first page, and the latest
// installable version of each product. Only the thread that holds the
// request mutex touches it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "agent/catalogue/catalogue_page.h"

namespace torva::nexory {

struct CatalogueState {
    std::vector<CatalogueEntry> normalList;
    std::string normalLanguage;
    std::vector<CatalogueEntry> betaList;
    std::string betaLanguage;
    bool betaAvailable = false;
    std::map<std::string, std::string> latestVersions;
    bool available = false;
    bool limited = false;
    int retryAfter = -1;  // the store's Retry-After of the last normal refresh, -1 when none
    bool canPreviewPreparation = false;
    bool isCreator = false;
    std::string displayName;
    std::string catalogueIssue;
    juce::var appearance;
    juce::var appearanceDraft;
    // Counts the ends and starts of account sessions: the store is read with
    // the request mutex released, and a reading that saw another count than
    // the one it started with belongs to a session that is gone.
    std::uint64_t accountEpoch = 0;
};

// Drops the lists and latest versions read for a session that just ended or
// was replaced, and counts the change.
void forgetAccountLists(CatalogueState& state);

}  // namespace torva::nexory
