// The machine's facts and what the stand-in hardware reads of them.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/audio/audio_endpoints.h"
#include "platform/base/machine_standin.h"
#include "platform/base/system_info.h"
#include "platform/http/proxy_settings.h"
#include "platform/network/adapters.h"
#include "platform/network/firewall.h"
#include "platform/processes/process_machines.h"
#include "platform/windowing/displays.h"
#include "support/temp_machine.h"

namespace {

using namespace platform;

// The tests write facts as text and then ask the ordinary platform calls. A fact changed between
// two calls shows in the second, so the order of setting and asking matters.
class MachineFacts : public testing_support::MachineTest {};

TEST_F(MachineFacts, FactsAndNumberedListsAreSetReplacedAndRemoved) {
    EXPECT_EQ(computerName(), "NEXORY-PC");  // the facts a new machine has stay
    setMachineFact("locale", "fr-FR");
    setMachineFact("locale", "de-DE");
    EXPECT_EQ(machineFact("locale"), "de-DE");
    setMachineFactList("monitor", {"a", "b", "c"});
    // The shorter list must also remove the old second and third entries, not just overwrite the
    // first.
    setMachineFactList("monitor", {"x"});
    EXPECT_EQ(machineFactList("monitor"), std::vector<std::string>{"x"});
    setMachineFact("monitor.extra", "kept");  // not a numbered entry
    setMachineFactList("monitor", {});
    EXPECT_TRUE(machineFactList("monitor").empty());
    EXPECT_EQ(machineFact("monitor.extra"), "kept");
    // Setting empty text clears the fact, so the locale name falls back to en-US.
    setMachineFact("locale", "");
    EXPECT_EQ(machineFact("locale"), "");
    EXPECT_EQ(userDefaultLocaleName(), "en-US");
    EXPECT_EQ(computerName(), "NEXORY-PC");
}

TEST_F(MachineFacts, NamesOfTheComputerAndItsUsers) {
    setMachineFact("computerName", "Studio-Pc-With-A-Long-Name");
    // A NetBIOS name is upper case and at most 15 characters, so the 26-character name is cut
    // right after its third hyphen.
    EXPECT_EQ(computerNameEx(ComputerNameKind::netBios), "STUDIO-PC-WITH-");
    EXPECT_EQ(computerNameEx(ComputerNameKind::dnsHostname), "studio-pc-with-a-long-name");
    EXPECT_EQ(computerNameEx(ComputerNameKind::dnsFullyQualified), "studio-pc-with-a-long-name");
    setMachineFact("dnsDomain", "home.example");
    EXPECT_EQ(computerNameEx(ComputerNameKind::dnsFullyQualified), "studio-pc-with-a-long-name.home.example");
    setMachineFact("displayName.alice", "Alice Martin");
    // The fact is keyed by the bare account name; the computer name before the backslash is
    // dropped for the lookup. An account without a fact gives empty text.
    EXPECT_EQ(accountDisplayName("STUDIO-PC\\alice"), "Alice Martin");
    EXPECT_EQ(accountDisplayName("bob"), "");
}

TEST_F(MachineFacts, MemoryClockProcessorAndMachine) {
    setMachineFact("memoryBytes", "17179869184");
    EXPECT_EQ(totalPhysicalMemory(), 17179869184ull);
    // Text that is not a number gives no value, rather than a size of zero.
    setMachineFact("memoryBytes", "lots");
    EXPECT_FALSE(totalPhysicalMemory());
    // Booted 7200 seconds ago means 7,200,000 ms of ticks. The 2000 ms of tolerance cover the
    // whole-second clock and the time the test takes.
    setMachineFact("bootTime", std::to_string(std::time(nullptr) - 7200));
    EXPECT_NEAR(static_cast<double>(tickCount64()), 7200000.0, 2000.0);
    setMachineFact("physicalCores", "6");
    EXPECT_EQ(physicalCoreCount(), 6);
    setMachineFact("cpuFeatures", "osxsave avx");
    setMachineFact("cpuXcr0", "7");
    const auto cpu = processorFeatures();
    EXPECT_TRUE(cpu.osxsave && cpu.avx);
    EXPECT_FALSE(cpu.avx2);
    EXPECT_EQ(cpu.xcr0, 7u);
    EXPECT_EQ(processMachines(ownProcessId())->native, imageFileMachineAmd64);
    setMachineFact("architecture", "arm64");
    const auto arm = processMachines(ownProcessId());
    EXPECT_EQ(arm->native, imageFileMachineArm64);
    // As in Windows, a process that runs natively reports its own machine as unknown; only the
    // native field names the processor.
    EXPECT_EQ(arm->process, imageFileMachineUnknown);
    EXPECT_EQ(processMachines(0x7FFFFFF0).error(), winerr::invalidParameter);
}

TEST_F(MachineFacts, ScreensAudioProxyAdaptersAndFirewall) {
    EXPECT_TRUE(displayDevices().empty());
    EXPECT_TRUE(displayMonitors().empty());
    // The number before the first space gives the state flags and the rest is the name, spaces
    // included. The entry without that form is skipped, so three entries give two devices.
    setMachineFactList("displayDevice", {"1 Radeon RX 7600", "0 Idle Adapter", "bad"});
    // The first size is the monitor's place on the desktop, the second its display mode, with -
    // for none. Monitors are laid side by side, so the second starts at 2560, the width of the
    // first.
    setMachineFactList("monitor", {"2560x1440 3840x2160", "1920x1080 -"});
    const auto devices = displayDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].deviceString, "Radeon RX 7600");
    EXPECT_EQ(devices[1].stateFlags, 0u);
    const auto monitors = displayMonitors();
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0].right - monitors[0].left, 2560);
    EXPECT_EQ(monitors[0].modeWidth, 3840);
    EXPECT_EQ(monitors[1].left, 2560);
    EXPECT_FALSE(monitors[1].modeWidth);

    EXPECT_FALSE(defaultAudioEndpoint(AudioFlow::render));
    setMachineFact("audio.render", "48000 Speakers (Studio Interface)");
    // A - in place of the rate leaves the sample rate empty, but the endpoint still exists.
    setMachineFact("audio.capture", "- Microphone");
    EXPECT_EQ(defaultAudioEndpoint(AudioFlow::render)->sampleRate, 48000u);
    EXPECT_EQ(defaultAudioEndpoint(AudioFlow::render)->friendlyName, "Speakers (Studio Interface)");
    EXPECT_FALSE(defaultAudioEndpoint(AudioFlow::capture)->sampleRate);
    EXPECT_TRUE(audioEnumeratorAvailable());
    setMachineFact("audio.enumerator", "unavailable");
    EXPECT_FALSE(audioEnumeratorAvailable());

    setMachineFact("proxy.server", "proxy.example:8080");
    EXPECT_EQ(http::currentUserProxyConfig().proxy, "proxy.example:8080");
    EXPECT_EQ(http::currentUserProxyConfig().autoConfigUrl, "");

    // The second number is the interface type, so 53 makes the tunnel a virtual adapter. The
    // malformed x is skipped.
    setMachineFactList("adapter", {"1 6 2 Intel Ethernet", "2 53 0 WireGuard Tunnel", "x"});
    const auto adapters = net::adapterAddresses();
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[1].description, "WireGuard Tunnel");
    EXPECT_EQ(adapters[1].ifType, net::ifTypePropVirtual);

    const auto usual = net::firewallPolicy();
    ASSERT_TRUE(usual);
    EXPECT_TRUE(usual->firewallEnabled(usual->currentProfiles));
    EXPECT_EQ(usual->defaultOutboundAction(net::fwProfilePrivate), net::fwActionAllow);
    // Profiles are bits: domain 1, private 2, public 4. So 5 makes domain and public current,
    // while 4 enables the firewall and blocks outbound traffic for public alone.
    setMachineFact("firewall.profiles", "5");
    setMachineFact("firewall.enabled", "4");
    setMachineFact("firewall.blockOutbound", "4");
    // The third number is the direction, 2 being outbound, and a - for the program is read as an
    // empty name.
    setMachineFactList("firewall.rule", {"1 0 2 C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe", "0 1 1 -"});
    const auto policy = net::firewallPolicy();
    ASSERT_TRUE(policy);
    EXPECT_EQ(policy->currentProfiles, 5u);
    EXPECT_FALSE(policy->firewallEnabled(net::fwProfileDomain));
    EXPECT_EQ(policy->defaultOutboundAction(net::fwProfilePublic), net::fwActionBlock);
    ASSERT_EQ(policy->rules.size(), 2u);
    EXPECT_EQ(policy->rules[0].direction, net::fwDirectionOut);
    EXPECT_EQ(policy->rules[1].applicationName, "");
    // This fact makes the whole query fail with the given code, whatever the other firewall facts
    // say.
    setMachineFact("firewall.unavailable", "0x800706D9");
    EXPECT_EQ(net::firewallPolicy().error(), 0x800706D9u);
}

}  // namespace
