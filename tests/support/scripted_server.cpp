#include "support/scripted_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/http.h"
#include "support/temp_machine.h"

namespace fs = std::filesystem;

namespace testing_support {
namespace {

fs::path makeFolder() {
    std::string pattern = (fs::temp_directory_path() / "nexory-server-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void makeCertificate(const fs::path& folder, const std::string& host) {
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + host +
                                " -addext subjectAltName=DNS:" + host + " -keyout '" + (folder / "key.pem").string() +
                                "' -out '" + (folder / "cert.pem").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
}

}  // namespace

ScriptedServer::ScriptedServer(const std::string& hostName, std::uint16_t publicPort, bool secure)
    : folder_(makeFolder()) {
    writeHostFile(folder_ / "routes.json", "{}");
    writeHostFile(folder_ / "requests.jsonl", "");
    if (secure) {
        makeCertificate(folder_, hostName);
        platform::http::addTrustedRoot("test-" + hostName + ".pem", readHostFile(folder_ / "cert.pem"));
    }
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    const std::string script = (sourceDir() / "tests" / "servers" / "scripted_https.py").string();
    std::vector<std::string> args{"python3", script, "--routes", (folder_ / "routes.json").string(), "--log",
                                  (folder_ / "requests.jsonl").string()};
    if (secure) {
        args.insert(args.end(), {"--cert", (folder_ / "cert.pem").string(), "--key", (folder_ / "key.pem").string()});
    }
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
    char line[64] = {};
    if (stream == nullptr || std::fgets(line, sizeof line, stream) == nullptr ||
        std::sscanf(line, "PORT %hu", &port_) != 1) {
        if (stream != nullptr) std::fclose(stream);
        throw std::runtime_error("the scripted server did not start");
    }
    std::fclose(stream);
    platform::http::addHostEntry(hostName, publicPort, port_);
}

ScriptedServer::~ScriptedServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

void ScriptedServer::setRoutes(const std::string& json) {
    const fs::path temp = folder_ / "routes.json.tmp";
    writeHostFile(temp, json);
    fs::rename(temp, folder_ / "routes.json");
}

std::string ScriptedServer::requestLog() const { return readHostFile(folder_ / "requests.jsonl"); }

}  // namespace testing_support
