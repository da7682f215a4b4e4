#include "updater/requests/internal/legacy_requests.h"

#include <algorithm>
#include <deque>
#include <new>

#include "common/legacy/legacy_copies.h"
#include "common/legacy/legacy_probes.h"
#include "common/legacy/legacy_store.h"
#include "common/legacy/legacy_tables.h"
#include "common/grants/pending_names.h"

namespace torva::nexory::legacywin {
namespace {

constexpr std::string_view requestPrefix = updates::pending::legacyPrefix;
constexpr std::string_view requestSuffix = updates::pending::requestSuffix;

// The middle of a legacy request name, or none.
std::optional<std::string_view> middleOf(std::string_view name) {
    if (name.size() <= 11 || !name.starts_with(requestPrefix) || !name.ends_with(requestSuffix)) return std::nullopt;
    return name.substr(requestPrefix.size(), name.size() - requestPrefix.size() - requestSuffix.size());
}

// Splits at the first '-': the token before it, and the rest after it.
std::string_view nextToken(std::string_view& text) {
    const auto dash = text.find('-');
    const std::string_view token = text.substr(0, dash);
    text = dash == std::string_view::npos ? std::string_view() : text.substr(dash + 1);
    return token;
}

bool splitFormatAndFile(std::string_view rest, LegacyRequest& request) {
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos) return false;
    request.copyFormat = rest.substr(0, dash);
    request.fileName = rest.substr(dash + 1);
    return formatRow(request.copyFormat) != nullptr && !request.fileName.empty();
}

}  // namespace

bool parseStepName(std::string_view name, LegacyRequest& request) {
    const auto middle = middleOf(name);
    if (!middle) return false;
    LegacyRequest parsed;
    if (*middle == "purge") {
        parsed.step = *middle;
        parsed.firstForm = true;
        request = parsed;
        return true;
    }
    for (const std::string_view prefix : {"programs-aside", "programs-restore", "aside", "restore"}) {
        if (middle->size() <= prefix.size() + 1 || !middle->starts_with(prefix) || (*middle)[prefix.size()] != '-')
            continue;
        parsed.step = middle->substr(0, prefix.size());
        const std::string_view rest = middle->substr(prefix.size() + 1);
        if (prefix.starts_with("programs")) {
            if (productById(rest) == nullptr) return false;
            parsed.product = rest;
        } else {
            bool found = false;
            for (const auto& product : legacyProducts) {
                if (rest.size() <= product.id.size() + 1 || !rest.starts_with(product.id) ||
                    rest[product.id.size()] != '-')
                    continue;
                const std::string_view format = rest.substr(product.id.size() + 1);
                if (formatRow(format) == nullptr) continue;
                parsed.product = rest.substr(0, product.id.size());
                parsed.format = format;
                found = true;
                break;
            }
            if (!found) return false;
        }
        parsed.firstForm = true;
        request = parsed;
        return true;
    }
    return false;
}

bool parseCopyStepName(std::string_view name, LegacyRequest& request) {
    const auto middle = middleOf(name);
    if (!middle) return false;
    LegacyRequest parsed;
    if (middle->starts_with("put-aside-")) {
        std::string_view rest = middle->substr(10);
        std::string_view token = nextToken(rest);
        if (token == "agreed") {
            parsed.agreed = true;
            token = nextToken(rest);
        }
        if (!isPlaceLabel(token)) return false;
        parsed.copyStep = middle->substr(0, 9);
        parsed.label = token;
        if (!splitFormatAndFile(rest, parsed)) return false;
    } else if (middle->starts_with("put-back-")) {
        const std::string_view rest = middle->substr(9);
        if (rest.size() <= 16 || rest[15] != '-') return false;
        parsed.stamp = rest.substr(0, 15);
        if (!hasStampForm(parsed.stamp)) return false;
        parsed.copyStep = middle->substr(0, 8);
        if (!splitFormatAndFile(rest.substr(16), parsed)) return false;
    } else {
        return false;
    }
    parsed.copyForm = true;
    request = parsed;
    return true;
}

