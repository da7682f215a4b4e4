#pragma once
// Runs tests/servers/scripted_https.py on 127.0.0.1 for one test, with a
// certificate for a chosen host name that the test machine trusts and a host
// table entry that sends that name to the server.
#include <cstdint>
#include <string>

#include "support/server_process.h"

namespace testing_support {

class ScriptedServer {
public:
    // secure=false serves plain HTTP (for callers that allow it).
    ScriptedServer(const std::string& hostName, std::uint16_t publicPort = 443, bool secure = true);

    std::uint16_t port() const { return port_; }
    // Replaces the routes (JSON text, see the script).
    void setRoutes(const std::string& json);
    // The requests served so far, one JSON object per line.
    std::string requestLog() const;

private:
    ServerProcess process_;
    std::uint16_t port_ = 0;
};

}  // namespace testing_support
