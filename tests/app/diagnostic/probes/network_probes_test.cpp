/*
 * Runs the network probe against a simulated machine and a local store double, and compares the
 * report section it fills with the expected JSON. Tests of the whole probe go through probe(),
 * which puts the origin and the root into the shared env, runs the probe and hands back a copy of
 * its section; the lookup and firewall tests call their own entry points directly. Host entries,
 * adapters, running programs and firewall rules have to be in place before the call that reads
 * them. The host lookup can outlast the probe, so the fixture waits for it at teardown.
 */
#include "app/diagnostic/probes/network_probes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/base/machine_standin.h"
#include "platform/http/http.h"
#include "platform/signing/code_signing.h"
#include "support/file_holder.h"
#include "support/store_double.h"
#include "tests/app/diagnostic/probe_test_support.h"

namespace {

using namespace diagnostic_tests;
namespace fs = std::filesystem;
namespace ts = testing_support;

// Settings in env last for the whole test: once a test clears probeServer or sets stop, later
// calls see that value until the test changes it again.
class NetworkProbe : public ProbeTest {
protected:
    // The wait ends after 500 rounds of 10 ms, about five seconds, so a lookup that hangs delays
    // the test but cannot block it for good.
    void TearDown() override {
        // The probe never waits for its lookup; the machine must outlive it.
        for (int i = 0; i < 500 && d::platform::lookupsRunning() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // With a substitute root the section leaves out the machine's own proxy, VPN, filter and
    // firewall readings, which is why NoRequestOrNoAnswer can compare the whole object with a lone
    // https record. Pass false to have the machine itself read.
    juce::var probe(const std::string& origin, bool substitute = true) {
        d::Section fresh;
        env.options.storeOrigin = origin;
        env.options.substituteRoot = substitute ? d::File("C:\\Cases\\Net") : d::File();
        d::platform::network(env, fresh);
        // The lookup runs beside the probe, so the section is copied under its lock, and the guard
        // is released only once the returned copy exists.
        const std::lock_guard guard(fresh.lock);
        return fresh.data.clone();
    }
};

TEST_F(NetworkProbe, TheHealthRequestOverHttpsWithClockAndIssuer) {
    ts::StoreDouble store;
    store.setClockOffset(-90);  // the server's clock 90 s behind ours
    const juce::var data = probe(store.origin());
    EXPECT_EQ(d::textOf(data["server"]), "store.nexory.localtest");
    // The offset is our clock minus the server's, so a server 90 s behind gives +90 and not -90.
    // The tolerance of 2 leaves room for whole-second rounding and the time the request takes.
    EXPECT_NEAR(static_cast<int>(data["clockOffsetSeconds"]), 90, 2);
    EXPECT_EQ(jsonOf(data["certificate"]), "{\"trusted\": true, \"issuer\": \"Nexory Test Servers\"}");
    EXPECT_EQ(static_cast<int>(data["https"]["status"]), 200);
    EXPECT_TRUE(static_cast<bool>(data["https"]["healthy"]));
    EXPECT_TRUE(data["https"]["ms"].isInt());
    EXPECT_FALSE(data["https"].getDynamicObject()->hasProperty("error"));
    // The lookup runs beside the request; its record is written when it is done.
    const std::string dns = jsonOf(data["dns"]);
    // The store double's host is a test host of this build: its local answer is expected.
    EXPECT_TRUE(dns.starts_with("{\"resolved\": true, \"localAddress\": false, \"ms\": ") ||
                dns == "{\"unreadable\": \"timeout\"}")
        << dns;
    // The properties come back in the order they were set, and the report keeps that order, so a
    // reordering inside the probe fails here even if each value is right.
    const auto keys = data.getDynamicObject()->getProperties();
    std::vector<std::string> order;
    for (const auto& key : keys) order.push_back(key.name.toString().toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"server", "clockOffsetSeconds", "certificate", "https", "dns"}));

