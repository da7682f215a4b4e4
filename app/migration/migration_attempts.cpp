#include "app/migration/migration_attempts.h"

#include <algorithm>
#include "common/base/json_writer.h"
#include "common/base/json_numbers.h"

#include "app/store/settings/settings_file.h"
#include "common/legacy/legacy_tables.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::migration {
namespace {

constexpr std::size_t attemptsFileLimit = 262144;

std::string attemptsFile(const std::string& folder) { return platform::joinPath(folder, "migration-attempts.json"); }

juce::String textOf(const juce::var& object, const char* key, int limit) {
    const juce::var value = object.getProperty(key, {});
    return value.isString() ? value.toString().substring(0, limit) : juce::String();
}

juce::String currentName(const juce::String& identity) {
    const auto* row = legacywin::productById(identity.toStdString());
    return row != nullptr ? juce::String(row->familyName.data(), row->familyName.size()) : juce::String();
}

juce::var attemptValue(const Attempt& attempt) {
    auto* object = new juce::DynamicObject();
    const juce::var value(object);
    object->setProperty("at", static_cast<juce::int64>(attempt.at));
    object->setProperty("outcome", attempt.outcome);
    object->setProperty("failure", attempt.failure);
    object->setProperty("betas", attempt.betas);
    object->setProperty("failures", attempt.failures);
    object->setProperty("nexory", attempt.nexory);
    if (attempt.note.isNotEmpty()) object->setProperty("note", attempt.note);
    juce::Array<juce::var> steps;
    for (const auto& step : attempt.steps) {
        auto* entry = new juce::DynamicObject();
        entry->setProperty("product", step.product);
        entry->setProperty("identity", step.identity);
        entry->setProperty("state", step.state);
        if (step.format.isNotEmpty()) entry->setProperty("format", step.format);
        steps.add(juce::var(entry));
    }
    object->setProperty("steps", steps);
    return value;
}

}  // namespace

std::vector<Attempt> loadAttempts(const std::string& settingsFolder) {
    std::vector<Attempt> attempts;
    if (settingsFolder.empty()) return attempts;
    const std::string file = attemptsFile(settingsFolder);
    const auto info = platform::fileInfo(file);
    if (!info || info->kind != platform::EntryKind::file || info->size > attemptsFileLimit) return attempts;
    const juce::var root = settingsfile::read(file, attemptsFileLimit);
    const auto* list = root.getProperty("attempts", {}).getArray();
    if (list == nullptr) return attempts;
    for (const auto& item : *list) {
        if (!item.isObject()) continue;
        Attempt attempt;
        const juce::var at = item.getProperty("at", {});
        attempt.at = json::wholeNumber(at).value_or(0);
        attempt.outcome = textOf(item, "outcome", 32);
        attempt.failure = textOf(item, "failure", 32);
        const juce::var betas = item.getProperty("betas", {});
        attempt.betas = betas.isBool() && static_cast<bool>(betas);
        const juce::var failures = item.getProperty("failures", {});
        attempt.failures = failures.isInt() || failures.isInt64()
                               ? static_cast<int>(juce::jlimit<juce::int64>(0, 1000, static_cast<juce::int64>(failures)))
                               : 0;
        attempt.nexory = textOf(item, "nexory", 24);
        attempt.note = textOf(item, "note", 400);
        if (const auto* steps = item.getProperty("steps", {}).getArray())
            for (const auto& step : *steps) {
                if (attempt.steps.size() == attemptSteps) break;
                if (!step.isObject()) continue;
                attempt.steps.push_back({textOf(step, "product", 48), textOf(step, "identity", 48),
                                         textOf(step, "state", 16), textOf(step, "format", 8)});
            }
        if (attempt.at > 0 && attempt.outcome.isNotEmpty()) attempts.push_back(std::move(attempt));
    }
    if (attempts.size() > attemptsKept) attempts.erase(attempts.begin(), attempts.end() - attemptsKept);
    return attempts;
}

bool recordAttempt(const std::string& settingsFolder, Attempt attempt, std::string* error) {
    const auto fail = [error](const char* text) {
        if (error != nullptr) *error = text;
        return false;
    };
    if (settingsFolder.empty()) return fail("no settings folder");
    auto attempts = loadAttempts(settingsFolder);
    attempt.note = attempt.note.substring(0, 400);
    if (attempt.steps.size() > attemptSteps) attempt.steps.resize(attemptSteps);
    attempts.push_back(std::move(attempt));
    if (attempts.size() > attemptsKept) attempts.erase(attempts.begin(), attempts.end() - attemptsKept);

    juce::Array<juce::var> list;
    for (const auto& entry : attempts) list.add(attemptValue(entry));
    auto* root = new juce::DynamicObject();
    const juce::var rootValue(root);
    root->setProperty("attempts", list);
    std::string textValue = compactJson(rootValue, JsonLayout::indented);
    textValue.erase(std::remove(textValue.begin(), textValue.end(), '\r'), textValue.end());

    if (platform::createFolders(settingsFolder) != platform::winerr::success) return fail("settings folder not made");
    if (platform::writeFileReplacing(attemptsFile(settingsFolder), textValue, ".writing") != platform::winerr::success)
        return fail("file not written");
    return true;
}

int pendingAside(const std::string& settingsFolder) {
    if (settingsFolder.empty()) return 2;
    const std::string file = platform::joinPath(settingsFolder, "migration.json");
    const auto info = platform::fileInfo(file);
    if (!info || info->kind == platform::EntryKind::missing) return 0;
    if (info->kind != platform::EntryKind::file || info->size > journalFileLimit) return 2;
    const juce::var root = settingsfile::read(file, journalFileLimit);
    if (!root.isObject() || json::wholeNumber(root.getProperty("v", 0)) != 1) return 2;
    const juce::var records = root.getProperty("records", {});
    if (!records.isVoid() && !records.isArray()) return 2;
    for (const auto& record : readJournal(settingsFolder).records)
        if (record.state == "started" || record.state == "aside") return 1;
    return 0;
}

std::set<juce::String> migratedProducts(const Journal& journal, const std::vector<Attempt>& attempts) {
    std::set<juce::String> products;
    for (const auto& attempt : attempts)
        for (const auto& step : attempt.steps) {
            if (step.state != "done") continue;
            const juce::String name = currentName(step.identity);
            products.insert(name.isNotEmpty() ? name : step.product);
        }
    for (const auto& record : journal.records)
        if (record.operation.isEmpty() && record.state == "installed")
            if (const juce::String name = currentName(record.identity); name.isNotEmpty()) products.insert(name);
    return products;
}

}  // namespace torva::nexory::migration
