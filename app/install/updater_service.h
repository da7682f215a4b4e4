#pragma once
// Handing work to the updater service: where its "Updates" folder lies
// beside the programs, starting its service and waiting for the run to end,
// and the answers it writes into "last-result.txt". Blocks the caller.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/updates_folder.h"
#include "platform/services/service_manager.h"

namespace torva::nexory {

// What tests replace: the program folder (empty: that of this program), the
// pause between two polls of the service's state, and how long a grant is
// waited for before the agent counts as not answering.
struct UpdaterSeams {
    std::string programFolder;
    std::function<void(std::chrono::milliseconds)> pause;
    std::chrono::milliseconds grantWait{20000};
};
UpdaterSeams& updaterSeams();

inline constexpr int servicePolls = 600;  // 200 ms apart: two minutes
// Starts asked again while a run that said it stopped is still ending.
inline constexpr int alreadyRunningRetries = 25;  // 200 ms apart: five seconds
inline constexpr std::size_t answerLineLimit = 511;
inline constexpr std::size_t answerLinesTaken = 256;

// "...\Updates\pending"; empty when unknown.
std::string pendingFolderPath();
// The pending folder; throws the missing-part text unless it is a folder.
std::string existingPendingFolder();

// The updater service opened with `rights` and asked to start, without
// waiting for its run; one already running counts as started. `service` is
// empty when it could not be opened; `error` is 0 once it is started.
struct UpdaterStart {
    std::optional<platform::ServiceHandle> service;
    platform::WinCode error = platform::winerr::success;
};
UpdaterStart askUpdaterStart(std::uint32_t rights);

// 0 a run of the service ended, 1 the manager or the service cannot be
// opened, 2 it cannot be started, 3 the run did not end in time or its state
// cannot be read. The out-places take the last error and the exit code.
int startUpdaterService(std::uint32_t* lastError = nullptr, std::uint32_t* exitCode = nullptr);
// startUpdaterService, throwing the time-out text on 3 and the missing-part
// text on 1 or 2; true when the run ended without its own stop (a crash or a
// kill: the service manager's 1067).
bool ensureUpdaterRan();

// Thrown when the service's runs ended without their own stop and the
// answers did not come: the service stopped, it is not missing. Its text
// says Harbelle Nexory stopped in the background.
class ServiceStopped : public std::runtime_error {
public:
    ServiceStopped();
};

std::vector<std::string> readAnswersIfChanged(std::uint64_t stamp);
// The text after "<id> " in the first line that starts so; empty when none.
std::string answerOf(const std::vector<std::string>& lines, const std::string& id);
// One run of the service, a second one when an answer is missing; one
// answer per id, empty where none came. Throws ServiceStopped when an answer
// is still missing and a run crashed.
std::vector<std::string> waitForAnswers(const std::vector<std::string>& ids, std::uint64_t stamp);

// The texts the service road throws.
std::string missingPartText();
std::string tooLongText();

}  // namespace torva::nexory
