/*
 * Turns a feed document into one chosen update item, or a Failure that says why there is none.
 * readChannel calls parseFeed, which checks the root and each item's identity, then has readItem
 * and readComponent vet the item. These throw ItemFault for a broken rule; parseFeed catches it,
 * logs it and goes on, remembering the versions it left out. readChannel uses that memory to tell
 * a newer but unusable version from a feed that offers nothing trustworthy.
 */
#include "app/update/feed_reader.h"

#include "app/core/program_log.h"
#include "app/core/system_facts.h"
#include "app/update/bounded_xml.h"
#include "app/update/feed_addresses.h"
#include "app/update/update_status.h"
#include "update_feed_settings.h"

namespace torva::nexory::updates {
namespace {

using feeddetail::ItemFault;

bool named(const juce::XmlElement& element, std::string_view tag) {
    return element.getTagName().equalsIgnoreCase(juce::String::fromUTF8(tag.data(), static_cast<int>(tag.size())));
}

// Looks at direct children only, in document order. The pointers belong to the parsed tree and are
// valid only while its root lives.
std::vector<const juce::XmlElement*> childrenNamed(const juce::XmlElement& element, std::string_view tag) {
    std::vector<const juce::XmlElement*> found;
    for (const auto* child : element.getChildIterator())
        if (named(*child, tag)) found.push_back(child);
    return found;
}

// The attribute by its exact name; nothing when absent.
std::optional<std::string> attribute(const juce::XmlElement& element, const char* name) {
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeName(i) == name) return element.getAttributeValue(i).toStdString();
    return std::nullopt;
}

// Stricter than acceptAddress on scheme case and length (512). A page that fails is dropped by
// readItem without rejecting the item.
bool installerPageAccepted(const std::string& page) {
    return page.starts_with("https://") && page.size() <= 512 &&
           page.find_first_of(std::string_view(" \t\r\n\\\"<>")) == std::string::npos;
}

std::string trimmed(const juce::String& text) { return text.trim().toStdString(); }

}  // namespace

std::optional<std::string> childText(const juce::XmlElement& element, std::string_view tag) {
    const auto found = childrenNamed(element, tag);
    // A repeated element counts as absent, so no caller has to choose between two conflicting
    // values.
    if (found.size() != 1) return std::nullopt;
    return trimmed(found.front()->getAllSubText());
}

// A fault here passes through readItem, so one bad component leaves out the whole item,
// application included.
std::optional<FeedComponent> readComponent(const juce::XmlElement& item, std::string_view tag, std::string_view word) {
    const std::string w(word);
    std::optional<FeedComponent> component;
    for (const auto* element : childrenNamed(item, tag)) {
        // Reached for a second element only once the first has passed, so a broken first one is
        // reported by its own fault.
        if (component) throw ItemFault{"more than one " + w};
        FeedComponent c;
        const auto url = attribute(*element, "url");
        if (!url || !zipName(*url)) throw ItemFault{w + " address refused"};
        const auto lengthText = attribute(*element, "length");
        const auto length = lengthText ? parseArchiveLength(*lengthText) : std::nullopt;
        if (!length) throw ItemFault{w + " length refused"};
        const auto sha = attribute(*element, "sha256");
        // 64 lowercase hex digits are the 32 bytes of a SHA-256; uppercase digits are refused.
        if (!sha || sha->size() != 64 || sha->find_first_not_of("0123456789abcdef") != std::string::npos)
            throw ItemFault{w + " sha256 refused"};
        const auto signature = attribute(*element, "sparkle:edSignature");
        // Only the form of the signature text is tested here; the archive it belongs to has not
        // been downloaded yet.
        if (!signature || !isSignatureText(*signature)) throw ItemFault{w + " signature refused"};
        c.url = *url;
        c.length = *length;
        c.sha256 = *sha;
        c.edSignature = *signature;
        component = std::move(c);
    }
    return component;
}

FeedItem readItem(const juce::XmlElement& item, const FeedVersion& system) {
    // Minimums come first, so an item for a newer system is logged as such rather than by a later
    // fault.
    const auto minimums = childrenNamed(item, "harbelle:minimumSystem");
    for (std::size_t i = 0; i < minimums.size(); ++i) {
        if (i == 1) throw ItemFault{"minimum system twice"};
        const std::string text = minimums[i]->getAllSubText().toStdString();
        const auto minimum = parseFeedVersion(text);
        if (!minimum) throw ItemFault{"minimum system unreadable"};
        // An unknown system equals the default version and skips the test. System 10.0.1 with
        // minimum 10.0.2 leaves the item out.
        if (system != FeedVersion{} && system < *minimum) throw ItemFault{"system too old, needs " + text};
    }

    FeedItem result;
    const auto versionText = childText(item, "sparkle:version");
    if (!versionText || !parseFeedVersion(*versionText)) throw ItemFault{"version unreadable"};
    result.version = *versionText;

    if (!childrenNamed(item, "sparkle:deltas").empty() || !childrenNamed(item, "sparkle:informationalUpdate").empty())
        throw ItemFault{"delta or informational update"};
    const auto enclosures = childrenNamed(item, "enclosure");
    if (enclosures.empty()) throw ItemFault{"no archive"};
    // The first enclosure alone is read; it must be a full application archive.
    const juce::XmlElement& enclosure = *enclosures.front();
    const auto kind = attribute(enclosure, "sparkle:installationType");
    // A missing or empty type counts as an application, while a deltaFrom attribute rules the
    // archive out whatever its value.
    if ((kind && !kind->empty() && *kind != "application") || attribute(enclosure, "sparkle:deltaFrom"))
        throw ItemFault{"archive of another kind"};
    const auto url = attribute(enclosure, "url");
    if (!url || !zipName(*url)) throw ItemFault{"archive address refused"};
    const auto lengthText = attribute(enclosure, "length");
    const auto length = lengthText ? parseArchiveLength(*lengthText) : std::nullopt;
    if (!length) throw ItemFault{"archive length refused"};
    const auto signature = attribute(enclosure, "sparkle:edSignature");
    if (!signature || !isSignatureText(*signature)) throw ItemFault{"archive signature refused"};
    result.url = *url;
    result.length = *length;
    result.edSignature = *signature;

    result.agent = readComponent(item, "harbelle:agent", "agent");
    result.updater = readComponent(item, "harbelle:updater", "service");

    const auto pages = childrenNamed(item, "harbelle:installerPage");
    // The page is optional: with none, several or an unacceptable one, installerPage stays empty
    // and the item still stands.
    if (pages.size() == 1) {
        const std::string page = trimmed(pages.front()->getAllSubText());
        if (installerPageAccepted(page)) result.installerPage = page;
    }
    return result;
}

