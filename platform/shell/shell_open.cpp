/*
 * Opens a web address in the program registered for its scheme. shellOpen checks the address,
 * looks up the open command, splits it into arguments, maps the program to a host path and starts
 * it without waiting. When no command is registered, xdg-open gets the address instead. No command
 * shell takes part: the address travels as argument text from start to end.
 */
#include "platform/shell/shell_open.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <thread>

#include "platform/base/machine_standin.h"
#include "platform/registry/registry.h"

extern char** environ;

namespace platform {

namespace {

using reg::Root;

bool openableAddress(const std::string& address) {
    const bool web = address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0;
    if (!web || address.size() > 2048) return false;
    for (unsigned char c : address)
        if (c <= 32 || c >= 127 || c == '"' || c == '\'' || c == '\\') return false;
    return true;
}

// The user's own registration wins over the machine's. A key that exists but holds no text does
// not end the search.
std::string commandFor(std::string_view scheme) {
    const std::string below = std::string(scheme) + "\\shell\\open\\command";
    const std::pair<Root, std::string> places[] = {{Root::currentUser, "Software\\Classes\\" + below},
                                                  {Root::localMachine, "SOFTWARE\\Classes\\" + below}};
    for (const auto& [root, path] : places) {
        auto key = reg::openKey(root, path, reg::keyQueryValue);
        if (!key) continue;
        auto text = reg::getString(*key, "", 8192);
        if (text && !text->empty()) return *text;
    }
    return {};
}

// Only a path such as C:\x or C:/x is mapped; other text passes as it is. A Windows path with no
// host counterpart gives an empty string, which startDetached refuses.
std::string hostProgram(const std::string& program) {
    const bool windows = program.size() >= 3 && std::isalpha(static_cast<unsigned char>(program[0])) &&
                         program[1] == ':' && (program[2] == '\\' || program[2] == '/');
    if (!windows) return program;
    auto host = toHostPath(program);
    return host ? host->string() : std::string();
}

bool startDetached(std::vector<std::string> arguments) {
    if (arguments.empty() || arguments[0].empty()) return false;
    std::vector<char*> argv;
    // The pointers lead into the strings of arguments, which must not change until the spawn is
    // done.
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own keeps the program apart from the caller's terminal and its signals.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns the error itself rather than setting errno, and it does not search PATH,
    // so the first argument must be a path.
    const int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) return false;
    // The browser outlives the call; its exit is collected so it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace

std::vector<std::string> openCommandArguments(std::string_view command, const std::string& address) {
    std::vector<std::string> out;
    std::string current;
    bool quoted = false, inToken = false;
    for (char c : command) {
        if (c == '"') {
            quoted = !quoted;
            // A quote alone already counts as a token, so "" yields an empty argument instead of
            // vanishing.
            inToken = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inToken) out.push_back(current);
            current.clear();
            inToken = false;
        } else {
            current += c;
            inToken = true;
        }
    }
    if (inToken) out.push_back(current);
    bool placed = false;
    // The program at index 0 is never filled in. Replacing after the split keeps the address
    // within one argument.
    for (std::size_t i = 1; i < out.size(); ++i) {
        // The search goes on behind the inserted address, so an address that itself holds %1, as
        // in "%12", is not expanded again without end.
        for (std::size_t at = out[i].find("%1"); at != std::string::npos; at = out[i].find("%1", at + address.size())) {
            out[i].replace(at, 2, address);
            placed = true;
        }
    }
    // A command without a placeholder gets the address as its last argument.
    if (!out.empty() && !placed) out.push_back(address);
    return out;
}

bool shellOpen(const std::string& address) {
    if (!openableAddress(address)) return false;
    const std::string scheme = address.substr(0, address.find(':'));
    const std::string command = commandFor(scheme);
    if (command.empty()) return startDetached({"/usr/bin/xdg-open", address});
    auto arguments = openCommandArguments(command, address);
    if (arguments.empty()) return false;
    arguments[0] = hostProgram(arguments[0]);
    return startDetached(std::move(arguments));
}

}  // namespace platform
