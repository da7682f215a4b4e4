/*
 * Reads and writes the small per-user files for the language and the theme. readLanguage decides
 * in a fixed order: a usable file, then signs of an earlier installation, then the system
 * language. What cannot be read counts as no choice, and a failed write ends in a log line with
 * nothing returned to the caller.
 */
#include "app/look/choice_files.h"

#include "app/core/program_log.h"
#include "app/core/unreadable_files.h"
#include "app/look/appearance_document.h"
#include "platform/files/files.h"
#include "platform/base/win_path.h"

namespace torva::nexory::appearance {
namespace {

constexpr std::uint64_t maxLanguageBytes = 63;  // "smaller than 64 bytes"
constexpr std::uint64_t maxThemeBytes = 16;

// Strips spaces and the control characters from tab to carriage return at both ends. languageFile
// ends its text with a line break, so the exact comparisons need this.
std::string trimmed(const std::string& text) {
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The file's whole text when it is a plain file of at most maxBytes.
std::optional<std::string> smallFile(const std::string& path, std::uint64_t maxBytes, bool& tooLarge) {
    // Set only when the read fails because of the size, so a missing entry or a folder of that
    // name leaves it false.
    tooLarge = false;
    if (platform::entryKind(path) != platform::EntryKind::file) return std::nullopt;
    auto text = platform::readTextFile(path, maxBytes);
    if (!text) {
        tooLarge = text.error() == platform::winerr::fileTooLarge;
        return std::nullopt;
    }
    return *text;
}

std::optional<Language> languageCode(const std::string& code) {
    if (code == "fr") return Language::french;
    if (code == "en") return Language::english;
    return std::nullopt;
}

bool folderWritable(const std::string& folder) {
    // The leading dot matters: readLanguage skips such names, so a leftover probe is not taken for
    // an earlier installation. With createNew, an existing file is not overwritten.
    const std::string probe = platform::joinPath(folder, ".language-probe-" + std::to_string(platform::fileTimeNow()));
    auto file = platform::openFile(probe, platform::accessWrite | platform::accessDelete, platform::shareNone,
                                   platform::Disposition::createNew);
    if (!file) return false;
    file->deleteHeld();
    return true;
}

}  // namespace

LanguageFile readLanguageFile(const std::string& folder) {
    const std::string file = folder.empty() ? std::string() : platform::joinPath(folder, "language");
    bool tooLarge = false;
    const auto text = file.empty() ? std::nullopt : smallFile(file, maxLanguageBytes, tooLarge);
    // An entry that is no plain file, or that fails to read for another reason than size, is
    // reported as missing too; readLanguage finds it again through entryPresent.
    if (!text) return {tooLarge ? LanguageFileState::tooLarge : LanguageFileState::missing, {}};
    const std::string content = trimmed(*text);
    if (const auto language = languageCode(content)) return {LanguageFileState::choice, {*language, false, false}};
    // "pending en" gives English with the second flag set. The 8 below is the length of the prefix
    // with its space, and a bare "pending" ends up as noChoice.
    if (content.rfind("pending ", 0) == 0)
        if (const auto language = languageCode(trimmed(content.substr(8))))
            return {LanguageFileState::choice, {*language, true, false}};
    return {LanguageFileState::noChoice, {}};
}

LanguageChoice readLanguage(const std::string& folder, const juce::String& systemLanguage) {
    const LanguageFile read = readLanguageFile(folder);
    if (read.state == LanguageFileState::choice) return read.choice;
    if (read.state == LanguageFileState::noChoice)
        logLine("language: the language file holds no usable choice, ignored");
    else if (read.state == LanguageFileState::tooLarge)
        logLine("language: the language file is larger than 63 bytes, ignored");

    // A "language" entry that holds no choice (whatever its kind) is kept
    // aside, and the user is asked again as on a first start: what it held
    // was a choice of theirs, not an installation older than the question.
    const std::string file = folder.empty() ? std::string() : platform::joinPath(folder, "language");
    const bool unreadable = entryPresent(file);
    if (unreadable) keepUnreadableAside(file, "language");

    // Other entries in the folder without a language file mean an installation older than the
    // question: it gets French and is not asked. A file just set aside skips this test, since it
    // would otherwise lead here as well.
    if (!folder.empty() && !unreadable) {
        if (const auto entries = platform::listFolder(folder)) {
            for (const auto& entry : *entries)
                if (entry.name != "language" && entry.name.rfind('.', 0) != 0) return {Language::french, false, false};
        }
    }
    const bool french = systemLanguage.trim().toLowerCase().startsWith("fr");
    // "fr-CA" gives French, "de" and an empty value give English. Both flags are set, unlike for a
    // choice read from the file.
    return {french ? Language::french : Language::english, true, true};
}

void languageFile(Language language, bool pending) { languageFile(settingsFolder(), language, pending); }

void languageFile(const std::string& folder, Language language, bool pending) {
    std::string error;
    if (folder.empty()) {
        // The first problem found is kept in error and stops the steps after it, so the log names
        // the cause and not its consequences.
        error = "no data folder";
    } else if (platform::entryKind(folder) != platform::EntryKind::folder) {
        if (const platform::WinCode made = platform::createFolders(folder); made != platform::winerr::success)
            error = platform::winError(made).message();
    }
    if (error.empty()) {
        const std::string text =
            std::string(pending ? "pending " : "") + (language == Language::english ? "en" : "fr") + "\r\n";
        if (platform::writeFileReplacing(platform::joinPath(folder, "language"), text, ".writing") !=
            platform::winerr::success)
            error = folderWritable(folder) ? "write failed" : "folder not writable";
    }
    if (!error.empty())
        logLine(std::string(pending ? "language: proposal not kept (" : "language: choice not kept (") + error +
                "), this launch only");
}

void keepUnreadableTheme(const std::string& folder) {
    if (folder.empty()) return;
    const std::string file = platform::joinPath(folder, "studio-theme");
    // Moves only an entry that exists but yields no theme; a readable dark or light file stays
    // where it is.
    if (entryPresent(file) && !studioTheme(folder).present) keepUnreadableAside(file, "theme");
}

StudioTheme studioTheme(const std::string& folder) {
    if (folder.empty()) return {};
    bool tooLarge = false;
    const auto text = smallFile(platform::joinPath(folder, "studio-theme"), maxThemeBytes, tooLarge);
    if (!text) return {};
    const std::string content = trimmed(*text);
    if (content == "dark") return {true, true};
    // The second value is present, which tells a stored light theme from a file that is missing or
    // holds something else.
    if (content == "light") return {false, true};
    return {};
}

}  // namespace torva::nexory::appearance
