#include "support/file_holder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "support/temp_machine.h"

extern char** environ;

namespace testing_support {

std::filesystem::path fileHolderProgram() { return buildDir() / "test-programs" / "file-holder"; }

FileHolder::FileHolder(const std::string& winPath, unsigned access, unsigned share, const std::string& copy) {
    int in[2], out[2];
    // Close-on-exec, so that a second holder never keeps the first one's pipes open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = copy.empty() ? fileHolderProgram().string() : copy;
    const std::string a = std::to_string(access), s = std::to_string(share);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(winPath.c_str()), const_cast<char*>(a.c_str()),
                    const_cast<char*>(s.c_str()), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    if (FILE* reply = ::fdopen(out[0], "r")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, reply) != nullptr) status_ = line;
        std::fclose(reply);
    }
}

void FileHolder::release() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void FileHolder::kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    release();
}

}  // namespace testing_support
