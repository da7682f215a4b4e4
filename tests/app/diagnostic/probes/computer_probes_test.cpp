#include "app/diagnostic/probes/computer_probes.h"

#include <gtest/gtest.h>

#include <ctime>

#include "platform/base/machine_standin.h"
#include "platform/windowing/displays.h"
#include "tests/app/diagnostic/probe_test_support.h"

namespace {

using namespace diagnostic_tests;
namespace reg = platform::reg;

const std::string currentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

class ComputerProbes : public ProbeTest {
protected:
    // Describes a Windows version through the registry values the probe reads. An empty `display`
    // deletes DisplayVersion instead of skipping it, because the value of an earlier call would
    // otherwise linger: after a case with "22H2", the next one would still show it.
    void windowsIs(const std::string& product, const std::string& build, const std::string& display) {
        setRegistryText(reg::Root::localMachine, currentVersion, "ProductName", product);
        setRegistryText(reg::Root::localMachine, currentVersion, "CurrentBuildNumber", build);
        if (!display.empty()) {
            setRegistryText(reg::Root::localMachine, currentVersion, "DisplayVersion", display);
        } else {
            auto key = reg::openKey(reg::Root::localMachine, currentVersion, reg::allAccess | reg::wow64Key64);
            ASSERT_TRUE(key);
            reg::deleteValue(*key, "DisplayVersion");
        }
    }

    // Runs the probe into a section of its own, so a key missing from this run can't be covered by
    // an earlier one. The data is cloned under the lock because a juce::var holding an object
    // shares it when copied.
    juce::var computerSection() {
        d::Section fresh;
        d::platform::computer(env, fresh);
        const std::lock_guard guard(fresh.lock);
        return fresh.data.clone();
    }
};

TEST_F(ComputerProbes, TheComputerAsWindowsDescribesIt) {
    windowsIs("Windows 10 Pro", "22631", "23H2");
    setRegistryDword(reg::Root::localMachine, currentVersion, "UBR", 3007);
    setRegistryText(reg::Root::localMachine, "HARDWARE\\DESCRIPTION\\System\\BIOS", "SystemManufacturer", "Micro-Star");
    setRegistryText(reg::Root::localMachine, "HARDWARE\\DESCRIPTION\\System\\BIOS", "SystemProductName", "MS-7D25");
    // The blanks around the name and the tab at its end are expected to be trimmed away.
    setRegistryText(reg::Root::localMachine, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                    "ProcessorNameString", "  12th Gen Intel(R) Core(TM) i7-12700K \t");
    platform::setMachineFact("memoryBytes", "16642998272");  // 15.5 GiB
    platform::setMachineFact("cpuFeatures", "osxsave avx avx2");
    platform::setMachineFact("cpuXcr0", "7");
    platform::setMachineFact("physicalCores", "12");
    platform::setMachineFact("locale", "fr-FR");
    // Three hours and two minutes ago: the spare minutes keep the uptime above three full hours,
    // so 3 comes out even when the division rounds down.
    platform::setMachineFact("bootTime", std::to_string(std::time(nullptr) - 3 * 3600 - 120));
    // The repeated adapter is expected once, the entry beginning with 0 not at all, and the rest
    // in sorted order rather than in the order given here.
    platform::setMachineFactList("displayDevice", {"1 NVIDIA GeForce RTX 3060", "1 Intel(R) UHD Graphics 770",
                                                   "1 NVIDIA GeForce RTX 3060", "0 Parsec Virtual Display"});
    // Each entry gives the width and height of the monitor's area, then those of its mode. The
    // first has a scale of 3840 / 2560 = 1.5, and the third has no mode and is left out.
    platform::setMachineFactList("monitor", {"2560x1440 3840x2160", "1920x1080 1920x1080", "1280x1024 -"});
    d::platform::computer(env, section);

    const juce::var data = section.data;
    EXPECT_EQ(d::textOf(data["system"]), "Windows 11 Pro 23H2");
    EXPECT_EQ(d::textOf(data["systemBuild"]), "22631.3007");
    EXPECT_EQ(d::textOf(data["model"]), "Micro-Star MS-7D25");
    EXPECT_EQ(d::textOf(data["cpu"]), "12th Gen Intel(R) Core(TM) i7-12700K");
    EXPECT_EQ(d::textOf(data["family"]), "x64");
    EXPECT_FALSE(static_cast<bool>(data["emulated"]));
    EXPECT_TRUE(static_cast<bool>(data["avx"]));
    EXPECT_TRUE(static_cast<bool>(data["avx2"]));
    EXPECT_EQ(static_cast<int>(data["cores"]), 12);
    EXPECT_EQ(static_cast<int>(data["memoryGb"]), 16);
    EXPECT_GT(static_cast<int>(data["diskTotalGb"]), 0);
    EXPECT_LE(static_cast<int>(data["diskFreeGb"]), static_cast<int>(data["diskTotalGb"]));
    EXPECT_EQ(d::textOf(data["language"]), "fr-FR");
    EXPECT_EQ(static_cast<int>(data["uptimeHours"]), 3);
    const std::string localTime = d::textOf(data["localTime"]);
    // This has to stop the test when the text is short, since the indexes and substr below rely on
    // the length. The layout is ten characters of date, a blank, eight of time, a blank, and then
    // either "Z" or six characters, as in "+02:00".
    ASSERT_GE(localTime.size(), 21u);
    EXPECT_EQ(localTime[10], ' ');
    EXPECT_EQ(localTime[19], ' ');
    EXPECT_TRUE(localTime.substr(20) == "Z" || localTime.substr(20).size() == 6) << localTime;
    EXPECT_EQ(jsonOf(data["gpu"]), "[\"Intel(R) UHD Graphics 770\", \"NVIDIA GeForce RTX 3060\"]");
    EXPECT_EQ(jsonOf(data["screens"]),
              "[{\"width\": 3840, \"height\": 2160, \"scale\": 1.5}, {\"width\": 1920, \"height\": 1080, \"scale\": 1.0}]");
    // A scale of 1920 / 1920 must stay a floating-point value, or the JSON would show 1 instead of
    // 1.0.
    EXPECT_TRUE(data["screens"][1]["scale"].isDouble());

    // The properties come back in the order in which they were added, so this fixes the order of
    // the keys in the report, not just their presence.
    const auto keys = data.getDynamicObject()->getProperties();
    std::vector<std::string> order;
    for (const auto& key : keys) order.push_back(key.name.toString().toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"system", "systemBuild", "model", "cpu", "family", "emulated", "avx",
                                               "avx2", "cores", "memoryGb", "diskFreeGb", "diskTotalGb", "language",
                                               "localTime", "uptimeHours", "gpu", "screens"}));
}

