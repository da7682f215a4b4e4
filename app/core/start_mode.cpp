/*
 * Reads the command line and the relaunch marker to decide how a start behaves: shown or hidden,
 * with which product, and after which updater process. commandTokens splits the line,
 * parseProductLink finds a product in the tokens, and startModeOf and secondStartOf build on that
 * for a first and a later start. takeRelaunchMarker yields an age in the form startModeOf takes,
 * and it uses the marker up.
 */
#include "app/core/start_mode.h"

#include "app/core/program_log.h"
#include "app/core/user_files.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

constexpr int maxProductId = 64;
constexpr std::int64_t relaunchHiddenSeconds = 900;
const juce::String linkPrefix = "harbelle-nexory://product/";

bool blank(juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool asciiLetterOrDigit(juce::juce_wchar c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

juce::String withoutQuotes(juce::String token) {
    token = token.trim();
    if (token.length() >= 2 && token.startsWithChar('"') && token.endsWithChar('"'))
        token = token.substring(1, token.length() - 1);
    return token;
}

}  // namespace

std::vector<juce::String> commandTokens(const juce::String& commandLine) {
    std::vector<juce::String> tokens;
    juce::String current;
    bool quoted = false;
    bool any = false;
    for (auto p = commandLine.getCharPointer(); !p.isEmpty(); ++p) {
        const juce::juce_wchar c = *p;
        // Quotes stay in the token while it is built, and withoutQuotes strips only a pair around
        // the whole of it. The line "a b" --product x gives a b, --product and x; an unclosed
        // quote runs to the end of the line.
        if (c == '"') quoted = !quoted;
        if (!quoted && blank(c)) {
            if (any) tokens.push_back(withoutQuotes(current));
            current.clear();
            any = false;
            continue;
        }
        current += juce::String::charToString(c);
        any = true;
    }
    if (any) tokens.push_back(withoutQuotes(current));
    return tokens;
}

bool validProductId(const juce::String& id) {
    // The first character must be a letter or digit, so ids such as "..", "-x" and "_x" are
    // refused.
    if (id.isEmpty() || id.length() > maxProductId || !asciiLetterOrDigit(id[0])) return false;
    for (auto p = id.getCharPointer(); !p.isEmpty(); ++p) {
        const juce::juce_wchar c = *p;
        if (!asciiLetterOrDigit(c) && c != '.' && c != '_' && c != '-') return false;
    }
    return true;
}

ProductLink parseProductLink(const juce::String& commandLine) {
    const auto tokens = commandTokens(commandLine);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        juce::String candidate;
        if (tokens[i] == "--product") {
            // A "--product" at the end of the line leaves the candidate empty, which is then
            // refused.
            candidate = i + 1 < tokens.size() ? tokens[i + 1] : juce::String();
        } else if (tokens[i].startsWithIgnoreCase(linkPrefix)) {
            candidate = tokens[i].substring(linkPrefix.length());
        } else {
            continue;
        }
        // The first product token decides, even when it is refused; later ones are not looked at.
        if (validProductId(candidate)) return {ProductLinkKind::product, candidate};
        return {ProductLinkKind::refused, {}};
    }
    return {};
}

StartMode startModeOf(const juce::String& commandLine, std::optional<std::int64_t> relaunchMarkerAgeSeconds) {
    StartMode mode;
    mode.startVisible = !commandLine.contains("--login");
    const ProductLink link = parseProductLink(commandLine);
    if (link.kind == ProductLinkKind::product) {
        mode.requestedProduct = link.productId;
        mode.startVisible = true;
    }
    // Checked last, so a fresh marker hides the window even when a product was asked for;
    // requestedProduct stays set. Ages 0 to 899 count, while 900 or a negative age, from a marker
    // time ahead of the clock, does not.
    if (relaunchMarkerAgeSeconds && *relaunchMarkerAgeSeconds >= 0 && *relaunchMarkerAgeSeconds < relaunchHiddenSeconds)
        mode.startVisible = false;
    return mode;
}

std::optional<std::int64_t> takeRelaunchMarker(std::int64_t nowSeconds) {
    const std::string file = relaunchHiddenFile();
    if (file.empty()) return std::nullopt;
    const auto info = platform::fileInfo(file);
    if (!info) return std::nullopt;
    std::optional<std::int64_t> age;
    if (info->kind == platform::EntryKind::file) {
        if (ownedByUser(file))
            age = nowSeconds - platform::unixFromFileTime(info->lastWriteTime);
        else
            writeLogLine("update: relaunch-hidden of another account not used");
    }
    // Whatever was found is removed, used or not, so that one marker does not hide several starts.
    // The age had to be read before this.
    if (info->kind == platform::EntryKind::folder)
        platform::removeFolder(file);
    else
        platform::deleteFile(file);
    return age;
}

SecondStart secondStartOf(const juce::String& commandLine) {
    const ProductLink link = parseProductLink(commandLine);
    if (link.kind == ProductLinkKind::product) return {true, link.productId};
    // Unlike startModeOf, which falls back to the "--login" test, a refused link here gives a
    // default result.
    if (link.kind == ProductLinkKind::refused) return {};
    return {!commandLine.contains("--login"), {}};
}

std::optional<std::uint32_t> afterUpdateProcess(const juce::String& commandLine) {
    // 15 is the length of "--after-update=", used again below to step past it.
    if (commandLine.length() < 15) return std::nullopt;
    const int at = commandLine.indexOf("--after-update=");
    if (at < 0) return std::nullopt;
    // At most nine digits count: the value stops growing at 100000000.
    std::uint32_t pid = 0;
    // "4120 x" gives 4120, and "1234567890" stops at 123456789, so the value cannot overflow 32
    // bits. No digits, or only zeros, leaves 0, which counts as no process.
    for (auto p = commandLine.getCharPointer() + (at + 15); *p >= '0' && *p <= '9' && pid < 100000000u; ++p)
        pid = pid * 10 + static_cast<std::uint32_t>(*p - '0');
    if (pid == 0) return std::nullopt;
    return pid;
}

}  // namespace torva::nexory
