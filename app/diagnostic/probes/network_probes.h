#pragma once
// The "network" section: whether this computer reaches the store's web API
// and what stands in the way: the name lookup of the store's host, one
// HTTPS health request with its time, clock offset and certificate issuer,
// the proxy settings, VPN adapters, running VPN, security and inspection
// programs, and, on its own thread, the firewall. The lookup and the health
// request are the only traffic; nothing is changed.
#include <memory>
#include <mutex>
#include <string>

#include "app/diagnostic/base/section.h"
#include "platform/base/win_error.h"

namespace torva::nexory::diagnostic::platform {

// The lookup's record, shared by the section thread and the lookup thread,
// which the probe never waits for.
struct Names {
    std::mutex lock;
    bool done = false;
    bool resolved = false;
    bool localAddress = false;
    int ms = 0;
};

void network(Env& env, Section& section);
void firewall(Env& env, Section& section);
void resolveServer(std::shared_ptr<Names> names, std::string host);

// "timeout", "dns", "connect", "certificate" or "error-<code>".
std::string requestErrorKind(::platform::WinCode code);

// Lookup threads started and not yet finished; a seam only the tests use,
// so that a test machine outlives the lookups the probe never waits for.
int lookupsRunning();

}  // namespace torva::nexory::diagnostic::platform
