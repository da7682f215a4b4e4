/*
 * Fills the report's network section by running slow checks side by side. The host lookup runs on
 * a detached thread that shares a locked record with the caller, while the caller itself sends the
 * health request and afterwards reports whatever the lookup has left there. The firewall check has
 * its own thread, which is joined before the section function returns because it works on the
 * caller's objects. The health request gives status, duration, clock offset and issuer; the proxy,
 * adapter and process checks follow on the real machine only.
 */
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

#include "app/diagnostic/probes/network_probes.h"
#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/base/text_helpers.h"
#include "app/diagnostic/base/windows_helpers.h"
#include "common/base/json_reader.h"
#include "common/names/names.h"
#include "platform/http/http.h"
#include "platform/http/name_resolution.h"
#include "platform/http/proxy_settings.h"
#include "platform/network/adapters.h"

namespace torva::nexory::diagnostic::platform {
namespace {

constexpr const char* healthPath = "/api/v1/nexory/health";
// In bytes. A health answer cut off here no longer parses as JSON and so counts as not healthy.
constexpr std::size_t bodyLimit = 16384;
constexpr std::chrono::milliseconds phaseTimeout{4000};
// Seconds from 1601, where FILETIME starts, to 1970, where Unix time starts.
constexpr std::int64_t unixEpochIn1601 = 11644473600;

// Counted up on the section thread and down on the lookup threads, hence atomic.
std::atomic<int>& lookupCounter() {
    static std::atomic<int> counter{0};
    return counter;
}

// A program matches by prefix, so one row covers its helpers: "nordvpn" also matches
// "nordvpn-service.exe". Because the process name is lowered before the comparison, a start with a
// capital letter would never match.
struct FilterProgram {
    std::string_view start;  // of the executable's name, lower case
    std::string_view name;
};

const std::vector<FilterProgram>& filterTable() {
    static const std::vector<FilterProgram> table = {
        {"nordvpn", "NordVPN"},         {"expressvpn", "ExpressVPN"},   {"surfshark", "Surfshark"},
        {"protonvpn", "ProtonVPN"},     {"mullvad", "Mullvad"},         {"warp-svc", "Cloudflare WARP"},
        {"tailscale", "Tailscale"},     {"bdagent", "Bitdefender"},     {"vsserv", "Bitdefender"},
        {"norton", "Norton"},           {"nortonsecurity", "Norton"},   {"avp.exe", "Kaspersky"},
        {"avastsvc", "Avast"},          {"avgsvc", "AVG"},              {"mbamservice", "Malwarebytes"},
        {"sophos", "Sophos"},           {"ekrn", "ESET"},               {"mcshield", "McAfee"},
        {"simplewall", "simplewall"},   {"glasswire", "GlassWire"},     {"portmaster", "Portmaster"},
        {"adguard", "AdGuard"},         {"fiddler", "Fiddler"},         {"charles", "Charles"},
        {"csfalcon", "CrowdStrike"},    {"sentinelagent", "SentinelOne"}, {"zlclient", "ZoneAlarm"},
    };
    return table;
}

constexpr std::array<std::string_view, 12> vpnWords = {"vpn",      "tailscale",        "wireguard", "wintun",
                                                        "tap-windows", "tap-",          "openvpn",   "fortinet",
                                                        "cisco anyconnect", "nordlynx", "zerotier",  "hamachi"};

std::string hostOf(const std::string& origin) {
    const std::size_t scheme = origin.find("https://");
    if (scheme == std::string::npos) return {};
    const std::string rest = origin.substr(scheme + 8);
    return rest.substr(0, rest.find('/'));
}

bool isLocalIpv4(const std::string& address) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    char tail = 0;
    if (std::sscanf(address.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4) return false;
    return a == 127 || a == 10 || a == 0 || (a == 192 && b == 168) || (a == 172 && b >= 16 && b <= 31);
}

// A test host of this build (the store double's) answers on this computer
// by design; its local address is no redirection.
bool localAnswerExpected(const std::string& host) {
    // The list holds names separated by spaces. Each turn cuts off one name, and after the last
    // the rest becomes empty, which ends the loop; doubled spaces only yield empty names, which
    // are skipped.
    const std::string wanted = lowerAscii(host);
    std::string_view hosts = names::testStoreHosts;
    while (!hosts.empty()) {
        const std::size_t space = hosts.find(' ');
        const std::string_view one = hosts.substr(0, space);
        if (!one.empty() && lowerAscii(one) == wanted) return true;
        hosts = space == std::string_view::npos ? std::string_view() : hosts.substr(space + 1);
    }
    return false;
}

// 100-nanosecond units since 1970.
std::int64_t systemTicks() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
}

int msBetween(SteadyTime from, SteadyTime to) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

std::string issuerOrganisation(const ::platform::Certificate& certificate) {
    const auto issuer = certificate.issuerAttributes();
    if (!issuer) return {};
    for (const auto& attribute : *issuer)
        if (attribute.oid == "2.5.4.10") return attribute.value;
    return {};
}

// The health request: one GET, its status, time, clock and certificate.
void healthRequest(const Env& env, Section& section, const std::string& host) {
    const std::int64_t t0 = systemTicks();
    const SteadyTime started = env.now();
    ::platform::http::Request request;
    request.method = "GET";
    request.host = host;
    request.port = 443;
    request.path = healthPath;
    request.userAgent = "HarbelleNexory-Diagnostic";
    // The limit holds for each phase separately, so the whole request may take longer than four
    // seconds.
    request.resolveTimeout = request.connectTimeout = request.sendTimeout = request.receiveTimeout = phaseTimeout;
    request.keepServerCertificate = true;
    std::string body;
    // The chunk is appended before the size is checked, so the body can end somewhat above the
    // limit.
    request.bodySink = [&body](const std::uint8_t* data, std::size_t size) {
        body.append(reinterpret_cast<const char*>(data), size);
        return body.size() < bodyLimit;  // enough: the rest is not read
    };
    const auto response = ::platform::http::exchange(request);
    const std::int64_t t1 = systemTicks();

    juce::var https = newObject();
    // A status line means an answer came, whatever happened to its body.
    if (response.status > 0) {
        setField(https, "status", response.status);
        bool healthy = false;
        if (response.status == 200) {
            const auto parsed = json::parseStrict(body);
            // Needs a JSON string: {"status":"ok"} is healthy, {"status":true} is not, nor is a
            // status 200 with some other page as its body.
            healthy = parsed.ok && parsed.value["status"].isString() && parsed.value["status"].toString() == "ok";
        }
        setField(https, "healthy", healthy);
        if (response.date) {
            // The server's date is compared with the midpoint of sending and receiving, which
            // cancels the travel time if both ways take equally long. The date has whole seconds
            // only and is on average half a second behind, hence the 0.5. Sent at 1000.0, received
            // at 1000.4, date 998: 1000.2 - 998 - 0.5 = 1.7, reported as 2. A positive value means
            // this computer's clock is ahead.
            const double middle = (static_cast<double>(t0) / 1e7 + static_cast<double>(t1) / 1e7) * 0.5;
            const std::int64_t fileTime = (*response.date + unixEpochIn1601) * 10000000;
            const double offset = middle - static_cast<double>(fileTime / 10000000 - unixEpochIn1601) - 0.5;
            section.set("clockOffsetSeconds", static_cast<juce::int64>(std::round(offset)));
        }
        if (response.serverCertificate.isPresent()) {
            juce::var certificate = newObject();
            setField(certificate, "trusted", true);
            setField(certificate, "issuer", textValue(issuerOrganisation(response.serverCertificate)));
            section.set("certificate", certificate);
        }
    }
    setField(https, "ms", msBetween(started, env.now()));
    if (response.status <= 0) setField(https, "error", textValue(requestErrorKind(response.error)));
    section.set("https", https);
}

// Called once the health request has ended; a lookup still unfinished then is reported as
// "timeout" and not waited for. Its thread keeps the record alive and may fill it in later without
// touching the section.
void writeDns(Section& section, const std::shared_ptr<Names>& names) {
    const std::lock_guard guard(names->lock);
    if (!names->done) {
        section.set("dns", unreadableValue("timeout"));
        return;
    }
    juce::var dns = newObject();
    setField(dns, "resolved", names->resolved);
    if (names->resolved) setField(dns, "localAddress", names->localAddress);
    setField(dns, "ms", names->ms);
    section.set("dns", dns);
}

// Only adapters that are up and have an address count, so an installed but disconnected VPN gives
// false. PPP and virtual interface types count by themselves; others need one of the words in
// their description.
bool vpnAdapter() {
    for (const auto& adapter : ::platform::net::adapterAddresses()) {
        if (adapter.operStatus != ::platform::net::ifOperStatusUp || adapter.unicastAddresses < 1 ||
            adapter.ifType == ::platform::net::ifTypeSoftwareLoopback)
            continue;
        if (adapter.ifType == ::platform::net::ifTypePpp || adapter.ifType == ::platform::net::ifTypePropVirtual)
            return true;
        for (const auto word : vpnWords)
            if (containsNoCase(adapter.description, word)) return true;
    }
    return false;
}

std::vector<std::string> runningFilters() {
    // The set merges programs with several processes, such as "bdagent" and "vsserv" into one
    // "Bitdefender", and puts the names in alphabetical order.
    std::set<std::string> found;
    for (const auto& process : processes()) {
        const std::string name = lowerAscii(process.exeName);
        for (const auto& program : filterTable())
            if (name.starts_with(program.start)) found.emplace(program.name);
    }
    return {found.begin(), found.end()};
}

}  // namespace

