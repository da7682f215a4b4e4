/*
 * Runs the updater service and collects what it writes for a list of ids. A caller notes the
 * result stamp, posts its request and calls waitForAnswers, which starts the service, polls until
 * it has stopped and reads the result if the stamp has changed. A missing answer leads to one more
 * run. The pauses and the program folder come from one shared set of seams, which tests can alter.
 */
#include "app/install/updater_service.h"

#include <stdexcept>
#include <thread>

#include "app/core/program_log.h"
#include "app/core/service_start.h"
#include "app/look/text_lookup.h"
#include "common/names/names.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "platform/processes/process.h"
#include "platform/services/service_manager.h"

namespace torva::nexory {
namespace {

namespace svc = platform::svc;

// The poll and retry counts are multiples of this pause, so changing it changes both time limits:
// 600 polls make 120 seconds and 25 retries make five.
constexpr auto pollPause = std::chrono::milliseconds(200);
constexpr std::uint32_t serviceSpecificError = 1066;
// ERROR_PROCESS_ABORTED: the process ended without reporting its stop.
constexpr std::uint32_t processEndedUnexpectedly = 1067;

void pause() {
    const UpdaterSeams& seams = updaterSeams();
    if (seams.pause)
        seams.pause(pollPause);
    else
        std::this_thread::sleep_for(pollPause);
}

void store(std::uint32_t* place, std::uint32_t value) {
    if (place != nullptr) *place = value;
}

}  // namespace

// The hook is set once, on the first call. Its lambda calls updaterSeams again when it is run, not
// while it is being set, so it sees the current programFolder and does not re-enter the
// initialisation.
UpdaterSeams& updaterSeams() {
    static UpdaterSeams seams;
    // The program folder of the seams is the one the Updates folder lies in.
    static const bool hooked = [] {
        programFolderHook() = [] { return updaterSeams().programFolder; };
        return true;
    }();
    (void)hooked;
    return seams;
}

std::string missingPartText() { return ui::text(ui::Text::installerServiceMissing).toStdString(); }
std::string tooLongText() { return ui::text(ui::Text::installerTooLong).toStdString(); }

// An unknown Updates folder stays empty instead of turning into a relative path.
std::string pendingFolderPath() {
    const std::string folder = updatesFolder();
    return folder.empty() ? std::string() : platform::joinPath(folder, names::pendingFolderName);
}

// A link is judged by whether it can be listed, so one that leads to a file or to nothing is
// turned down like a missing folder.
std::string existingPendingFolder() {
    const std::string folder = pendingFolderPath();
    const auto kind = folder.empty() ? platform::EntryKind::missing : platform::entryKind(folder);
    bool isFolder = kind == platform::EntryKind::folder;
    // Links are followed: a linked pending folder serves as well.
    if (!isFolder && (kind == platform::EntryKind::symbolicLink || kind == platform::EntryKind::mountPoint))
        isFolder = platform::listFolder(folder).ok();
    if (!isFolder) throw std::runtime_error(missingPartText());
    return folder;
}

UpdaterStart askUpdaterStart(std::uint32_t rights) {
    UpdaterStart start;
    const auto manager = platform::openServiceManager(svc::managerConnect);
    if (!manager) {
        start.error = manager.error();
        return start;
    }
    auto service = platform::openService(*manager, names::updaterService, rights);
    if (!service) {
        start.error = service.error();
        return start;
    }
    // Stored before the start is tried: a filled service beside an error tells startUpdaterService
    // that the start failed and not the opening, which is 2 instead of 1.
    start.service = *service;
    const platform::WinCode started = core::startAfterLastRun(*service, alreadyRunningRetries, pause);
    if (started != platform::winerr::serviceAlreadyRunning) start.error = started;
    return start;
}

// Asks for the right to query as well as to start, because the same handle is used for polling.
int startUpdaterService(std::uint32_t* lastError, std::uint32_t* exitCode) {
    const UpdaterStart start = askUpdaterStart(svc::start | svc::queryStatus);
    if (start.error != platform::winerr::success) {
        store(lastError, start.error);
        return start.service ? 2 : 1;
    }
    const platform::ServiceHandle& service = *start.service;
    // The state is read before the first pause, so a short run returns early. At most 600 pauses
    // lie between 601 readings.
    for (int poll = 0;; ++poll) {
        const auto status = platform::queryServiceStatus(service);
        if (!status) {
            store(lastError, status.error());
            return 3;
        }
        if (status->currentState == svc::stopped) {
            // With 1066 the service manager says that the service's own code is in the other
            // field: 1066 with a specific code of 5 stores 5, while 1067 is stored as it is. The
            // return value is 0 whatever the exit code.
            store(exitCode, status->win32ExitCode == serviceSpecificError ? status->serviceSpecificExitCode
                                                                           : status->win32ExitCode);
            return 0;
        }
        if (poll >= servicePolls) {
            store(lastError, platform::winerr::timeout);
            return 3;
        }
        pause();
    }
}

// A crash shows in two ways: the start itself reports 1067, or the run ends with it. Both are
// tested before the throws, since a crash at the start also gives 2 and would be reported as a
// missing part.
bool ensureUpdaterRan() {
    std::uint32_t error = 0, exit = 0;
    const int ran = startUpdaterService(&error, &exit);
    // A process that ended before or during its run crashed or was killed:
    // the service is there, it stopped.
    const bool crashed = (ran == 2 && error == processEndedUnexpectedly) || (ran == 0 && exit == processEndedUnexpectedly);
    if (crashed) {
        writeLogLine("installer: the service's run ended without its own stop");
        return true;
    }
    if (ran == 3) throw std::runtime_error(tooLongText());
    if (ran != 0) throw std::runtime_error(missingPartText());
    return false;
}

ServiceStopped::ServiceStopped() : std::runtime_error(ui::text(ui::Text::loginAgentStopped).toStdString()) {}

// An unchanged stamp means the result is still that of an earlier run, whose answers must not be
// taken for new ones.
std::vector<std::string> readAnswersIfChanged(std::uint64_t stamp) {
    if (lastResultStamp() == stamp) return {};
    return readLastResult();
}

// The line needs a space right after the id and some text behind it. "legacy-level 3" gives "3"
// for "legacy-level" and nothing for "legacy".
std::string answerOf(const std::vector<std::string>& lines, const std::string& id) {
    for (const std::string& line : lines)
        if (line.size() > id.size() + 1 && line.starts_with(id) && line[id.size()] == ' ')
            return line.substr(id.size() + 1);
    return {};
}

// The stamp must date from before the request was posted. In the second round ensureUpdaterRan
// stands left of the "or", so it runs even when the first run crashed.
std::vector<std::string> waitForAnswers(const std::vector<std::string>& ids, std::uint64_t stamp) {
    bool crashed = ensureUpdaterRan();
    std::vector<std::string> answers;
    const auto lines = readAnswersIfChanged(stamp);
    for (const std::string& id : ids) answers.push_back(answerOf(lines, id));
    bool missing = false;
    for (const auto& answer : answers) missing = missing || answer.empty();
    if (!missing) return answers;
    // The service may have been in a run of its own when it was asked, or
    // its run crashed: it is started once more.
    crashed = ensureUpdaterRan() || crashed;
    const auto again = readAnswersIfChanged(stamp);
    // Fills the gaps alone, so answers from the first run stay even if the second run wrote a new
    // result.
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (answers[i].empty()) answers[i] = answerOf(again, ids[i]);
    // Without a crash, missing answers are returned as empty strings for the caller to judge.
    for (const auto& answer : answers)
        if (answer.empty() && crashed) throw ServiceStopped();
    return answers;
}

}  // namespace torva::nexory
