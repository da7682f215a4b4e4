/*
 * Asks the service manager about processes by pid and turns its key=value replies into typed
 * records. The service behind a process comes from "processOf", its image from "imageOf", and an
 * image together with a hold on the program from "holdImage". Since a pid can be reused,
 * holdRunningImage and imageFromServiceManager accept an answer only when its creation time
 * matches the one known on this side. The latter also caches good answers.
 */
#include "platform/services/process_records.h"

#include <charconv>

#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/processes/process_cache.h"
#include "platform/security/accounts.h"
#include "platform/services/internal/scm_wire.h"

namespace platform {

using scmwire::Message;

Result<std::optional<ServiceProcess>> lookupServiceProcess(std::uint32_t pid) {
    using Answer = Result<std::optional<ServiceProcess>>;
    if (pid == 0) return Answer(std::optional<ServiceProcess>());
    auto reply = scmwire::ask(machineRoot(), Message{{"op", "processOf"}, {"pid", std::to_string(pid)}});
    if (!reply) {
        // The manager's way of saying "no record" becomes a successful empty answer. Other errors
        // stay failures, so a caller can tell an ordinary process from a silent manager.
        if (reply.error() == winerr::invalidParameter) return Answer(std::optional<ServiceProcess>());
        return Answer::failure(reply.error());
    }
    return Answer(std::optional<ServiceProcess>(ServiceProcess{pid, scmwire::field(*reply, "name"),
                                                               scmwire::field(*reply, "accountName"),
                                                               scmwire::field(*reply, "accountSid")}));
}

// Folds a failed request and a missing record into one empty result. Callers that must tell them
// apart use lookupServiceProcess.
std::optional<ServiceProcess> serviceProcessOf(std::uint32_t pid) {
    auto record = lookupServiceProcess(pid);
    return record ? *record : std::nullopt;
}

bool isServiceProcess(std::uint32_t pid, std::string_view serviceName, std::string_view account) {
    const auto record = serviceProcessOf(pid);
    if (!record || !equalsIgnoreCase(record->serviceName, serviceName)) return false;
    // The cheap name comparison comes first; the account lookup runs only when the spelling
    // differs, and then the SIDs must be equal.
    if (equalsIgnoreCase(record->account, account)) return true;
    // The account may be named any way lookupAccountName knows.
    const auto wanted = lookupAccountName(account);
    return wanted && wanted->sid == record->accountSid;
}

// A manager that does not answer also gives 1, because serviceProcessOf is then empty.
std::uint32_t processSessionId(std::uint32_t pid) { return serviceProcessOf(pid) ? 0u : 1u; }

namespace {

// The image fields of an "imageOf" or "holdImage" answer.
Result<ProcessImage> imageOfAnswer(const Message& reply) {
    ProcessImage image;
    image.imagePath = scmwire::field(reply, "imagePath");
    // The whole text must be one decimal number that fits 64 bits: "17" passes, while "", "17x"
    // and an overflowing value fail.
    const auto numberOf = [&](const char* name, std::uint64_t& out) {
        const std::string text = scmwire::field(reply, name);
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc() && end == text.data() + text.size();
    };
    // Creation time and path are required: without the time no caller could check that the answer
    // is about the process it meant.
    if (!numberOf("creationTime", image.creationTime) || image.imagePath.empty())
        return Result<ProcessImage>::failure(winerr::invalidParameter);
    // An older manager tells no file: the image is then known by its path only.
    if (!numberOf("volume", image.file.volume) || !numberOf("index", image.file.index)) image.file = FileId{};
    return image;
}

}  // namespace

Result<ProcessImage> processImageOf(std::uint32_t pid) {
    if (pid == 0) return Result<ProcessImage>::failure(winerr::invalidParameter);
    auto reply = scmwire::ask(machineRoot(), Message{{"op", "imageOf"}, {"pid", std::to_string(pid)}});
    if (!reply) return Result<ProcessImage>::failure(reply.error());
    return imageOfAnswer(*reply);
}

Result<HeldImage> holdRunningImage(std::uint32_t pid) {
    using Answer = Result<HeldImage>;
    if (pid == 0) return Answer::failure(winerr::invalidParameter);
    // Set when the host refuses the look into the process. Only then is the manager worth asking;
    // other failures end here.
    bool denied = false;
    if (auto here = heldImageHere(pid, &denied)) return HeldImage{std::move(here->image), std::move(here->hold), false, {}};
    if (!denied) return Answer::failure(winerr::invalidParameter);
    // If the pid passes to another process while the manager answers, the manager's time differs
    // from this one and the answer is refused below.
    const FileTime created = creationTimeOf(pid);  // read before the manager is asked
    if (created == 0) return Answer::failure(winerr::invalidParameter);
    int passed = -1;
    auto reply = scmwire::ask(machineRoot(), Message{{"op", "holdImage"}, {"pid", std::to_string(pid)}}, &passed);
    // Wrapped before the reply is checked, so that a descriptor that arrived has an owner on each
    // return path below.
    auto hold = passed >= 0 ? std::make_shared<const ProgramHold>(passed) : nullptr;
    if (!reply) return Answer::failure(reply.error());
    const auto image = imageOfAnswer(*reply);
    if (!image) return Answer::failure(image.error());
    if (!hold || image->file.index == 0 || !sameProcessCreation(image->creationTime, created))
        return Answer::failure(winerr::invalidParameter);
    // Keeps our own creation time, not the manager's, which may differ by up to the slack, so
    // later comparisons on this side can be exact.
    HeldImage held{RunningImage{image->imagePath, image->file, created}, std::move(hold), true, {}};
    if (const std::string service = scmwire::field(*reply, "serviceName"); !service.empty())
        held.service = ServiceProcess{pid, service, scmwire::field(*reply, "accountName"),
                                      scmwire::field(*reply, "accountSid")};
    return held;
}

namespace {

struct KnownImage {
    std::string comm;
    std::string imagePath;
};

// FILETIME counts steps of 100 nanoseconds, so 10000000 steps make one second.
constexpr FileTime bootTimeSlack = 10000000ull;  // one second

}  // namespace

// Subtracting the smaller from the larger keeps the difference from wrapping below zero. Times
// 50000000 and 60000000 match, as the limit is included; 50000000 and 60000001 do not.
bool sameProcessCreation(FileTime a, FileTime b) { return (a > b ? a - b : b - a) <= bootTimeSlack; }

std::string imageFromServiceManager(ProcessId pid, FileTime creationTime, const std::string& comm) {
    static auto& known = *new LiveProcessCache<KnownImage>();  // never destroyed: threads may ask at exit
    const ProcessKey key{pid, creationTime, 0};
    // An entry stored under another comm counts as a miss: the process has run a new program
    // since, and the manager is asked again.
    if (const auto hit = known.find(key); hit && hit->comm == comm) return hit->imagePath;
    const auto seen = processImageOf(pid);
    // Failures are not remembered, so the next call asks again.
    if (!seen.ok() || seen->imagePath.empty() || !sameProcessCreation(seen->creationTime, creationTime)) return {};
    known.remember(key, KnownImage{comm, seen->imagePath});
    return seen->imagePath;
}

}  // namespace platform
