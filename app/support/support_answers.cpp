/*
 * Turns the store's JSON answers into records, or into nothing when a required member is missing
 * or malformed. Bodies go through parseAnswer first; its void result makes member return void as
 * well, so a broken body fails the same checks as a missing member. Ids, numbers, times and
 * authors are required, while kind, status and flags fall back to a default. One bad element among
 * those read rejects the whole list. No state is kept between calls.
 */
#include "app/support/support_answers.h"

#include <set>

#include "app/core/text_checks.h"
#include "app/support/text_cleaning.h"
#include "common/base/civil_date.h"
#include "common/base/json_reader.h"

using juce::juce_wchar;

namespace torva::nexory::inbox {
namespace {

// Used both by the scan in shapeAllowed and as the parser's own depth limit, so the two agree.
constexpr int mostLevels = 16;
// The largest 32-bit signed value, so a number that passed readInteger can be cast to int without
// loss.
constexpr std::int64_t largestNumber = 2147483647;

// A NUL byte anywhere, or more than 16 arrays and objects open at once.
bool shapeAllowed(std::string_view body) {
    // Only counts openings and closings; whether the brackets match is left to the parser.
    // Brackets inside strings are ignored. Sixteen nested arrays pass, and the seventeenth "["
    // fails at once.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\0') return false;
        if (inString) {
            if (c == '\\') {
                // Steps over the escaped character, so that an escaped quote does not end the
                // string. The skipped byte still has to be checked for NUL, since the loop will
                // not see it again.
                if (++i < body.size() && body[i] == '\0') return false;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > mostLevels) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

bool isCodeText(const juce::String& text) {
    if (text.isEmpty() || text.length() > 64) return false;
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const juce_wchar c = p.getAndAdvance();
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

// The text form of a plain member: strings and integers; nothing for the rest.
juce::String textForm(const juce::var& value) {
    if (value.isString()) return value.toString();
    if (value.isInt() || value.isInt64()) return value.toString();
    return {};
}

// Gives void for a value that is not an object as well as for a missing name, so callers can pass
// it any var without checking first.
juce::var member(const juce::var& object, const char* name) {
    const auto* dynamic = object.getDynamicObject();
    return dynamic != nullptr ? dynamic->getProperty(name) : juce::var();
}

// Only a JSON true counts; the number 1 or the string "true" reads as false.
bool isTrue(const juce::var& value) { return value.isBool() && static_cast<bool>(value); }

// Returns -1 at the first character that is not a digit. The range checks in readTime start at 0
// or higher, so they reject it without a separate test.
int digitsAt(const juce::String& text, int start, int count) {
    int value = 0;
    for (int i = start; i < start + count; ++i) {
        const juce_wchar c = text[i];
        if (c < '0' || c > '9') return -1;
        value = value * 10 + static_cast<int>(c - '0');
    }
    return value;
}

// The fields that a summary and a thread share.
template <typename Record>
void readShared(const juce::var& object, Record& record) {
    record.kind = kindOf(member(object, "kind"));
    record.productId = cleanMember(member(object, "productId"), 190);
    record.title = cleanMember(member(object, "title"), 200);
    record.subject = cleanMember(member(object, "subject"), 200);
    record.firstLine = cleanMember(member(object, "firstLine"), 81);
    record.diagnosticSent = isTrue(member(object, "diagnosticSent"));
    record.status = statusOf(member(object, "status"));
}

std::optional<Message> readMessage(const juce::var& element, std::int64_t previousId) {
    if (!element.isObject()) return std::nullopt;
    const auto id = readInteger(member(element, "id"), 1, largestMessageId);
    const auto at = readTime(member(element, "at"));
    const auto from = authorOf(member(element, "from"));
    // Ids must rise strictly, so a repeated or out-of-order message is refused, and readMessages
    // then gives up the whole thread.
    if (!id || !at || !from || *id <= previousId) return std::nullopt;
    Message message;
    message.id = *id;
    message.at = *at;
    message.from = *from;
    if (*from == studio) message.studio = cleanMember(member(element, "studio"), 120);
    message.body = cleanMember(member(element, "body"), 20000, true);
    if (const auto* files = member(element, "files").getArray()) {
        for (const auto& file : *files) {
            // Files past the tenth are dropped without failing the message.
            if (static_cast<int>(message.files.size()) == mostFiles) break;
            MessageFile entry;
            entry.name = cleanMember(member(file, "name"), 200);
            // A file entry is never a reason to refuse the message: a missing name becomes "image"
            // and an unreadable size becomes 0.
            if (entry.name.isEmpty()) entry.name = "image";
            entry.size = readInteger(member(file, "size"), 0, largestMessageId).value_or(0);
            message.files.push_back(entry);
        }
    }
    return message;
}

}  // namespace

bool isThreadId(const juce::String& text) {
    if (text.length() != 36) return false;
    for (int i = 0; i < 36; ++i) {
        const juce_wchar c = text[i];
        // The hyphen places of the 8-4-4-4-12 form. Elsewhere only lower-case hexadecimal digits
        // pass, so an upper-case UUID is refused.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

juce::var parseAnswer(std::string_view body) {
    if (body.empty() || !shapeAllowed(body) || !isUtf8(body.data(), body.size())) return {};
    json::Limits limits;
    limits.maxDepth = mostLevels;
    auto parsed = json::parseStrict(body, limits);
    return parsed.ok ? parsed.value : juce::var();
}

std::string answerCode(std::string_view body) {
    const juce::var code = member(parseAnswer(body), "code");
    const juce::String text = code.isString() ? code.toString() : juce::String();
    // "-" is not a character isCodeText allows, so the fallback can't be mistaken for a code the
    // store sent.
    return isCodeText(text) ? text.toStdString() : std::string("-");
}

std::string readRequestId(std::string_view body) {
    // An integer requestId is accepted too: 1234 gives " ref 1234". The leading space lets
    // describeAnswer append the result directly.
    const juce::String id = textForm(member(parseAnswer(body), "requestId"));
    if (id.isEmpty() || id.length() > 64 || !id.containsOnly("0123456789abcdefABCDEF-")) return {};
    return " ref " + id.toStdString();
}

std::optional<std::int64_t> readInteger(const juce::var& value, std::int64_t lowest, std::int64_t highest) {
    // A double, a bool or a string gives nullopt even when its value is a whole number in range.
    if (!value.isInt() && !value.isInt64()) return std::nullopt;
    const auto number = static_cast<std::int64_t>(static_cast<juce::int64>(value));
    if (number < lowest || number > highest) return std::nullopt;
    return number;
}

std::optional<std::int64_t> readTime(const juce::var& value) {
    if (!value.isString()) return std::nullopt;
    const juce::String text = value.toString();
    // The length is tested first, so the fixed positions read here and by digitsAt all lie inside
    // the text.
    if (text.length() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2);
    // A second of 60 is let through for leap seconds and gives the same time as second 0 of the
    // next minute.
    if (year < 2000 || year > 2200 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    // The day is checked against 1 to 31 only: the 30th of February rolls into March.
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // For 2000-01-01T00:01:05Z the day count is 10957, which makes 15778081 minutes and, with the
    // 5 seconds, 946684865000 milliseconds. days is 64-bit, which keeps the products from
    // overflowing an int.
    return ((days * 24 + hour) * 60 + minute) * 60000 + std::int64_t{second} * 1000;
}

// A word not listed here maps to unknownStatus instead of failing, so a new status does not make
// the answer unreadable.
int statusOf(const juce::var& word) {
    if (!word.isString()) return unknownStatus;
    const juce::String text = word.toString();
    if (text == "waiting_customer") return waitingCustomer;
    if (text == "waiting_studio") return waitingStudio;
    if (text == "resolved") return resolved;
    if (text == "closed") return closedStatus;
    return unknownStatus;
}

int kindOf(const juce::var& word) {
    if (!word.isString()) return otherKind;
    const juce::String text = word.toString();
    if (text == "technical") return technical;
    if (text == "licence") return licence;
    if (text == "machine") return machine;
    if (text == "billing") return billing;
    return otherKind;
}

// Unlike statusOf and kindOf this has no fallback: an unknown author makes readMessage and
// readSummary refuse their element.
std::optional<int> authorOf(const juce::var& word) {
    if (!word.isString()) return std::nullopt;
    const juce::String text = word.toString();
    if (text == "you") return you;
    if (text == "harbelle") return harbelle;
    if (text == "studio") return studio;
    return std::nullopt;
}

std::optional<ThreadSummary> readSummary(const juce::var& element) {
    if (!element.isObject()) return std::nullopt;
    const juce::var id = member(element, "id");
    const auto number = readInteger(member(element, "number"), 1, largestNumber);
    const auto lastAt = readTime(member(element, "lastAt"));
    // 0 is allowed here, although the ids of messages start at 1.
    const auto lastReply = readInteger(member(element, "lastReply"), 0, largestMessageId);
    const auto lastFrom = authorOf(member(element, "lastFrom"));
    if (!id.isString() || !isThreadId(id.toString()) || !number || !lastAt || !lastReply || !lastFrom)
        return std::nullopt;
    ThreadSummary summary;
    summary.id = id.toString();
    summary.number = static_cast<int>(*number);
    readShared(element, summary);
    summary.lastAt = *lastAt;
    summary.lastReply = *lastReply;
    summary.lastFrom = *lastFrom;
    summary.excerpt = cleanMember(member(element, "excerpt"), 200);
    return summary;
}

std::optional<ThreadList> readThreads(std::string_view body) {
    const juce::var answer = parseAnswer(body);
    // Points into the array that answer holds, so answer has to stay alive for the whole loop.
    const auto* elements = member(answer, "threads").getArray();
    if (!answer.isObject() || elements == nullptr) return std::nullopt;
    ThreadList list;
    bool cut = false;
    std::set<juce::String> ids;
    for (const auto& element : *elements) {
        // Elements past the thirtieth are not read at all, so a malformed one there only sets the
        // cut flag.
        if (static_cast<int>(list.threads.size()) == mostThreads) {
            cut = true;
            continue;
        }
        auto summary = readSummary(element);
        // insert reports false for an id already seen, so a duplicate thread rejects the list just
        // as a malformed one does.
        if (!summary || !ids.insert(summary->id).second) return std::nullopt;
        list.threads.push_back(std::move(*summary));
    }
    list.more = cut || isTrue(member(answer, "more"));
    // A count from 0 to 1000 is accepted but capped at 3, so 7 becomes 3; a missing or
    // out-of-range one leaves the default.
    if (const auto images = readInteger(member(answer, "images"), 0, 1000)) list.images = static_cast<int>(std::min<std::int64_t>(*images, 3));
    return list;
}

std::optional<Thread> readMessages(std::string_view body, const juce::String& expectedId) {
    const juce::var answer = parseAnswer(body);
    const auto* elements = member(answer, "messages").getArray();
    const auto number = readInteger(member(answer, "number"), 1, largestNumber);
    // The answer must carry the id that was asked for, so messages of another thread are not taken
    // for this one.
    if (!answer.isObject() || elements == nullptr || !number || !isThreadId(expectedId) ||
        textForm(member(answer, "id")) != expectedId)
        return std::nullopt;
    Thread thread;
    thread.id = expectedId;
    thread.number = static_cast<int>(*number);
    readShared(answer, thread);
    thread.sharedWithStudio = isTrue(member(answer, "sharedWithStudio"));
    thread.cut = isTrue(member(answer, "cut")) || elements->size() > mostMessages;
    thread.studio = cleanMember(member(answer, "studio"), 120);
    // Keeps the last messages, where readThreads keeps the first threads: of 53, first is 3 and
    // the remaining 50 are read. The skipped ones are neither checked nor counted in the id order.
    const int first = std::max(0, elements->size() - mostMessages);
    std::int64_t previous = 0;
    for (int i = first; i < elements->size(); ++i) {
        auto message = readMessage(elements->getReference(i), previous);
        if (!message) return std::nullopt;
        previous = message->id;
        thread.messages.push_back(std::move(*message));
    }
    return thread;
}

}  // namespace torva::nexory::inbox