int stepPhase(const LegacyRequest& request) {
    const std::string_view step = request.copyForm ? request.copyStep : request.step;
    if (step == "aside" || step == "put-aside") return 0;
    if (step == "programs-aside") return 1;
    if (step == "restore" || step == "put-back") return 2;
    if (step == "programs-restore") return 3;
    return 4;
}

std::string answerId(const LegacyRequest& request) {
    std::string id(requestPrefix);
    if (request.copyForm) {
        id += request.copyStep;
        if (request.copyStep == "put-aside") {
            if (request.agreed) id += "-agreed";
            id += "-" + std::string(request.label);
        } else {
            id += "-" + std::string(request.stamp);
        }
        return id + "-" + std::string(request.copyFormat) + "-" + std::string(request.fileName);
    }
    id += request.step;
    if (!request.product.empty()) id += "-" + std::string(request.product);
    if (!request.format.empty()) id += "-" + std::string(request.format);
    return id;
}

std::vector<std::string> runRequests(updates::PendingFolder& pending, const Places& places,
                                     const UninstallRoots& roots, const updates::grant::Lookup& grantLookup) {
    std::vector<std::string> lines;
    // The records' views point into these names; a deque keeps them in place.
    std::deque<std::string> names;
    std::vector<LegacyRequest> records;
    std::size_t counted = 0;

    for (const auto& listed : pending.requestNames(pendingNamesLooked)) {
        try {
            const auto narrow = parseEntryName(listed);
            if (!narrow || !narrow->starts_with(requestPrefix)) continue;
            // Requests past the pass's limit are taken unread and get no line.
            const bool overLimit = counted >= legacyRequestsPerPass;
            const auto taken = pending.take(listed, overLimit ? 0 : legacyRequestBytes);
            if (taken.state == updates::TakenFile::State::absent || overLimit) continue;
            ++counted;
            if (!taken.consumed()) {
                lines.emplace_back("legacy rejected file");
                continue;
            }
            names.push_back(*narrow);
            LegacyRequest request;
            if (!parseCopyStepName(names.back(), request) && !parseStepName(names.back(), request)) {
                names.pop_back();
                lines.emplace_back("legacy rejected name");
                continue;
            }
            request.granted = grantLookup && grantLookup(updates::grant::Kind::legacy, listed, {}).has_value();
            records.push_back(request);
        } catch (...) {
            lines.emplace_back("legacy rejected memory");
        }
    }

    std::stable_sort(records.begin(), records.end(),
                     [](const LegacyRequest& a, const LegacyRequest& b) { return stepPhase(a) < stepPhase(b); });

    bool purgeAnswered = false;
    for (const auto& request : records) {
        LegacyStepResult result;
        if (!request.granted) {
            result.word = word::denied;
        } else {
            try {
                if (request.copyForm && request.copyStep == "put-aside")
                    result = putAsideCopy(request.label, request.copyFormat, request.fileName, request.agreed, places);
                else if (request.copyForm)
                    result = putBackCopy(request.stamp, request.copyFormat, request.fileName, places);
                else if (request.step == "aside")
                    result = asideCopy(request.product, request.format, places);
                else if (request.step == "restore")
                    result = restoreCopy(request.product, request.format, places);
                else if (request.step == "programs-aside")
                    result = putAsideUninstallKey(request.product, places, roots);
                else if (request.step == "programs-restore")
                    result = restoreUninstallKey(request.product, places, roots);
                else {
                    result = purgeStore(places, nowFileTime());
                    purgeAnswered = true;
                }
            } catch (...) {
                result = LegacyStepResult{};
            }
        }
        std::string line = answerId(request) + " " + std::string(result.word);
        if (!result.detail.empty()) line += " " + result.detail;
        lines.push_back(std::move(line));
    }
    if (purgeAnswered) lines.emplace_back("legacy-level 2");
    try {
        purgeStore(places, nowFileTime());
    } catch (...) {
        // The closing purge is tidying only; its result is not an answer.
    }
    return lines;
}

std::vector<std::string> applyLegacyRequests(updates::PendingFolder& pending, std::string_view removedFolder,
                                             const updates::grant::Lookup& grantLookup,
                                             const plugins::EngineSeams& engine) {
    return runRequests(pending, servicePlaces(removedFolder, engine), UninstallRoots{}, grantLookup);
}

}  // namespace torva::nexory::legacywin
