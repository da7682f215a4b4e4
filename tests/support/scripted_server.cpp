#include "support/scripted_server.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/http/http.h"
#include "support/temp_machine.h"

namespace fs = std::filesystem;

namespace testing_support {

ScriptedServer::ScriptedServer(const std::string& hostName, std::uint16_t publicPort, bool secure)
    : process_("nexory-server") {
    const fs::path& folder = process_.folder();
    writeHostFile(folder / "routes.json", "{}");
    writeHostFile(folder / "requests.jsonl", "");
    std::vector<std::string> args{"--routes", (folder / "routes.json").string(), "--log", (folder / "requests.jsonl").string()};
    if (secure) {
        process_.makeTrustedCertificate(hostName, "test-" + hostName + ".pem");
        args.insert(args.end(), {"--cert", process_.certificate().string(), "--key", process_.privateKey().string()});
    }
    const std::string line =
        process_.start(sourceDir() / "tests" / "servers" / "scripted_https.py", args, "the scripted server");
    if (std::sscanf(line.c_str(), "PORT %hu", &port_) != 1) throw std::runtime_error("the scripted server did not start");
    platform::http::addHostEntry(hostName, publicPort, port_);
}

void ScriptedServer::setRoutes(const std::string& json) {
    const fs::path temp = process_.folder() / "routes.json.tmp";
    writeHostFile(temp, json);
    fs::rename(temp, process_.folder() / "routes.json");
}

std::string ScriptedServer::requestLog() const { return readHostFile(process_.folder() / "requests.jsonl"); }

}  // namespace testing_support
