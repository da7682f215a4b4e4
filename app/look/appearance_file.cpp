/*
 * Reads the stored appearance in steps, each of which can end the attempt: kind of entry,
 * size-limited read, strict JSON parse, then validate. A failure gives void, which apply turns
 * into the built-in appearance. An unknown path or a missing file stays silent; the other failures
 * go through refused.
 */
#include "app/look/appearance_file.h"

#include "app/core/program_log.h"
#include "app/look/appearance_document.h"
#include "common/base/json_reader.h"
#include "platform/files/files.h"

namespace torva::nexory::appearance {
namespace {

// Deeper than any valid document (the document, then "layout" and eight
// levels inside it), so the gate, not the reader, decides near the limit.
constexpr int maxReadDepth = 16;

// Logs the reason and returns void, so a check can report and leave in one statement.
juce::var refused(const std::string& why) {
    logLine("appearance: appearance.json " + why + ", built-in appearance kept");
    return {};
}

}  // namespace

juce::var readAppearanceFile() {
    const std::string file = appearanceFile();
    return file.empty() ? juce::var() : readAppearanceFile(file);
}

juce::var readAppearanceFile(const std::string& file) {
    const platform::EntryKind kind = platform::entryKind(file);
    if (kind == platform::EntryKind::missing) return {};
    if (kind != platform::EntryKind::file) return refused("is not a plain file");
    // This limit is four times the 65536 bytes validate allows for the compact text, so an
    // indented file can still pass.
    const auto bytes = platform::readTextFile(file, maxAppearanceFileBytes);
    if (!bytes) {
        if (bytes.error() == platform::winerr::fileTooLarge)
            return refused("is larger than " + std::to_string(maxAppearanceFileBytes) + " bytes");
        return refused("could not be read (" + platform::winError(bytes.error()).message() + ")");
    }
    const json::Parsed parsed = json::parseStrict(*bytes, {maxAppearanceFileBytes, maxReadDepth});
    if (!parsed.ok) return refused("is not usable JSON (" + parsed.error + ")");
    const juce::var document = validate(parsed.value);
    if (document.isVoid()) return refused("was refused by the appearance checks");
    return document;
}

}  // namespace torva::nexory::appearance
