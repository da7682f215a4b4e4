#pragma once
// WinHttpGetIEProxyConfigForCurrentUser: the signed-in user's proxy
// settings. The stand-in machine's are facts of machine/facts.txt:
// "proxy.server", "proxy.bypass", "proxy.autoConfigUrl" and
// "proxy.autoDetect" ("1" when set). The HTTPS layer itself uses no proxy.
#include <string>

namespace platform::http {

struct ProxyConfig {
    bool autoDetect = false;
    std::string autoConfigUrl;  // empty when none
    std::string proxy;          // empty when none
    std::string proxyBypass;
};

ProxyConfig currentUserProxyConfig();

}  // namespace platform::http
