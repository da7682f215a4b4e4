/*
 * Lets update code run against a test machine while its waiting and logging end up in vectors that
 * tests can count. Bytes go in and out through host paths, while the code under test is given
 * Windows paths, so the helpers come in pairs for the two views of one file.
 */
#pragma once
// A machine with an installation folder, its pending folder, trusted test
// roots, and seams that record log lines and pauses instead of sleeping.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/packages/update_package.h"
#include "platform/files/files.h"
#include "support/install_folders.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"
#include "support/update_packages.h"
#include "updater/programs/program_update.h"

namespace update_testing {

namespace ts = testing_support;
using ts::Bytes;

inline const std::string& installFolder = testing_support::installFolder;
// Built from installFolder at start-up, so the string behind that reference has to be initialised
// earlier.
inline const std::string pendingFolder = installFolder + "\\Updates\\pending";

struct LogLine {
    std::string text;
    std::uint32_t number = 0;
    bool operator==(const LogLine&) const = default;
};

// GoogleTest finds this function through the namespace of its argument and uses it in failure
// messages, so it has to stay beside LogLine.
inline void PrintTo(const LogLine& line, std::ostream* os) { *os << '"' << line.text << "\" " << line.number; }

class UpdateTest : public ts::MachineTest {
protected:
    // The callbacks capture this fixture, so the seams must not be used after it is gone. The wait
    // is replaced only after runSeams has filled the seams; the other way round, the assignment
    // would overwrite it.
    UpdateTest() {
        ts::trustTestRoots();
        platform::createFolders(pendingFolder);
        seams = torva::nexory::updates::runSeams(
            [this](std::string_view text, std::uint32_t number) { log.push_back({std::string(text), number}); });
        seams.wait = [this](std::chrono::milliseconds d) { pauses.push_back(d); };
        pending = torva::nexory::updates::folderReader(pendingFolder);
    }

    std::filesystem::path host(const std::string& name) const { return machine.host(installFolder + "\\" + name); }
    std::filesystem::path pendingHost(const std::string& name) const { return machine.host(pendingFolder + "\\" + name); }
    std::string winPath(const std::string& name) const { return installFolder + "\\" + name; }
    // True for a folder as well as for a file.
    bool exists(const std::string& name) const { return platform::entryKind(winPath(name)) != platform::EntryKind::missing; }
    bool pendingExists(const std::string& name) const {
        return platform::entryKind(pendingFolder + "\\" + name) != platform::EntryKind::missing;
    }

    // A program image of the given version signed by a test signer.
    Bytes signedImage(std::uint16_t major, std::uint16_t minor, std::uint16_t patch,
                      const std::string& signer = "maker-signer", std::uint16_t build = 0) {
        // Signing works on a file, so the image takes a detour through a temporary folder and is
        // read back with its signature. A failed signing is reported, but the bytes are still
        // returned.
        ts::TempFolder folder;
        const auto file = folder.path() / "image";
        ts::writeHostFile(file, ts::textOf(ts::imageWithVersion(major, minor, patch, build)));
        EXPECT_TRUE(ts::signWithTestSigner(file, signer));
        return ts::bytesOf(ts::readHostFile(file));
    }

    void install(const std::string& name, const Bytes& bytes) { ts::writeHostFile(host(name), ts::textOf(bytes)); }
    Bytes installed(const std::string& name) const { return ts::bytesOf(ts::readHostFile(host(name))); }

    // Drops "<stem>.zip" and "<stem>.sig" (and "<stem>.version" when given).
    void dropPackage(const std::string& stem, std::string_view entryName, const Bytes& entry,
                     const std::string& version = {}) {
        // The signature covers the whole archive, not the entry inside it, and is written with a
        // line end.
        const Bytes package = ts::storedPackage(entryName, entry);
        ts::writeHostFile(pendingHost(stem + ".zip"), ts::textOf(package));
        ts::writeHostFile(pendingHost(stem + ".sig"), ts::packageSignature(package) + "\r\n");
        if (!version.empty()) ts::writeHostFile(pendingHost(stem + ".version"), version);
    }

    // Looks at the text only and ignores the number, anywhere in the log so far.
    bool logged(const std::string& text) const {
        for (const auto& line : log)
            if (line.text == text) return true;
        return false;
    }

    torva::nexory::updates::UpdateSeams seams;
    torva::nexory::updates::PendingReader pending;
    std::vector<LogLine> log;
    std::vector<std::chrono::milliseconds> pauses;
};

}  // namespace update_testing