FeedChoice parseFeed(std::string_view document, const ChannelIdentity& identity, const FeedLog& log) {
    FeedChoice broken;
    // Read within bounds; a feed carries no document type (nor entities of its own).
    const auto root = parseBoundedXml(document);
    if (root == nullptr || !named(*root, "rss")) return broken;
    // A missing attribute compares unequal to the text, so it ends the reading just as a wrong
    // namespace does.
    if (attribute(*root, "xmlns:sparkle") != std::string(sparkleNamespace) ||
        attribute(*root, "xmlns:harbelle") != std::string(feed_settings::namespaceUri))
        return broken;
    const auto channels = childrenNamed(*root, "channel");
    if (channels.empty()) return broken;

    FeedChoice choice;
    std::optional<FeedVersion> chosen;
    for (const auto* item : childrenNamed(*channels.front(), "item")) {
        const auto team = childText(*item, "harbelle:teamIdentifier");
        const auto bundle = childText(*item, "harbelle:bundleIdentifier");
        const auto policy = childText(*item, "harbelle:updatePolicy");
        // One item without a single team, bundle and policy discards the whole feed, even an item
        // already chosen. Identity is checked outside the try block, so it is never treated as a
        // mere item fault.
        if (!team || !bundle || !policy) return broken;
        if (*team != identity.teamIdentifier || *bundle != identity.bundleIdentifier ||
            *policy != identity.updatePolicy) {
            FeedChoice other;
            other.status = 2;
            return other;
        }
        try {
            FeedItem accepted = readItem(*item, identity.system);
            // Safe to dereference, as readItem has already parsed this same text. The version is
            // taken before the item is moved away.
            const FeedVersion version = *parseFeedVersion(accepted.version);
            // Strictly greater, so of two items with equal versions the earlier in the document is
            // kept.
            if (!chosen || version > *chosen) {
                chosen = version;
                choice.item = std::move(accepted);
            }
        } catch (const ItemFault& fault) {
            // Read again from the element, because the fault may have come before readItem reached
            // the version.
            const auto versionText = childText(*item, "sparkle:version");
            const auto version = versionText ? parseFeedVersion(*versionText) : std::nullopt;
            if (log)
                log("feed: item " + (version ? *versionText : std::string("with an unreadable version")) +
                    " left out, " + fault.reason);
            if (version) {
                if (!choice.highestLeftOut || *version > *choice.highestLeftOut) choice.highestLeftOut = version;
            } else {
                choice.unreadableLeftOut = true;
            }
        }
    }
    // A newer item left out does not spoil the choice: with 1.3.0 accepted and 1.4.0 left out,
    // status is 0, the item is 1.3.0 and highestLeftOut is 1.4.0.
    choice.status = chosen ? 0 : 1;
    return choice;
}

ChannelIdentity channelIdentity(const FeedLog& log) {
    ChannelIdentity identity;
    identity.teamIdentifier = feed_settings::teamIdentifier;
    identity.bundleIdentifier = feed_settings::bundleIdentifier;
    identity.updatePolicy = feed_settings::updatePolicy;
    if (const auto system = parseFeedVersion(systemVersion())) {
        identity.system = *system;
    } else if (log) {
        log("system: version unknown");
    }
    return identity;
}

FeedChoice readChannel(std::string_view document, const FeedVersion& running) {
    const FeedLog log = [](const std::string& line) { logLine(line); };
    return readChannel(document, running, channelIdentity(log));
}

FeedChoice readChannel(std::string_view document, const FeedVersion& running, const ChannelIdentity& identity) {
    FeedChoice choice = parseFeed(document, identity, [](const std::string& line) { logLine(line); });
    if (choice.status == 2) throw Failure{texts::wrongInstall};
    // The chosen version is not compared with the running one here; it may be equal or older,
    // which is for the caller to handle.
    if (choice.status == 0) return choice;
    // Running 2.0.0 with 2.1.0 left out ends as newerUnusable; with only 2.0.0 left out it ends as
    // untrusted. An unreadable version counts as possibly newer. A broken feed carries neither
    // mark and also ends as untrusted.
    if (choice.unreadableLeftOut || (choice.highestLeftOut && *choice.highestLeftOut > running)) {
        logLine("check: running " + feedVersionText(running) +
                ", every item left out, a newer one among them: not up to date");
        throw Failure{texts::newerUnusable};
    }
    throw Failure{texts::untrusted};
}

}  // namespace torva::nexory::updates
