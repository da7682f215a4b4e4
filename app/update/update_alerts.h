#pragma once
// The alerts of the self-update: system balloons for a failed, waiting,
// stuck or not-applied update, remembered per version in
// "update-alerts.txt" so that none is said twice ("failed" at most once a
// day per version), and the version whose installation was started, checked
// at the next start.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torva::nexory {

struct UpdateAlerts {
    struct Entry {
        std::string word;  // empty: every alert of the version is silenced
        std::string version;
        std::int64_t at = 0;
        bool operator==(const Entry&) const = default;
    };
    struct Pending {
        int kind = 0;
        std::string version;
    };

    std::vector<Entry> said;  // at most 20, oldest first
    std::string acceptedVersion;
    std::string savedText;
    std::int64_t waitingSince = 0;
    std::optional<Pending> pendingAlert;

    // The accepted version above the running one: the update was not applied.
    void audit(std::string_view runningVersion);
    void raise(int kind, std::string version, std::int64_t now);
    void markSaid(std::int64_t now);
    std::string text() const;
};

// Kinds: 0 (and any other) "failed", 1 "waiting", 2 "stuck", 3 "notApplied".
const char* alertWord(int kind);

UpdateAlerts loadUpdateAlerts(std::string_view text);

}  // namespace torva::nexory