    const auto requests = store.requests();
    // One request has to supply the clock, the certificate and the health answer. The ASSERT also
    // protects the requests[0] reads below from an empty list.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/api/v1/nexory/health");
    EXPECT_EQ(requests[0].header("User-Agent"), "HarbelleNexory-Diagnostic");
}

TEST_F(NetworkProbe, WhatTheServerSaysAboutItsHealth) {
    ts::StoreDouble store;
    // Healthy takes both a status of 200 and a JSON body whose status is "ok": the 503 fails
    // although its body says ok, the HTML page fails although its status is 200, and the extra
    // "pad" member does no harm.
    const struct {
        const char* answer;
        int status;
        bool healthy;
    } cases[] = {
        {R"({"status": 503, "json": {"status": "ok"}})", 503, false},
        {R"({"status": 200, "json": {"status": "degraded"}})", 200, false},
        {R"({"status": 200, "body": "<html>ok</html>"})", 200, false},
        {R"({"status": 200, "json": {"status": "ok", "pad": "x"}})", 200, true},
        {R"({"status": 200, "repeat": {"text": "ok", "count": 20000}})", 200, false},
    };
    for (const auto& c : cases) {
        store.queue("/api/v1/nexory/health", std::string("[") + c.answer + "]");
        const juce::var https = probe(store.origin())["https"];
        EXPECT_EQ(static_cast<int>(https["status"]), c.status) << c.answer;
        EXPECT_EQ(static_cast<bool>(https["healthy"]), c.healthy) << c.answer;
        // An unhealthy answer is still an answer. The error member is for requests that got no
        // response, so it must stay away even for the 503.
        EXPECT_FALSE(https.getDynamicObject()->hasProperty("error")) << c.answer;
    }
}

TEST_F(NetworkProbe, NoRequestOrNoAnswer) {
    // The switch is tested with an origin that would otherwise be usable, so "not-asked" can only
    // come from probeServer.
    env.options.probeServer = false;
    EXPECT_EQ(jsonOf(probe("https://store.nexory.localtest")), "{\"https\": {\"unreadable\": \"not-asked\"}}");
    env.options.probeServer = true;
    // A plain http origin is treated like an empty one: nothing is sent, and not even the server
    // name is reported.
    EXPECT_EQ(jsonOf(probe("http://store.nexory.localtest")), "{\"https\": {\"unreadable\": \"no-address\"}}");
    EXPECT_EQ(jsonOf(probe("")), "{\"https\": {\"unreadable\": \"no-address\"}}");

    // The server name is the host part of the origin, without the "/api" path. With no response
    // there is no status, and no clock or certificate to report either.
    const juce::var nowhere = probe("https://nowhere.localtest/api");
    EXPECT_EQ(d::textOf(nowhere["server"]), "nowhere.localtest");
    EXPECT_EQ(d::textOf(nowhere["https"]["error"]), "dns");
    EXPECT_FALSE(nowhere["https"].getDynamicObject()->hasProperty("status"));
    EXPECT_FALSE(nowhere.getDynamicObject()->hasProperty("clockOffsetSeconds"));
    EXPECT_FALSE(nowhere.getDynamicObject()->hasProperty("certificate"));

    // Known request errors become words; one without a word keeps its number, as 12030 does in
    // "error-12030".
    EXPECT_EQ(d::platform::requestErrorKind(12002), "timeout");
    EXPECT_EQ(d::platform::requestErrorKind(12029), "connect");
    EXPECT_EQ(d::platform::requestErrorKind(12030), "error-12030");
}

TEST_F(NetworkProbe, ACertificateThisComputerDoesNotTrust) {
    ts::StoreDouble store;
    // With no root left, the certificate that passes in the first test can no longer be verified.
    // The failure shows up as the https error, and the certificate record is left out instead of
    // being written with trusted set to false.
    for (const auto& root : fs::directory_iterator(platform::trustedRootsFolder())) fs::remove(root.path());
    const juce::var data = probe(store.origin());
    EXPECT_EQ(d::textOf(data["https"]["error"]), "certificate");
    EXPECT_FALSE(data.getDynamicObject()->hasProperty("certificate"));
}

TEST_F(NetworkProbe, LookupsOfTheStoresHost) {
    // Both hosts get the same kind of entry, so the different localAddress results below come from
    // the host name alone.
    platform::http::addHostEntry("store.nexory.localtest", 443, 1);
    platform::http::addHostEntry("store.harbelle.example", 443, 1);
    auto names = std::make_shared<d::platform::Names>();
    // A store host redirected to this computer; the build's test host answers here by design.
    d::platform::resolveServer(names, "store.harbelle.example");
    EXPECT_TRUE(names->done && names->resolved && names->localAddress);
    // The exemption of the test host ignores case. The same Names object is used for each call, so
    // this also shows that localAddress is reset after the true of the call before.
    d::platform::resolveServer(names, "Store.Nexory.Localtest");
    EXPECT_TRUE(names->resolved);
    EXPECT_FALSE(names->localAddress);
    d::platform::resolveServer(names, "192.168.1.20");
    EXPECT_TRUE(names->resolved && names->localAddress);
    d::platform::resolveServer(names, "172.32.0.1");
    EXPECT_TRUE(names->resolved);
    EXPECT_FALSE(names->localAddress);
    d::platform::resolveServer(names, "nowhere.localtest");
    // done says that the lookup has finished, not that it succeeded; a reader has to check
    // resolved as well.
    EXPECT_TRUE(names->done);
    EXPECT_FALSE(names->resolved);
}

TEST_F(NetworkProbe, ProxyVpnFiltersAndTheFirewallOfTheRealMachine) {
    platform::setMachineFact("proxy.autoConfigUrl", "http://wpad.example/proxy.pac");
    platform::setMachineFactList("adapter", {"1 6 1 Intel(R) Ethernet Connection", "2 53 1 WireGuard Tunnel",
                                             "1 71 1 Company WireGuard Tunnel", "1 24 1 Loopback Pseudo-Interface"});
    // Programs running under the filter table's names.
    std::vector<std::unique_ptr<ts::FileHolder>> running;
    write("C:\\Held\\file.txt", "x");
    for (const char* name : {"NortonSecurity.exe", "nortonsvc.exe", "AvastSvc.exe", "notepad.exe"}) {
        const std::string program = "C:\\Tools\\" + std::string(name);
        fs::create_directories(machine.host(program).parent_path());
        fs::copy_file(ts::fileHolderProgram(), machine.host(program));
        // Each copy holds the same file open, which works because they all share full access. The
        // vector keeps the holders alive past the probe, so the programs are still running when
        // the process list is read.
        running.push_back(std::make_unique<ts::FileHolder>("C:\\Held\\file.txt", platform::accessRead, platform::shareAll,
                                                           machine.host(program).string()));
        ASSERT_TRUE(running.back()->held()) << running.back()->status();
    }
    platform::setMachineFact("firewall.profiles", "2");
    platform::setMachineFact("firewall.enabled", "2");
    platform::setMachineFact("firewall.blockOutbound", "0");
    // A rule reads as enabled flag, action (0 blocks, 1 allows), direction (1 in, 2 out) and
    // program path. Only enabled blocking rules for programs of interest are reported, so the last
    // four entries here add nothing.
    std::vector<std::string> rules = {
        "1 0 1 C:\\Program Files\\REAPER (x64)\\reaper.exe",
        "1 0 2 C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe",
        "0 0 2 C:\\Program Files\\TORVA\\Nexory\\TorvaNexoryAgent.exe",  // disabled
        "1 1 2 C:\\Program Files\\TORVA\\Nexory\\TorvaNexoryAgent.exe",  // allows
        "1 0 2 C:\\Windows\\notepad.exe",                                 // nobody's concern
        "1 0 2 -",
    };
    // These 24 rules and the two reported ones above make 26 candidates, enough to pass the
    // report's limit of 20.
    for (int i = 0; i < 24; ++i) rules.push_back("1 0 1 C:\\DAWs\\Cubase" + std::to_string(i) + ".exe");
    platform::setMachineFactList("firewall.rule", rules);

    env.options.probeServer = false;
    const juce::var data = probe("https://store.nexory.localtest", false);
    EXPECT_FALSE(static_cast<bool>(data["proxy"]));
    EXPECT_TRUE(static_cast<bool>(data["proxyAuto"]));
    EXPECT_TRUE(static_cast<bool>(data["vpn"]));
    // Two of the running programs belong to the same filter, which is listed once, and the
    // ordinary program adds no entry. The list does not follow the order in which the programs
    // were started.
    EXPECT_EQ(jsonOf(data["filters"]), "[\"Avast\", \"Norton\"]");
    EXPECT_EQ(jsonOf(data["localNetwork"]), "{\"unreadable\": \"not-supported\"}");
    const juce::var firewall = data["firewall"];
    EXPECT_TRUE(static_cast<bool>(firewall["enabled"]));
    EXPECT_FALSE(static_cast<bool>(firewall["blocksOutgoing"]));
    EXPECT_TRUE(static_cast<bool>(firewall["blocksNexory"]));
    ASSERT_EQ(firewall["rules"].size(), 20);
    EXPECT_EQ(jsonOf(firewall["rules"][0]), "{\"name\": \"reaper.exe\", \"kind\": \"blocked-in\"}");
    EXPECT_EQ(jsonOf(firewall["rules"][1]), "{\"name\": \"TorvaNexory.exe\", \"kind\": \"blocked-out\"}");
    // Two rules come before the numbered ones, so index 19 holds number 17 and the remaining six
    // are dropped.
    EXPECT_EQ(d::textOf(firewall["rules"][19]["name"]), "Cubase17.exe");
}

TEST_F(NetworkProbe, FirewallStatesAndItsRuleLimit) {
    // Calls the firewall reading by itself, with a new section each time, so the machine facts can
    // be changed between calls.
    const auto firewallOf = [this] {
        d::Section fresh;
        d::platform::firewall(env, fresh);
        const std::lock_guard guard(fresh.lock);
        return fresh.data["firewall"].clone();
    };
    platform::setMachineFact("firewall.profiles", "4");
    platform::setMachineFact("firewall.enabled", "4");
    // The three facts are bit masks over profiles: 6 contains bit 4, the profile in use, so
    // outgoing traffic counts as blocked.
    platform::setMachineFact("firewall.blockOutbound", "6");
    std::vector<std::string> rules(5000, "1 1 2 C:\\x\\other.exe");
    rules.push_back("1 0 2 C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe");  // the 5001st is not looked at
    platform::setMachineFactList("firewall.rule", rules);
    EXPECT_EQ(jsonOf(firewallOf()),
              "{\"enabled\": true, \"blocksOutgoing\": true, \"blocksNexory\": false, \"rules\": []}");

    platform::setMachineFact("firewall.enabled", "2");  // off for the public profile in use
    // The outbound mask still contains the profile in use, but a firewall that is off blocks
    // nothing. The 46 characters compared end just inside the third key, so only the first two
    // values are checked.
    EXPECT_EQ(jsonOf(firewallOf()).substr(0, 46), "{\"enabled\": false, \"blocksOutgoing\": false, \"b");

    env.stop = true;  // a run that stops before the rules keeps the profiles
    EXPECT_EQ(jsonOf(firewallOf()),
              "{\"enabled\": false, \"blocksOutgoing\": false, \"blocksNexory\": false, \"rules\": []}");

    platform::setMachineFact("firewall.unavailable", "0x800706D9");
    // The code is printed as an unsigned decimal: 0x800706D9 is 2147944153. It replaces the whole
    // firewall record, and it is reported even though stop is still set.
    EXPECT_EQ(jsonOf(firewallOf()), "{\"unreadable\": \"error-2147944153\"}");
}

}  // namespace
