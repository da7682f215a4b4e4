#pragma once
// The downloads of the self-update (the feed, the application's archive and
// the archives of the agent and the updater): a GET that follows at most 3
// redirects to https addresses by its own rules, keeps the whole body in
// memory under a byte limit, reports progress, stops when the application
// closes, and turns every failure into one log line (prefixed by the
// download's name) and the cannot-check Failure.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torva::nexory::updates {

struct DownloadTiming {
    std::chrono::milliseconds connect{10000};
    // A receive with no progress for this long is a read error.
    std::chrono::milliseconds receive{30000};
};

struct DownloadContext {
    std::function<bool()> stopRequested;            // the worker's exit flag
    std::function<void(double fraction)> progress;  // posted as "downloading"
    DownloadTiming timing;
};

// The body, or Failure{cannotCheck}. progressTotal 0: no progress posts;
// exactLength: the body must hold exactly `limit` bytes.
std::vector<std::uint8_t> download(const DownloadContext& context, std::string_view name, const std::string& address,
                                   std::uint64_t limit, std::uint64_t progressTotal, bool exactLength);

// The Location header (any letter case), or an empty text.
std::string locationHeader(const std::vector<std::pair<std::string, std::string>>& headers);
// The next address of a redirect from `current`, or nothing.
std::optional<std::string> resolveLocation(const std::string& current, const std::string& location);

// "ended after ..." when the body is shorter or longer than announced
// (announced 0: none) or than the server's total (negative: unknown).
std::optional<std::string> shortReadText(std::uint64_t received, std::uint64_t announced, std::int64_t serverTotal);

// The probe of an address that gave no answer, packed: the error number in
// the low 32 bits, the HTTP status in the high 32.
std::uint64_t openInternet(const std::string& address, std::chrono::milliseconds timeout);
// "<name>: no answer, ..." for the probe's error and status.
std::string internetErrorName(std::string_view name, std::uint32_t error, std::uint32_t status);

}  // namespace torva::nexory::updates
