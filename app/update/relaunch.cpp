/*
 * Starts the application's program file anew and makes the two processes hand over in order: the
 * old one passes its process id on the command line and leaves, the new one waits for that id to
 * end. A process running from a set-aside file finds the installed program beside itself through
 * runningFromReplacedFile and can restart into it.
 */
#include "app/update/relaunch.h"

#include <chrono>
#include <thread>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/core/program_log.h"
#include "app/core/start_mode.h"
#include "common/names/names.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "platform/processes/process.h"

namespace torva::nexory::updates {
namespace {

constexpr auto previousProcessWait = std::chrono::milliseconds(20000);

bool windowShownInForeground() {
    // One visible window is enough to ask whether this process is in front; with none visible the
    // answer is no.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* component = desktop.getComponent(i); component != nullptr && component->isVisible())
            return juce::Process::isForegroundProcess();
    return false;
}

}  // namespace

std::string relaunchCommandLine(const std::string& program, std::uint32_t processId, bool windowShown) {
    // The path is quoted because it may hold spaces; id 42 without a window shown ends in
    // "--after-update=42 --login".
    return "\"" + program + "\" --after-update=" + std::to_string(processId) + (windowShown ? "" : " --login");
}

bool relaunch(const std::string& program, const std::function<void()>& leave, std::optional<bool> windowShown) {
    const bool shown = windowShown ? *windowShown : windowShownInForeground();
    platform::StartOptions options;
    options.program = program;
    options.commandLine = relaunchCommandLine(program, platform::ownProcessId(), shown);
    options.workingFolder = platform::parentPath(program);
    const auto started = platform::startProcess(options);
    if (!started) {
        writeLogLine("relaunch: not started, error " + std::to_string(started.error()));
        // `leave` is not called, so the old process keeps running when no new one came up.
        return false;
    }
    writeLogLine(std::string("relaunch: started, ") + (shown ? "window shown" : "hidden") + ", leaving");
    if (leave)
        leave();
    else
        juce::JUCEApplicationBase::quit();
    return true;
}

void waitForPreviousProcess(const std::string& commandLine) {
    const auto previous = afterUpdateProcess(juce::String::fromUTF8(commandLine.c_str()));
    if (!previous) return;
    // The steady clock keeps the limit at 20 s when the system time is changed; after it the wait
    // ends even if the old process still lives.
    const auto until = std::chrono::steady_clock::now() + previousProcessWait;
    while (platform::processAlive(*previous) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

std::string runningFromReplacedFile() {
    const std::string running = platform::ownProgramPath();
    if (!platform::parseWinPath(running).path) return {};
    const std::string candidate = platform::joinPath(platform::parentPath(running), names::applicationProgram);
    if (!platform::fileExists(candidate)) return {};
    // Lower case because Windows file names ignore case; a process already running under this name
    // has nothing to restart into.
    const std::string name = platform::asciiLower(platform::lastPart(running));
    if (name.empty() || name == "torvanexory.exe") return {};
    return candidate;
}

bool restartInstalledProgram(const std::string& program, bool windowShown, const std::function<void()>& leave) {
    writeLogLine("replaced: this window runs from an older file, starting the executable in place");
    return relaunch(program, leave, windowShown);
}

}  // namespace torva::nexory::updates
