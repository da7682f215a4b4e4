/*
 * Reads, writes and changes the answers to the usage question, one record per account. Each answer
 * stores a version hashed from the question's words, and consentStateOf compares it with the
 * versions it is given, so an answer to changed words no longer counts. Reading drops malformed
 * entries one at a time, while writing and the comparison in isWritingOf build on the same JSON
 * value. The functions work on records the caller holds and do no locking or file access of their
 * own.
 */
#include "app/reports/usage/usage_consent.h"
#include "common/base/json_numbers.h"

#include <sodium.h>

#include <array>

#include "app/core/new_id.h"
#include "app/look/wording.h"
#include "app/reports/usage/usage_ids.h"
#include "app/text_ids.h"
#include "common/base/json_reader.h"
#include "common/base/json_writer.h"

namespace torva::nexory::usage {
namespace {

constexpr std::string_view versionPrefix = "usage-consent-";

// The question's words in the order the version is made of; 413 belongs to
// them although the screen shows 414.
constexpr std::array<ui::Text, 10> questionRows = {
    ui::Text::usageReadyOne, ui::Text::usageReadyMany, ui::Text::usageTitle, ui::Text::usageLead,
    ui::Text::usageDetail,   ui::Text::usageWithout,   ui::Text::usageNo,    ui::Text::usageYes,
    ui::Text::usageChangeMind, ui::Text::prefFastSupport};

bool isLanguage(const juce::String& lang) { return lang == "fr" || lang == "en"; }

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    // High half first, so the byte 0x3a becomes "3a".
    for (unsigned char b : digest) {
        hex += digits[b >> 4];
        hex += digits[b & 0x0F];
    }
    return hex;
}

// The line feed keeps the borders between texts in the hash: without it "ab", "c" and "a", "bc"
// would give the same bytes. The order of the texts counts as well.
std::string wordsVersion(const std::vector<juce::String>& texts) {
    std::string bytes;
    for (const auto& text : texts) {
        bytes.append(text.toRawUTF8(), text.getNumBytesAsUTF8());
        bytes += '\n';
    }
    return std::string(versionPrefix) + sha256Hex(bytes).substr(0, 12);
}

bool isWordsVersion(std::string_view text) {
    // 26 is the 14 characters of the prefix plus 12 digits. Testing the length first also means
    // the substr below cannot start past the end.
    if (text.size() != 26 || text.substr(0, versionPrefix.size()) != versionPrefix) return false;
    for (char c : text.substr(versionPrefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::vector<juce::String> questionWords(int language) {
    const auto wording = appearance::currentWording();
    // This refers into the object behind wording, which therefore has to stay in scope for the
    // loop. Any language other than 1 reads the French table.
    const auto& table = wording->texts[language == 1 ? 1 : 0];
    std::vector<juce::String> words;
    for (const auto row : questionRows) {
        const auto n = static_cast<std::size_t>(row);
        // A row missing from the table gives an empty text instead of a read past the end; it
        // still counts in the hash through its line feed.
        words.push_back(n < table.size() ? table[n] : juce::String());
    }
    return words;
}

WordVersions questionWordVersions() { return {{"fr", wordsVersion(questionWords(0))}, {"en", wordsVersion(questionWords(1))}}; }

// Compares against the version in the language the answer was given in, so a change to the English
// words alone leaves French answers standing. An unknown account, an unknown language or an empty
// version gives none, which differs from a no.
ConsentState consentStateOf(const ConsentRecords& records, const std::string& account, const WordVersions& versions) {
    if (account.empty()) return ConsentState::none;
    const auto record = records.find(account);
    if (record == records.end()) return ConsentState::none;
    const auto version = versions.find(record->second.lang);
    if (version == versions.end() || version->second.empty() || version->second != record->second.text)
        return ConsentState::none;
    return record->second.yes ? ConsentState::yes : ConsentState::no;
}

ConsentRecords parseConsent(std::string_view text) {
    ConsentRecords records;
    const auto parsed = json::parseStrict(text);
    if (!parsed.ok || !parsed.value.isObject()) return records;
    const juce::var& v = parsed.value["v"];
    // The format number has to be the integer 1; anything else gives no records, not a partial
    // reading.
    if (!(v.isInt() || v.isInt64()) || static_cast<juce::int64>(v) != 1) return records;
    auto* accounts = parsed.value["accounts"].getDynamicObject();
    if (accounts == nullptr) return records;
    for (const auto& member : accounts->getProperties()) {
        const std::string account = member.name.toString().toStdString();
        const juce::var& entry = member.value;
        // A bad entry is skipped alone; the accounts after it are still read.
        if (!isAccountId(account) || !entry.isObject()) continue;
        const juce::var& choice = entry["choice"];
        const juce::var& lang = entry["lang"];
        if (!choice.isString() || !(choice.toString() == "yes" || choice.toString() == "no")) continue;
        if (!lang.isString() || !isLanguage(lang.toString())) continue;
        ConsentRecord record;
        record.suspended = entry["suspended"].isBool() && static_cast<bool>(entry["suspended"]);
        // Suspension outweighs the stored choice: "yes" together with suspended reads as a no.
        record.yes = choice.toString() == "yes" && !record.suspended;
        // Shortened but not checked: a text that is no current words version simply makes
        // consentStateOf answer none.
        record.text = entry["text"].isString() ? entry["text"].toString().substring(0, 64).toStdString() : std::string();
        record.lang = lang.toString().toStdString();
        const juce::var& at = entry["at"];
        // A missing or unusable time becomes 0, which puts the record among the first that
        // setAnswer removes.
        record.at = json::wholeNumber(at).value_or(0);
        const std::string usageId = entry["usageId"].isString() ? entry["usageId"].toString().toStdString() : std::string();
        record.usageId = isUsageId(usageId) ? usageId : std::string();
        // An acknowledgement without a valid usage id is not believed, so the answer reads as
        // unsent.
        record.sent = entry["sent"].isBool() && static_cast<bool>(entry["sent"]) && !record.usageId.empty();
        records[account] = record;
        if (records.size() >= maxConsentRecords) break;
    }
    return records;
}

namespace {

// The map is walked in order of account id, so equal records give the same member order, which the
// text comparison in isWritingOf relies on. Each juce::var takes a counted reference to its new
// object and frees it.
juce::var consentValue(const ConsentRecords& records) {
    auto* accounts = new juce::DynamicObject();
    for (const auto& [account, record] : records) {
        auto* o = new juce::DynamicObject();
        o->setProperty("choice", record.yes && !record.suspended ? "yes" : "no");
        o->setProperty("text", juce::String(record.text));
        o->setProperty("lang", juce::String(record.lang));
        o->setProperty("at", static_cast<juce::int64>(record.at));
        o->setProperty("sent", record.sent);
        o->setProperty("usageId", juce::String(record.usageId));
        // Written only when true; parseConsent takes a missing member as false.
        if (record.suspended) o->setProperty("suspended", true);
        accounts->setProperty(juce::Identifier(juce::String(account)), juce::var(o));
    }
    auto* root = new juce::DynamicObject();
    root->setProperty("v", 1);
    root->setProperty("accounts", juce::var(accounts));
    return juce::var(root);
}

}  // namespace

std::string writeConsent(const ConsentRecords& records) { return compactJson(consentValue(records), JsonLayout::oneLine); }

// Compares whole texts byte for byte, so an additional member, another order or other spacing
// makes the result false.
bool isWritingOf(const ConsentRecords& records, std::string_view text) {
    const juce::var value = consentValue(records);
    if (compactJson(value, JsonLayout::oneLine) == text) return true;
    const juce::String older = juce::JSON::toString(value, true, 15);
    return std::string_view(older.toRawUTF8(), older.getNumBytesAsUTF8()) == text;
}

void setAnswer(ConsentRecords& records, const std::string& account, bool yes, const std::string& language,
               const std::string& version, std::int64_t at) {
    // An invalid account or words version leaves the records as they were.
    if (!isAccountId(account) || !isWordsVersion(version)) return;
    std::string usageId;
    if (const auto existing = records.find(account); existing != records.end() && isUsageId(existing->second.usageId))
        usageId = existing->second.usageId;
    else
        usageId = newId();
    // The values follow the field order of ConsentRecord. The first false is sent, as a new answer
    // has yet to be acknowledged, and the last one lifts a suspension. Any language but "en" is
    // stored as "fr".
    records[account] = {yes, version, language == "en" ? "en" : "fr", at, false, usageId, false};
    while (records.size() > maxConsentRecords) {
        auto oldest = records.end();
        // The account just answered is passed over even if its time is the earliest. On equal
        // times the smaller account id goes, because the comparison is strict.
        for (auto it = records.begin(); it != records.end(); ++it)
            if (it->first != account && (oldest == records.end() || it->second.at < oldest->second.at)) oldest = it;
        // Erasing the end iterator is undefined, so the loop stops when no other record is left to
        // remove.
        if (oldest == records.end()) break;
        records.erase(oldest);
    }
}

}  // namespace torva::nexory::usage
