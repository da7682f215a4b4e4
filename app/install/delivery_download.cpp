/*
 * Fetches one format's archive and returns its path, bytes and digest. DeliveryFetch's call
 * operator picks the artifact and enters deliveryLink, which gets a link and calls back into
 * downloadLink; that settles the address and passes it to downloadDelivery, which writes, hashes
 * and keeps the bytes as they arrive. The exceptions Refused and Busy, thrown at the bottom, steer
 * the loop in deliveryLink, while other failures end the fetch. Each retry writes to the same file
 * and the same vector, so downloadDelivery starts both afresh. The digest travels back up and is
 * compared last.
 */
#include "app/install/delivery_download.h"

#include <thread>

#include "app/core/program_log.h"
#include "app/look/text_lookup.h"
#include "app/store/formats/builds.h"
#include "common/base/sha256_hex.h"
#include "common/catalogue/installation_block.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "platform/http/http.h"

namespace torva::nexory {
namespace {

using ui::Text;
using Clock = std::chrono::steady_clock;

// Waits, not attempts: with three waits a link is tried up to four times on account of a busy
// server.
constexpr int busyWaits = 3;
constexpr int busyWaitSteps = 600;  // of 100 ms: one minute

[[noreturn]] void fail(Text text) { throw std::runtime_error(ui::text(text).toStdString()); }

// Places one download's fraction within the share of all: the second of two, half done, gives (1 +
// 0.5) * 80 / 2 = 60. A count below 1 is taken as 1, which avoids a division by zero.
int shareOf(int index, int count, double fraction) {
    const int n = count < 1 ? 1 : count;
    return static_cast<int>((index + fraction) * downloadShare / n);
}

struct Address {
    std::string host;
    std::uint16_t port = 443;
    std::string path;
};

// "https://host[:port]/path" of an address the address rule accepted.
bool parseAddress(const std::string& text, Address& address) {
    constexpr std::string_view scheme = "https://";
    if (!text.starts_with(scheme)) return false;
    // The path must be there, even if it is only "/"; it keeps its leading slash and whatever
    // follows, a query included.
    const std::size_t slash = text.find('/', scheme.size());
    if (slash == std::string::npos) return false;
    std::string authority = text.substr(scheme.size(), slash - scheme.size());
    address.path = text.substr(slash);
    if (const auto colon = authority.find(':'); colon != std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        // Digits only, and at most five of them, so that std::stoul can neither throw nor
        // overflow: "8443" passes, while "70000" gets through here and falls to the range check.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
        const unsigned long number = std::stoul(port);
        if (number < 1 || number > 65535) return false;
        address.port = static_cast<std::uint16_t>(number);
        authority.resize(colon);
    }
    address.host = authority;
    return !address.host.empty();
}

void pauseFor(std::chrono::milliseconds delay) {
    if (downloadSeams().pause)
        downloadSeams().pause(delay);
    else
        std::this_thread::sleep_for(delay);
}

}  // namespace

namespace links {

Refused::Refused() : std::runtime_error(ui::text(Text::linksExpired).toStdString()) {}
Busy::Busy() : std::runtime_error(ui::text(Text::linksTooMany).toStdString()) {}
Unavailable::Unavailable() : std::runtime_error(ui::text(Text::linksUnavailable).toStdString()) {}
// The message is a fixed mark, not a text for the user; what a catcher needs is `build`.
NewBuild::NewBuild(catalogue::Build fresh) : std::runtime_error("new build"), build(std::move(fresh)) {}

}  // namespace links

// One instance for the whole program, read without a lock: change it only while no download runs.
DownloadSeams& downloadSeams() {
    static DownloadSeams seams;
    return seams;
}

juce::String artifactLink(const catalogue::Build& build, const juce::String& format) {
    // The first artifact of the format decides. An empty result means either that the format is
    // not in the build or that its artifact has neither address.
    for (const auto& artifact : build.artifacts)
        if (artifact.format == format) return artifact.url.isNotEmpty() ? artifact.url : artifact.path;
    return {};
}

std::string deliveryLink(const LinkRefresh& refresh, const catalogue::Build& build, const juce::String& format,
                         const std::function<void(const juce::String&)>& busy, const LinkDownload& download) {
    int busyCount = 0;
    bool refusedOnce = false;
    while (true) {
        juce::String link = artifactLink(build, format);
        // With a refresh function the link is read anew on each round, the first included, so a
        // wait for a busy server does not end with an old link. Without one, the link of `build`
        // is used throughout.
        if (refresh) {
            const catalogue::Build fresh = refresh(build.productId, refusedOnce);
            link = artifactLink(fresh, format);
            // The caller checks the bytes against the artifact of `build`, so a link to another
            // build must not be downloaded here. An empty build, or one that no longer has the
            // format, also leaves by this exception.
            if (fresh.productId != build.productId || fresh.buildId != build.buildId || fresh.version != build.version ||
                link.isEmpty())
                throw links::NewBuild(fresh);
        }
        try {
            return download(link);
        } catch (const links::Refused&) {
            // Without a refresh function a retry would use the very link just refused, so the
            // refusal goes straight to the caller. `refusedOnce` is never reset: a second refusal
            // is final even with busy waits in between.
            if (refusedOnce || !refresh) throw;
            refusedOnce = true;
        } catch (const links::Busy&) {
            // The first three Busy answers are waited out; the fourth goes to the caller.
            if (++busyCount > busyWaits) throw;
            busy(ui::text(Text::linksBusy));
        }
    }
}

std::string downloadDelivery(const juce::String& address, const std::string& target, std::int64_t expected,
                             const std::atomic<bool>* cancelled, const std::function<void(double)>& progress,
                             bool fromFilesHost, std::vector<std::uint8_t>* kept) {
    const auto isCancelled = [cancelled] { return cancelled != nullptr && cancelled->load(); };
    // The lower bound also guards the cast to unsigned below, where a negative size would become a
    // huge one.
    if (expected < 1 || expected > deliveryArchiveLimit) fail(Text::installerUnpackedTooLarge);
    if (isCancelled()) fail(Text::installerCancelled);

    const DownloadSeams& seams = downloadSeams();
    Address parts;
    if (!parseAddress(address.toStdString(), parts)) fail(Text::installerDownloadUnavailable);
    platform::http::Request request;
    request.method = "GET";
    request.host = parts.host;
    request.port = parts.port;
    request.path = parts.path;
    request.headers = {"Accept: application/zip", "Cache-Control: no-store"};
    request.resolveTimeout = seams.connectTimeout;
    request.connectTimeout = seams.connectTimeout;
    request.receiveTimeout = seams.stallLimit + stallMargin;
    // 268435457, one byte above the largest archive, so that an archive of exactly the limit stays
    // under it.
    request.answerLimit = static_cast<std::uint64_t>(deliveryArchiveLimit) + 1;

    // createAlways empties what an earlier round of deliveryLink left at this path.
    auto file = platform::openFile(target, platform::accessWrite, platform::shareRead | platform::shareWrite,
                                   platform::Disposition::createAlways);
    if (!file) fail(Text::installerDiskFull);

    Sha256 digest;
    const auto want = static_cast<std::uint64_t>(expected);
    // The same vector comes back on a retry, so it is cleared first, or old bytes would stand
    // before the new ones. As no more than `want` bytes are ever kept, the reservation spares any
    // later reallocation.
    if (kept != nullptr) {
        kept->clear();
        kept->reserve(static_cast<std::size_t>(want));
    }
    std::uint64_t received = 0;
    // The callbacks can only return false to stop the exchange; these flags keep the reason, which
    // is turned into an exception once the exchange has returned.
    bool sizeChanged = false, tooLarge = false, writeFailed = false, stopped = false;
    Clock::time_point lastRead = Clock::now();
    Clock::duration longestRead{};
    // Measures the longest silence between two pieces. The first one counts from before the
    // exchange, and the call after the exchange adds the silence at its end, which a stalled
    // download would otherwise hide.
    const auto timeRead = [&] {
        const auto now = Clock::now();
        longestRead = std::max(longestRead, now - lastRead);
        lastRead = now;
    };
    // A total of 0 is let through; the bytes counted in bodySink then have to settle the size.
    request.progress = [&](std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t receiveTotal) {
        // The length announced must be the archive's, before any byte is kept.
        if (receiveTotal != 0 && receiveTotal != want) sizeChanged = true;
        if (isCancelled()) stopped = true;
        return !sizeChanged && !stopped;
    };
    request.bodySink = [&](const std::uint8_t* data, std::size_t size) {
        timeRead();
        if (isCancelled()) {
            stopped = true;
            return false;
        }
        // Counted before writing, so the file never grows past `want`: with 1000 expected and 900
        // received, a piece of 200 is dropped whole.
        received += size;
        if (received > want) {
            tooLarge = true;
            return false;
        }
        const std::span<const std::uint8_t> bytes(data, size);
        if (file->write(bytes) != platform::winerr::success) {
            writeFailed = true;
            return false;
        }
        // Hashed only after the write succeeded, so the digest covers the bytes that went into the
        // file.
        digest.update(bytes);
        if (kept != nullptr) kept->insert(kept->end(), bytes.begin(), bytes.end());
        if (progress) progress(static_cast<double>(received) / static_cast<double>(want));
        return true;
    };
    const platform::http::Response response = platform::http::exchange(request);
    timeRead();

    const int status = response.status;
    // The status is judged before the flags: an error page has a length of its own that can set
    // `sizeChanged`, and the refusal would then be reported as a changed size.
    if (status != 200) {
        std::string line = "installer: download refused, HTTP " + std::to_string(status) +
                           (fromFilesHost ? " (files host)" : " (origin of the API)");
        if (status >= 300 && status <= 399) line += ", redirection not followed";
        if (status == 0) line += ", no answer";
        writeLogLine(line);
        // The types matter here: deliveryLink catches Refused and Busy to try again, while
        // Unavailable passes through it and ends the fetch.
        if (status == 404) throw links::Refused();
        if (status == 429) throw links::Busy();
        if (status == 503) throw links::Unavailable();
        if (status >= 300 && status <= 399) fail(Text::linksRedirected);
        if (status == 0) fail(Text::installerDownloadUnavailable);
        fail(Text::linksUnexpected);
    }
    if (stopped) fail(Text::installerCancelled);
    if (sizeChanged) fail(Text::installerSizeChanged);
    if (tooLarge) fail(Text::installerTooLarge);
    // Not synced to the disk: the archive is checked from the bytes kept (or
    // read back on this computer) and goes with the attempt's folder.
    if (writeFailed) fail(Text::installerDiskFull);
    file->close();
    // Too few bytes have two causes. With the default limit, a silence of 50 seconds or more is
    // called a stall; a connection that ended sooner is called cut.
    if (received != want) {
        if (longestRead >= seams.stallLimit) fail(Text::linksStalled);
        fail(Text::installerDownloadCut);
    }
    return digest.finishHex();
}

DeliveryFetch::DeliveryFetch(Context context) : context_(std::move(context)) {}

std::string DeliveryFetch::downloadLink(const juce::String& link, const juce::String& text, int index, int count,
                                        const std::string& target, std::int64_t expected,
                                        std::vector<std::uint8_t>* kept) const {
    // Also brings the download's own text back after a busy wait, which had replaced it with the
    // waiting text.
    if (context_.progress) context_.progress(text, shareOf(index, count, 0));
    // A link starting with "/" is a path on the API's origin; anything else must be a full address
    // that passes the check against the files host. `address` stays empty when either rule
    // refuses, so one test below covers both.
    const bool onApi = link.startsWithChar('/');
    juce::String address;
    if (onApi) {
        if (catalogue::isDownloadPath(link) && context_.apiOrigin.isNotEmpty()) address = context_.apiOrigin + link;
    } else if (catalogue::checkDownloadUrl(juce::var(link), context_.filesOrigin).isEmpty()) {
        address = link;
    }
    if (address.isEmpty()) {
        // Logs only which kind of link was refused, not the link itself.
        writeLogLine(std::string("installer: download address refused (") + (onApi ? "path" : "files host") + ")");
        fail(Text::linksAddressRefused);
    }
    const auto onProgress = [&](double fraction) {
        if (context_.progress) context_.progress(text, shareOf(index, count, fraction));
    };
    return downloadDelivery(address, target, expected, context_.cancelled, onProgress, !onApi, kept);
}

FetchedArchive DeliveryFetch::operator()(const std::string& format, int index, int count) const {
    const juce::String id(format);
    const auto pair = std::find_if(context_.fetchList.begin(), context_.fetchList.end(),
                                   [&](const auto& entry) { return entry.first->id == format; });
    if (pair == context_.fetchList.end()) fail(Text::installerNoFormatWindows);
    const catalogue::Artifact& artifact = pair->second;
    const juce::String text = ui::withFormat(ui::text(Text::installDownloading), id);
    if (context_.progress) context_.progress(text, shareOf(index, count, 0));

    const std::string target = platform::joinPath(context_.downloadFolder, format + ".zip");
    const std::int64_t expected = artifact.size;
    const auto busy = [this](const juce::String& waiting) {
        if (context_.progress) context_.progress(waiting, -1);
        // 600 short steps rather than one long sleep, so that a cancel is noticed within about 100
        // ms.
        for (int step = 0; step < busyWaitSteps; ++step) {
            // Returning only ends the wait. deliveryLink then starts its next round, and
            // downloadDelivery throws the cancelled text when it is reached.
            if (context_.cancelled != nullptr && context_.cancelled->load()) return;
            pauseFor(std::chrono::milliseconds(100));
        }
    };
    auto received = std::make_shared<std::vector<std::uint8_t>>();
    const std::string digest =
        deliveryLink(context_.refresh, context_.build, id, busy, [&](const juce::String& link) {
            return downloadLink(link, text, index, count, target, expected, received.get());
        });
    // This comparison minds upper and lower case: the digest is lower-case hexadecimal, so the
    // artifact's has to be too.
    if (juce::String(digest) != artifact.sha256) fail(Text::installerAltered);
    if (context_.progress) context_.progress(ui::withFormat(ui::text(Text::installVerifying), id), downloadShare);
    return FetchedArchive(target, std::move(received), digest);
}

}  // namespace torva::nexory
