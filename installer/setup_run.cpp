/*
 * Runs the extracted setup program elevated, reduces whatever happens to a kind and a code, and
 * turns those into the user's message. runnerThread calls runSetup, which packs the outcome into
 * one 64-bit value; it is unpacked again before being posted. The outcome starts as "not
 * verified", so a failed extraction and an exception look the same to the user.
 */
#include "installer/setup_run.h"

#include <exception>

#include "installer/installer_texts.h"
#include "installer/payload.h"
#include "platform/services/elevation.h"

namespace torva::nexory::installer {
namespace {

constexpr unsigned setupCancelledBeforeStart = 2;  // the setup program's own cancel codes
constexpr unsigned setupCancelledDuringInstall = 5;
// Must equal the number given to /RESTARTEXITCODE in setupSwitches. If only one of them changed,
// an installation that needs a restart would be reported as failed.
constexpr unsigned restartExitCode = 3010;
constexpr unsigned noProcessHandle = 6;  // ERROR_INVALID_HANDLE

SetupOutcome startAndWait(PayloadFile& payload, bool french) {
    platform::ElevatedStart start;
    start.program = &payload.fileHandle;
    start.parameters = setupSwitches(french);
    start.workingFolder = payload.folder;
    auto process = platform::shellExecuteElevated(start);
    if (!process) {
        const unsigned error = process.error();
        // Declining the elevation prompt arrives as a start error, but it is the user's choice, so
        // it is kept apart from real failures.
        return {error == platform::errorCancelled ? outcomeCancelled : outcomeCannotStart, error};
    }
    // The start can succeed without giving back a process; there is then nothing to wait for.
    if (process->id() == 0) return {outcomeCannotStart, noProcessHandle};
    if (const auto waited = process->wait(std::nullopt); waited != platform::winerr::success)
        return {outcomeFailed, waited};
    const auto exitCode = process->exitCode();
    if (!exitCode) return {outcomeFailed, exitCode.error()};
    switch (*exitCode) {
        case 0: return {outcomeInstalled, 0};
        case setupCancelledBeforeStart:
        case setupCancelledDuringInstall: return {outcomeCancelled, *exitCode};
        case restartExitCode: return {outcomeRestartNeeded, restartExitCode};
        default: return {outcomeFailed, *exitCode};
    }
}

}  // namespace

std::uint64_t packOutcome(SetupOutcome outcome) {
    // The code is widened before the shift, because shifting a 32-bit value by 32 is undefined.
    // Kind 5 with code 3010 (0xBC2) gives 0x00000BC200000005.
    return static_cast<std::uint64_t>(outcome.kind) | (static_cast<std::uint64_t>(outcome.code) << 32);
}

SetupOutcome unpackOutcome(std::uint64_t packed) {
    return {static_cast<unsigned>(packed & 0xFFFFFFFFu), static_cast<unsigned>(packed >> 32)};
}

std::string setupSwitches(bool french) {
    return std::string(french ? "/LANG=french" : "/LANG=english") +
           " /SILENT /NORESTART /RESTARTEXITCODE=3010 /NOCLOSEAPPLICATIONS";
}

std::uint64_t runSetup(bool french) {
    PayloadFile payload;
    SetupOutcome outcome{outcomeNotVerified, 0};
    if (extractPayload(payload)) outcome = startAndWait(payload, french);
    // The setup program has ended (or never started): nothing of ours stays.
    payload.cleanup();
    return packOutcome(outcome);
}

void runnerThread(bool french, const std::function<void(unsigned kind, unsigned code)>& post) {
    SetupOutcome outcome{outcomeNotVerified, 0};
    // An exception leaving a thread's function would end the whole program, and the window stays
    // busy until it hears an outcome.
    try {
        outcome = unpackOutcome(runSetup(french));
    } catch (const std::exception&) {
        outcome = {outcomeNotVerified, 0};
    }
    post(outcome.kind, outcome.code);
}

ResultMessage resultMessage(unsigned kind, unsigned code, bool french) {
    if (kind == outcomeCancelled) return {};
    if (kind == outcomeInstalled) return {true, false, texts::installed.in(french)};
    if (kind == outcomeRestartNeeded) return {true, false, texts::restartNeeded.in(french)};
    std::string text = (kind == outcomeNotVerified ? texts::notVerified : texts::notFinished).in(french);
    // A code of 0 tells the user nothing, so it is left out; a failure with code 5 ends in " (code
    // 5)".
    if (code != 0) text += " (code " + std::to_string(code) + ")";
    return {true, true, text};
}

}  // namespace torva::nexory::installer
