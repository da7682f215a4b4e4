#include "support/server_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/http/http.h"
#include "support/temp_machine.h"

namespace fs = std::filesystem;

namespace testing_support {
namespace {

fs::path makeFolder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

}  // namespace

ServerProcess::ServerProcess(const std::string& folderPrefix) : folder_(makeFolder(folderPrefix)) {}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) {
        // A server asked to end removes what it made outside its folder (the
        // store double's large downloads in the temporary folder); one that
        // does not end within two seconds is killed.
        ::kill(pid_, SIGTERM);
        bool ended = false;
        for (int i = 0; i < 200 && !ended; ++i) {
            ended = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
            if (!ended) ::usleep(10000);
        }
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

void ServerProcess::makeTrustedCertificate(const std::string& hostName, const std::string& rootName) {
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/O=Nexory Test Servers/CN=" + hostName + "'" +
                                " -addext subjectAltName=DNS:" + hostName + " -keyout '" + privateKey().string() +
                                "' -out '" + certificate().string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
    platform::http::addTrustedRoot(rootName, readHostFile(certificate()));
}

std::string ServerProcess::start(const fs::path& script, const std::vector<std::string>& arguments,
                                 const std::string& what) {
    std::vector<std::string> args{"python3", script.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp("python3", argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* stream = ::fdopen(out[0], "r");
    char line[128] = {};
    const bool said = stream != nullptr && std::fgets(line, sizeof line, stream) != nullptr;
    if (stream != nullptr)
        std::fclose(stream);
    else
        ::close(out[0]);
    if (!said) throw std::runtime_error(what + " did not start");
    return line;
}

}  // namespace testing_support