// The product name says "Windows 10" in all these cases, and the build decides the name shown:
// 22000 and 22631 turn it into "Windows 11", 19045 does not. A build that isn't a number leaves
// the product name as it is.
TEST_F(ComputerProbes, WindowsNamesAndBuilds) {
    const struct {
        const char* product;
        const char* build;
        const char* display;
        const char* system;
    } cases[] = {
        {"Windows 10 Pro", "22631", "23H2", "Windows 11 Pro 23H2"},
        {"Windows 10 Home", "19045", "22H2", "Windows 10 Home 22H2"},
        {"Windows 10 Pro", "22000", "", "Windows 11 Pro"},
        {"Windows 10 Pro", "beta", "", "Windows 10 Pro"},
    };
    for (const auto& c : cases) {
        windowsIs(c.product, c.build, c.display);
        const juce::var data = computerSection();
        EXPECT_EQ(d::textOf(data["system"]), c.system) << c.build;
        EXPECT_EQ(d::textOf(data["systemBuild"]), std::string(c.build) + ".") << "no UBR value: a lone point after it";
        // Neither the manufacturer nor the product name is set here, so just the blank that joins
        // them is left.
        EXPECT_EQ(d::textOf(data["model"]), " ");
    }
}

// AVX needs the processor's flag, osxsave, and both bits 1 and 2 of XCR0. The values 7 and 6 have
// these two bits, while 3 lacks bit 2. AVX2 needs its own flag on top.
TEST_F(ComputerProbes, ProcessorMemoryAndMachineFamily) {
    const struct {
        const char* features;
        const char* xcr0;
        bool avx;
        bool avx2;
    } cpus[] = {
        {"osxsave avx avx2", "7", true, true},
        {"osxsave avx avx2", "3", false, false},  // the system does not save AVX state
        {"avx avx2", "7", false, false},          // XGETBV may not be used
        {"osxsave avx", "6", true, false},
        {"osxsave", "7", false, false},
    };
    for (const auto& c : cpus) {
        platform::setMachineFact("cpuFeatures", c.features);
        platform::setMachineFact("cpuXcr0", c.xcr0);
        const juce::var data = computerSection();
        EXPECT_EQ(static_cast<bool>(data["avx"]), c.avx) << c.features << " " << c.xcr0;
        EXPECT_EQ(static_cast<bool>(data["avx2"]), c.avx2) << c.features << " " << c.xcr0;
    }
    const struct {
        const char* bytes;
        int gb;
    } memories[] = {{"17179869184", 16}, {"16642998272", 16}, {"16106127359", 15}};
    // Sizes are rounded to the nearest GiB, with halves going up. 16642998272 bytes are exactly
    // 15.5 GiB and give 16; 16106127359 is one byte short of 15 GiB and gives 15, where cutting
    // off the fraction would give 14.
    for (const auto& m : memories) {
        platform::setMachineFact("memoryBytes", m.bytes);
        EXPECT_EQ(static_cast<int>(computerSection()["memoryGb"]), m.gb) << m.bytes;
    }
    // A size that can't be read as a number leaves the key out, so a report never shows it as 0.
    platform::setMachineFact("memoryBytes", "unknown");
    EXPECT_FALSE(computerSection().getDynamicObject()->hasProperty("memoryGb"));
    // The family is that of the machine, not of the running program, and the difference between
    // the two is reported as emulation.
    platform::setMachineFact("architecture", "arm64");
    const juce::var arm = computerSection();
    EXPECT_EQ(d::textOf(arm["family"]), "arm64");
    EXPECT_TRUE(static_cast<bool>(arm["emulated"]));
}