std::string requestErrorKind(::platform::WinCode code) {
    switch (code) {
        case ::platform::http::error::timeout: return "timeout";
        case ::platform::http::error::nameNotResolved: return "dns";
        case ::platform::http::error::cannotConnect: return "connect";
        case ::platform::http::error::secureFailure: return "certificate";
        default: return "error-" + std::to_string(code);
    }
}

int lookupsRunning() { return lookupCounter().load(); }

// Runs on the lookup thread and takes both arguments by value, as the probe may be over before the
// lookup returns.
void resolveServer(std::shared_ptr<Names> names, std::string host) {
    const auto started = std::chrono::steady_clock::now();
    const auto answer = ::platform::http::resolveHostName(host, 443);
    bool local = false;
    // One local address among several is enough to set the flag.
    if (answer && !localAnswerExpected(host))
        for (const auto& address : *answer) local = local || isLocalIpv4(address);
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    // Locked only after the slow lookup, so the section thread is never held up by it. All fields
    // change under one lock, so whoever sees done set also sees the matching results.
    const std::lock_guard guard(names->lock);
    names->done = true;
    names->resolved = answer.ok();
    names->localAddress = local;
    names->ms = ms;
}

void network(Env& env, Section& section) {
    const std::string host = hostOf(env.options.storeOrigin);
    const bool real = realMachine(env.options);
    std::thread firewallThread;
    if (real) firewallThread = std::thread([&env, &section] { firewall(env, section); });
    // Joins on every way out, exceptions included; destroying a thread that is still joinable
    // would end the process. It must stay declared after firewallThread so that it is destroyed
    // first, and the join must come before the return because the thread uses env and section by
    // reference.
    struct Joiner {
        std::thread& thread;
        ~Joiner() {
            if (thread.joinable()) thread.join();
        }
    } joiner{firewallThread};

    if (host.empty() || !env.options.probeServer) {
        section.set("https", unreadableValue(host.empty() ? "no-address" : "not-asked"));
    } else {
        section.set("server", textValue(host));
        auto names = std::make_shared<Names>();
        // Counted before the thread starts, so that a quick lookup cannot be subtracted before it
        // was added. If the thread cannot be started, the catch block takes the count back.
        lookupCounter().fetch_add(1);
        try {
            std::thread([names, host] {
                resolveServer(names, host);
                lookupCounter().fetch_sub(1);
            }).detach();
        } catch (...) {
            lookupCounter().fetch_sub(1);
            throw;
        }
        healthRequest(env, section, host);
        writeDns(section, names);
    }
    // The checks below read this computer's own settings, which say nothing about a substitute
    // root.
    if (!real) return;
    const auto proxy = ::platform::http::currentUserProxyConfig();
    section.set("proxy", !proxy.proxy.empty());
    section.set("proxyAuto", !proxy.autoConfigUrl.empty());
    section.set("vpn", vpnAdapter());
    section.set("filters", linesValue(runningFilters()));
    section.set("localNetwork", unreadableValue("not-supported"));
}

}  // namespace torva::nexory::diagnostic::platform
