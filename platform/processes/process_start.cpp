// Programs started without waiting for them (CreateProcess): posix_spawn
// into a session of their own, so they live on when the starter ends.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/base/machine_standin.h"
#include "platform/processes/process.h"

extern char** environ;

namespace platform {
namespace {

std::optional<std::string> hostProgramPath(const std::string& path) {
    const bool windowsForm = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
                             path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    if (!windowsForm) return path;
    auto host = toHostPath(path);
    if (!host) return std::nullopt;
    return host->string();
}

}  // namespace

std::vector<std::string> commandLineParts(std::string_view commandLine) {
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false, any = false;
    for (const char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) parts.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) parts.push_back(current);
    return parts;
}

Result<ProcessId> startProcess(const StartOptions& options) {
    const auto program = hostProgramPath(options.program);
    if (!program || program->empty()) return Result<ProcessId>::failure(winerr::pathNotFound);
    std::optional<std::string> folder;
    if (!options.workingFolder.empty()) {
        folder = hostProgramPath(options.workingFolder);
        if (!folder) return Result<ProcessId>::failure(winerr::directory);
    }
    std::vector<std::string> parts = commandLineParts(options.commandLine);
    if (parts.empty()) parts.push_back(*program);
    std::vector<char*> argv;
    for (auto& part : parts) argv.push_back(part.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (folder) ::posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // A program file written a moment ago can still be held open for writing
    // by a child forked elsewhere before it closed its copy of the descriptor
    // ("text file busy"); Windows has no such refusal, so the start is tried
    // again for a short while.
    int error = 0;
    for (int attempt = 0; attempt < 40; ++attempt) {
        error = ::posix_spawn(&pid, program->c_str(), &actions, &attributes, argv.data(), environ);
        if (error != ETXTBSY) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) return Result<ProcessId>::failure(winCodeFromErrno(error));
    return static_cast<ProcessId>(pid);
}

}  // namespace platform
