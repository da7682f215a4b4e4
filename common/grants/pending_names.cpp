#include "common/grants/pending_names.h"

#include "common/grants/grant.h"

namespace torva::nexory::updates::pending {
namespace {

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

bool isRequestForm(std::string_view name, std::string_view prefix) {
    return name.starts_with(prefix) && name.ends_with(requestSuffix) &&
           name.size() > prefix.size() + requestSuffix.size();
}

}  // namespace

bool isRequestName(std::string_view name) {
    if (name.starts_with(installPrefix) && name.size() > installPrefix.size()) return true;
    if (isRequestForm(name, olderPrefix) || isRequestForm(name, removePrefix) || isRequestForm(name, legacyPrefix))
        return true;
    if (sameIgnoringAsciiCase(name, keepMarker)) return true;
    for (const auto handOver : handOverNames)
        if (sameIgnoringAsciiCase(name, handOver)) return true;
    return false;
}

std::string temporaryName(std::uint64_t fileTime, std::uint32_t processId, std::uint32_t counter) {
    return std::string(temporaryPrefix) + grant::grantFileStem(fileTime, processId, counter) +
           std::string(temporarySuffix);
}

bool isTemporaryName(std::string_view name) {
    if (!name.starts_with(temporaryPrefix) || !name.ends_with(temporarySuffix)) return false;
    const std::string_view stem =
        name.substr(temporaryPrefix.size(), name.size() - temporaryPrefix.size() - temporarySuffix.size());
    if (stem.empty() || stem.size() > 64) return false;
    for (const char c : stem)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

}  // namespace torva::nexory::updates::pending