TEST_F(ComputerProbes, ScreensWithoutAModeOrAWidth) {
    juce::var screens = d::emptyList();
    // A monitor without a mode adds no entry, yet addScreen still returns true.
    platform::Monitor noMode;
    noMode.right = 1920;
    EXPECT_TRUE(d::platform::addScreen(noMode, screens));
    // Its area has no width to divide by, so the screen is listed without a scale.
    platform::Monitor flat;
    flat.modeWidth = 1024;
    flat.modeHeight = 768;
    EXPECT_TRUE(d::platform::addScreen(flat, screens));
    // 1333 / 1000 is 1.333, which is rounded to two decimals.
    platform::Monitor thirds;
    thirds.right = 1000;
    thirds.modeWidth = 1333;
    thirds.modeHeight = 1000;
    d::platform::addScreen(thirds, screens);
    EXPECT_EQ(jsonOf(screens), "[{\"width\": 1024, \"height\": 768}, {\"width\": 1333, \"height\": 1000, \"scale\": 1.33}]");
}

TEST_F(ComputerProbes, AudioDevicesAndAsioDrivers) {
    // The fact holds the sample rate, a blank, and then the device name, which may contain blanks
    // itself.
    platform::setMachineFact("audio.render", "48000 Speakers (Studio Interface)");
    // The drivers are registered out of order on purpose of the check below, which expects them
    // sorted.
    for (const char* driver : {"Studio Interface ASIO", "ASIO4ALL v2", "Focusrite USB ASIO"})
        setRegistryText(reg::Root::localMachine, std::string("SOFTWARE\\ASIO\\") + driver, "CLSID", "{0}");
    d::platform::audio(env, section);
    EXPECT_EQ(jsonOf(section),
              "{\"output\": {\"name\": \"Speakers (Studio Interface)\", \"sampleRate\": 48000}, "
              "\"input\": {\"unreadable\": \"absent\"}, "
              "\"asioDrivers\": [\"ASIO4ALL v2\", \"Focusrite USB ASIO\", \"Studio Interface ASIO\"]}");

    // A dash in place of the rate drops sampleRate, while the empty name is kept.
    platform::setMachineFact("audio.capture", "- ");
    d::Section second;
    d::platform::audio(env, second);
    EXPECT_EQ(jsonOf(second.data["input"]), "{\"name\": \"\"}");

    // When the devices can't be enumerated, the probe notes the failure under "output" and stops:
    // neither an input nor the registered ASIO drivers follow.
    platform::setMachineFact("audio.enumerator", "unavailable");
    d::Section failed;
    d::platform::audio(env, failed);
    EXPECT_EQ(jsonOf(failed), "{\"output\": {\"unreadable\": \"failed\"}}");
}

TEST_F(ComputerProbes, ASubstituteRootDescribesNoLiveDesktopOrAudio) {
    windowsIs("Windows 10 Pro", "22631", "23H2");
    platform::setMachineFact("audio.render", "48000 Speakers");
    platform::setMachineFactList("displayDevice", {"1 NVIDIA GeForce RTX 3060"});
    platform::setMachineFactList("monitor", {"1920x1080 1920x1080"});
    // From here on the probes work for a folder that stands for another machine. The registry
    // facts are still reported, but adapters, screens and audio are left out, although the facts
    // for them are set above.
    env.options.substituteRoot = d::File("C:\\Cases\\One");
    // Every key of the computer but its adapters and screens.
    const juce::var data = computerSection();
    std::vector<std::string> keys;
    for (const auto& property : data.getDynamicObject()->getProperties())
        keys.push_back(property.name.toString().toStdString());
    EXPECT_EQ(keys, (std::vector<std::string>{"system", "systemBuild", "model", "cpu", "family", "emulated", "avx",
                                              "avx2", "cores", "memoryGb", "diskFreeGb", "diskTotalGb", "language",
                                              "localTime", "uptimeHours"}));
    EXPECT_EQ(d::textOf(data["system"]), "Windows 11 Pro 23H2");
    d::Section audio;
    d::platform::audio(env, audio);
    EXPECT_EQ(jsonOf(audio), "{}");
}

}  // namespace
