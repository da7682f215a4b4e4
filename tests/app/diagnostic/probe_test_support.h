#pragma once
// Probes of the diagnostic on a fresh stand-in machine: the machine's
// registry values, files with their times, and a section read back as JSON.
#include <gtest/gtest.h>

#include <string>

#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/base/section.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "support/temp_machine.h"

namespace diagnostic_tests {

namespace d = torva::nexory::diagnostic;

inline void setRegistryText(platform::reg::Root root, const std::string& key, const std::string& name,
                            const std::string& value, std::uint32_t view = platform::reg::wow64Key64) {
    auto created = platform::reg::createKey(root, key, platform::reg::allAccess | view);
    ASSERT_TRUE(created) << key;
    ASSERT_EQ(platform::reg::setString(created->key, name, value), 0u) << key << " " << name;
}

inline void setRegistryDword(platform::reg::Root root, const std::string& key, const std::string& name,
                             std::uint32_t value) {
    auto created = platform::reg::createKey(root, key, platform::reg::allAccess | platform::reg::wow64Key64);
    ASSERT_TRUE(created) << key;
    ASSERT_EQ(platform::reg::setDword(created->key, name, value), 0u);
}

inline std::string jsonOf(const juce::var& value) { return d::toJson(value).toStdString(); }

inline std::string jsonOf(d::Section& section) {
    const std::lock_guard guard(section.lock);
    return jsonOf(section.data);
}

class ProbeTest : public testing_support::MachineTest {
protected:
    // Writes a file of the machine, its last write time `minutesAgo` back.
    void write(const std::string& winPath, const std::string& bytes, int minutesAgo = 0) {
        testing_support::writeHostFile(machine.host(winPath), bytes);
        if (minutesAgo != 0)
            ASSERT_EQ(platform::setLastWriteTime(winPath, platform::fileTimeNow() -
                                                              static_cast<platform::FileTime>(minutesAgo) * 600000000ull),
                      0u);
    }

    d::Env env;
    d::Section section;
};

}  // namespace diagnostic_tests
