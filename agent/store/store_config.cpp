#include "agent/store/store_config.h"

#include <sodium.h>

#include <stdexcept>

#include "agent/https/answer_limits.h"
#include "agent/https/https_client.h"
#include "agent/store/store_settings.h"

namespace torva::nexory {
namespace {

bool isProductIdentity(const std::string& product) {
    if (product.empty() || product.size() > 64) return false;
    const auto alnum = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (!alnum(product.front())) return false;
    for (const char c : product)
        if (!alnum(c) && c != '-' && c != '.' && c != '_') return false;
    return true;
}

}  // namespace

const StoreEndpoints& storeEndpoints() {
    static const StoreEndpoints endpoints = [] {
        const std::string origin = settings::storeOrigin;
        return StoreEndpoints{origin + settings::accountPath, origin + settings::cataloguePath,
                              origin + settings::installationPath, origin + settings::supportTokenPath,
                              origin + settings::usageTokenPath};
    }();
    return endpoints;
}

const char* downloadOrigin() { return settings::downloadOrigin; }
const char* installationUrl() { return storeEndpoints().installation.c_str(); }
const char* supportTokenUrl() { return storeEndpoints().supportToken.c_str(); }
const char* usageTokenUrl() { return storeEndpoints().usageToken.c_str(); }

std::function<tvlic::HttpResponse(const juce::URL&, const juce::String&)> formPoster(std::string endpoint,
                                                                                     bool refuseEmptyEndpoint) {
    return [endpoint = std::move(endpoint), refuseEmptyEndpoint](const juce::URL& url, const juce::String& body) {
        if ((refuseEmptyEndpoint && endpoint.empty()) || url.toString(true).toStdString() != endpoint ||
            body.isEmpty())
            return tvlic::HttpResponse{};
        std::string bytes = body.toStdString();
        tvlic::HttpResponse response = postForReply(endpoint, bytes, formContentTypeHeader, accountAnswerLimit);
        sodium_memzero(bytes.data(), bytes.size());
        return response;
    };
}

tvlic::ProductConfig buildServerConfig(const juce::String& name, const std::string& origin) {
    tvlic::ProductConfig config = tvlic::defaultConfig();
    config.name = name;
    config.issuer = settings::statementIssuer;
    if (!origin.empty()) {
        std::string base = origin.find("://") != std::string::npos ? origin : settings::schemePrefix + origin;
        while (!base.empty() && base.back() == '/') base.pop_back();
        config.endpoint = juce::String(base + settings::serverEndpointPath);
    } else {
        config.endpoint = settings::defaultServerEndpoint;
    }
    return config;
}

tvlic::ProductConfig nexoryServerConfig(const std::string& product) {
    if (!isProductIdentity(product)) throw std::invalid_argument("Invalid product identity");
    tvlic::ProductConfig config = buildServerConfig(juce::String(product), settings::storeOrigin);
    config.keys = {settings::accountStatementKeyPem};
    config.connectivityCheckUrl = {};
    config.poster = formPoster(config.endpoint.toStdString(), false);
    return config;
}

tvlic::ProductConfig nexoryAccountConfig() {
    tvlic::ProductConfig config = nexoryServerConfig(settings::accountProductName);
    config.endpoint = juce::String(storeEndpoints().account);
    config.poster = formPoster(storeEndpoints().account, true);
    return config;
}

std::string accountRecordName() { return std::string("nexory-account-session-v1-") + settings::accountRecordSuffix; }

std::vector<std::string> accountKeys() { return {settings::legacyAccountKeyPem}; }

}  // namespace torva::nexory
