#pragma once
// The store's compiled-in configuration: endpoint addresses made from the
// origins, the signed-session configurations and their posters, the account
// record name and the legacy statement key.
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "agent/https/tvlic_config.h"

namespace torva::nexory {

// Made once, on first use, from the store origin.
struct StoreEndpoints {
    std::string account;
    std::string catalogue;
    std::string installation;
    std::string supportToken;
    std::string usageToken;
};
const StoreEndpoints& storeEndpoints();

const char* downloadOrigin();
const char* installationUrl();
const char* supportTokenUrl();
const char* usageTokenUrl();

tvlic::ProductConfig buildServerConfig(const juce::String& name, const std::string& origin);
// Throws std::invalid_argument "Invalid product identity".
tvlic::ProductConfig nexoryServerConfig(const std::string& product);
tvlic::ProductConfig nexoryAccountConfig();

// Answers without sending when the request URL is not the captured endpoint
// (an empty endpoint refused too when refuseEmptyEndpoint) or the body is empty.
std::function<tvlic::HttpResponse(const juce::URL&, const juce::String&)> formPoster(std::string endpoint,
                                                                                     bool refuseEmptyEndpoint);

std::string accountRecordName();
std::vector<std::string> accountKeys();

}  // namespace torva::nexory
