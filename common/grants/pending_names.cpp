/*
 * Recognises, splits and builds the names of the pending folder by plain string work; only
 * drawAttempt goes to the platform, for a GUID. Hand-over names all rest on subjectOfStem:
 * handOverParts strips the extension and asks it for the subject, and isRequestName and
 * isSetFileName build on that result. The attempts and file names in the returned parts are views
 * into the caller's text, which must outlive them.
 */
#include "common/grants/pending_names.h"

#include "common/base/sha256_hex.h"
#include "common/grants/grant.h"
#include "platform/base/guids.h"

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
    // Strictly longer than prefix and suffix together, so "remove-.req" with nothing in between is
    // no request.
    return name.starts_with(prefix) && name.ends_with(requestSuffix) &&
           name.size() > prefix.size() + requestSuffix.size();
}

}  // namespace

bool isRequestName(std::string_view name) {
    // An install name ends in the plug-in's file name and therefore needs no ".req". Only the bare
    // prefix is turned away here; installRequestParts looks at the rest.
    if (name.starts_with(installPrefix) && name.size() > installPrefix.size()) return true;
    if (isRequestForm(name, olderPrefix) || isRequestForm(name, removePrefix) || isRequestForm(name, legacyPrefix))
        return true;
    if (sameIgnoringAsciiCase(name, keepMarker)) return true;
    return handOverParts(name).has_value();
}

std::string_view subjectOfStem(std::string_view stem) {
    // "updater" also begins with "update", but the leftover "r" is neither empty nor a dash with
    // 32 digits, so the loop goes on to the longer subject. The constant is returned, not the
    // caller's spelling: "UPDATE" yields "update".
    for (const auto subject : handOverSubjects) {
        if (stem.size() < subject.size() || !sameIgnoringAsciiCase(stem.substr(0, subject.size()), subject)) continue;
        const std::string_view rest = stem.substr(subject.size());
        if (rest.empty()) return subject;
        if (rest.size() != attemptDigits + 1 || rest[0] != '-') continue;
        bool hex = true;
        // Unlike the subject, the attempt is not folded: upper-case hex digits do not count.
        for (const char c : rest.substr(1)) hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
        if (hex) return subject;
    }
    return {};
}

std::optional<HandOverParts> handOverParts(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view stem = name.substr(0, dot);
    const std::string_view extension = name.substr(dot + 1);
    const std::string_view subject = subjectOfStem(stem);
    if (subject.empty()) return std::nullopt;
    // The plain comparison with "update" is enough because subject is already the lower-case
    // constant.
    const bool known = sameIgnoringAsciiCase(extension, "zip") || sameIgnoringAsciiCase(extension, "sig") ||
                       (subject == "update" && sameIgnoringAsciiCase(extension, "version"));
    if (!known) return std::nullopt;
    // The extra 1 skips the dash, which subjectOfStem has verified for any stem longer than its
    // subject.
    const std::string_view attempt = stem.size() > subject.size() ? stem.substr(subject.size() + 1) : std::string_view();
    return HandOverParts{subject, attempt, stem};
}

std::string_view subjectOfSetFolder(std::string_view name) {
    // A stem equal to its subject has no attempt, so a folder named just "update" gives an empty
    // result.
    const std::string_view subject = subjectOfStem(name);
    return subject.size() < name.size() ? subject : std::string_view();
}

bool isSetFileName(std::string_view subject, std::string_view name) {
    // Inside a set folder only the fixed names count: "update.zip" fits the subject "update",
    // while a name carrying an attempt does not.
    const auto parts = handOverParts(name);
    return parts && parts->attempt.empty() && sameIgnoringAsciiCase(parts->subject, subject);
}

std::string handOverStem(std::string_view subject, std::string_view attempt) {
    std::string stem(subject);
    if (!attempt.empty()) {
        stem += '-';
        stem += attempt;
    }
    return stem;
}

std::string installRequestName(std::string_view formatId, std::string_view attempt, std::string_view fileName) {
    std::string name(installPrefix);
    name += formatId;
    name += '-';
    if (!attempt.empty()) {
        name += attempt;
        name += '_';
    }
    name += fileName;
    return name;
}

std::optional<InstallRequestParts> installRequestParts(std::string_view name) {
    if (!name.starts_with(installPrefix)) return std::nullopt;
    const std::string_view rest = name.substr(installPrefix.size());
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    InstallRequestParts parts{rest.substr(0, dash), {}, rest.substr(dash + 1)};
    const std::string_view after = parts.fileName;
    // The size test keeps the index in range. If the first 32 characters are not all lower-case
    // hex, they stay part of the file name, which is how the form without an attempt is read.
    if (after.size() > attemptDigits && after[attemptDigits] == '_') {
        bool hex = true;
        for (std::size_t i = 0; i < attemptDigits; ++i)
            hex = hex && ((after[i] >= '0' && after[i] <= '9') || (after[i] >= 'a' && after[i] <= 'f'));
        if (hex) {
            parts.attempt = after.substr(0, attemptDigits);
            parts.fileName = after.substr(attemptDigits + 1);
        }
    }
    return parts;
}

std::string temporaryName(std::uint64_t fileTime, std::uint32_t processId, std::uint32_t counter) {
    return std::string(temporaryPrefix) + grant::grantFileStem(fileTime, processId, counter) +
           std::string(temporarySuffix);
}

std::string drawAttempt() {
    const auto guid = platform::createGuid();
    if (!guid) return {};
    std::uint8_t bytes[16];
    // Shifting takes the low byte first whatever the machine's byte order: 0x01020304 is stored as
    // 04 03 02 01. The fields fill 4 + 2 + 2 + 8 = 16 bytes, hence 32 digits.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(guid->data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) bytes[4 + i] = static_cast<std::uint8_t>(guid->data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) bytes[6 + i] = static_cast<std::uint8_t>(guid->data3 >> (8 * i));
    for (int i = 0; i < 8; ++i) bytes[8 + i] = guid->data4[static_cast<std::size_t>(i)];
    return hexOf(bytes);
}

std::string unguessableTemporaryName() {
    const std::string attempt = drawAttempt();
    // When no attempt could be drawn the result is empty, not "~.writing", so callers must test
    // for that before creating a file.
    return attempt.empty() ? std::string() : std::string(temporaryPrefix) + attempt + std::string(temporarySuffix);
}

bool isTemporaryName(std::string_view name) {
    if (!name.starts_with(temporaryPrefix) || !name.ends_with(temporarySuffix)) return false;
    // Prefix and suffix share no character and cannot overlap, so the name has at least 9
    // characters here and the subtraction does not wrap.
    const std::string_view stem =
        name.substr(temporaryPrefix.size(), name.size() - temporaryPrefix.size() - temporarySuffix.size());
    if (stem.empty() || stem.size() > 64) return false;
    for (const char c : stem)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

}  // namespace torva::nexory::updates::pending
