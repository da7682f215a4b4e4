#pragma once
// The download road of an install: the link of each format in the
// delivery, refreshed after a refusal and waited for while the server is
// busy, the rule on which addresses may be downloaded, and the streamed GET
// with its size, stall and SHA-256 checks. Runs on the operation's thread;
// every refusal is an exception carrying the user's text.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/install/delivery_archive.h"
#include "app/store/formats/builds.h"
#include "common/plugins/plugin_format.h"

namespace torva::nexory {

namespace links {

struct Refused : std::runtime_error {
    Refused();
};
struct Busy : std::runtime_error {
    Busy();
};
struct Unavailable : std::runtime_error {
    Unavailable();
};
// The refreshed delivery names another build: the install starts again with it.
struct NewBuild : std::runtime_error {
    explicit NewBuild(catalogue::Build fresh);
    catalogue::Build build;
};

}  // namespace links

// What tests shorten: a read that waits this long means the download no
// longer progresses. The exchange gives up a moment past it (the receive
// time-out is the limit plus `stallMargin`), so a download that receives
// nothing is said within seconds of the limit.
struct DownloadSeams {
    std::chrono::milliseconds stallLimit{50000};
    std::chrono::milliseconds connectTimeout{60000};
    // The waits of a busy server, in steps of 100 ms; empty: sleeps.
    std::function<void(std::chrono::milliseconds)> pause;
};
inline constexpr std::chrono::milliseconds stallMargin{2000};
DownloadSeams& downloadSeams();

inline constexpr std::int64_t deliveryArchiveLimit = 268435456;
// The percents of an install the downloads take; the check of each archive shows at it.
inline constexpr int downloadShare = 80;

// "url" of the first artifact of the format when not empty, else its "path".
juce::String artifactLink(const catalogue::Build& build, const juce::String& format);

// The product's current build (empty when there is none); `afterRefusal`
// asks for a fresh reading.
using LinkRefresh = std::function<catalogue::Build(const juce::String& productId, bool afterRefusal)>;
// Downloads from a link and returns the archive's SHA-256.
using LinkDownload = std::function<std::string(const juce::String& link)>;

// A refusal is retried once after a fresh reading, a busy server waited
// for three times (the busy callback gets the waiting text).
std::string deliveryLink(const LinkRefresh& refresh, const catalogue::Build& build, const juce::String& format,
                         const std::function<void(const juce::String&)>& busy, const LinkDownload& download);

// The streamed GET of an archive of `expected` bytes into `target` (Windows
// form); the lower-case hexadecimal SHA-256 of the bytes written. With
// `kept`, the bytes received are also kept there, as they were hashed.
std::string downloadDelivery(const juce::String& address, const std::string& target, std::int64_t expected,
                             const std::atomic<bool>* cancelled, const std::function<void(double)>& progress,
                             bool fromFilesHost, std::vector<std::uint8_t>* kept = nullptr);

// The fetch function an install hands to its World: one format's archive,
// downloaded and checked against the delivery's digest.
class DeliveryFetch {
public:
    struct Context {
        std::vector<std::pair<const plugins::PluginFormat*, catalogue::Artifact>> fetchList;  // format row, artifact
        std::function<void(const juce::String& text, int percent)> progress;       // percent < 0: unchanged
        const std::atomic<bool>* cancelled = nullptr;
        std::string downloadFolder;  // Windows form
        LinkRefresh refresh;
        catalogue::Build build;
        juce::String apiOrigin;
        juce::String filesOrigin;
    };

    explicit DeliveryFetch(Context context);

    // The archive's path ("<download folder>\<format>.zip") and the bytes
    // written there, kept in memory with their digest: the checks and the
    // placement use them without reading the file back.
    FetchedArchive operator()(const std::string& format, int index, int count) const;

    // The address rule and the download of one link.
    std::string downloadLink(const juce::String& link, const juce::String& text, int index, int count,
                             const std::string& target, std::int64_t expected,
                             std::vector<std::uint8_t>* kept = nullptr) const;

private:
    Context context_;
};

}  // namespace torva::nexory
