#pragma once
// The multipart bodies of new support requests and of replies: a "request"
// part with the JSON, then the diagnostic and picture parts.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/support_body.h"

namespace torva::nexory::supportsend {

inline constexpr const char* requestPath = "/api/v2/nexory/support/requests";
inline constexpr const char* threadsPath = "/api/v2/nexory/support/threads";
inline constexpr const char* boundaryPrefix = "HarbelleNexory-";
inline constexpr const char* noticeVersion = "diagnostic-consentement-v3";
inline constexpr std::size_t largestBodyWithPictures = 10000000;
inline constexpr std::size_t largestBodyWithout = 3145728;

// A prepared picture: the encoded file.
struct Picture {
    std::string bytes;
    bool isPng = false;
};

struct Diagnostic {
    std::string text;
    std::string json;
};

struct Draft {
    std::string requestKey;     // dashed lower-case UUID
    std::string diagnosticKey;  // the same form, with a diagnostic
    std::string productId;
    std::string message;        // already cleaned
    std::string osName;
    std::string pluginVersion;
    std::string appVersion;
    std::string locale;
    std::optional<Diagnostic> diagnostic;
    std::string kind;           // "technical", "licence", "machine", "billing", "other" or empty
    std::vector<std::shared_ptr<Picture>> pictures;
    bool wantThreads = false;   // to the threads path: the inbox can show the created thread
};

// "HarbelleNexory-" and the request key without its hyphens.
std::string boundaryOf(const std::string& requestKey);

Body compose(const Draft& draft);
// The body of a reply in a thread; its path is the reply job's.
Body replyBody(const std::string& requestKey, const std::string& message,
               const std::vector<std::shared_ptr<Picture>>& pictures);
// One "images[]" part per present picture, numbered from 1.
void pictureParts(Body& body, const std::string& boundary, const std::vector<std::shared_ptr<Picture>>& pictures);

// Overwrites the body's bytes with zeros and empties it.
void wipe(Body& body);

}  // namespace torva::nexory::supportsend
