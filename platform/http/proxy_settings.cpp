/*
 * Builds a new ProxyConfig from machine facts on each call; autoDetect is true only for the exact
 * text "1".
 */
#include "platform/http/proxy_settings.h"

#include "platform/base/machine.h"

namespace platform::http {

ProxyConfig currentUserProxyConfig() {
    ProxyConfig config;
    config.autoDetect = machineFact("proxy.autoDetect") == "1";
    config.autoConfigUrl = machineFact("proxy.autoConfigUrl");
    config.proxy = machineFact("proxy.server");
    config.proxyBypass = machineFact("proxy.bypass");
    return config;
}

}  // namespace platform::http
