#include "app/diagnostic/probes/file_probes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/base/drive_types_standin.h"
#include "platform/base/machine_standin.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "support/as_account.h"
#include "support/file_holder.h"
#include "support/pe_image_writer.h"
#include "support/test_pki.h"
#include "support/version_resources.h"
#include "tests/app/diagnostic/probe_test_support.h"

namespace {

using namespace diagnostic_tests;
namespace fs = std::filesystem;
namespace ts = testing_support;
using Bytes = std::vector<std::uint8_t>;

std::string bytesText(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// A plug-in binary with an identity section of the given record and a
// version resource of 2.1.0.7 from "Harbelle".
Bytes pluginBinary(const Bytes& identity, std::optional<std::uint32_t> declaredSize = std::nullopt,
                   bool twice = false) {
    // `declaredSize` applies to the first identity section alone, and `twice` adds a second one
    // with the same bytes. The version block follows the image, so a file version can be read even
    // when the identity is refused.
    ts::PeImage image;
    image.sections.push_back({".text", Bytes(600, 0xC3), std::nullopt});
    image.sections.push_back({".svtorva", identity, declaredSize});
    if (twice) image.sections.push_back({".svtorva", identity, std::nullopt});
    Bytes bytes = ts::buildPeImage(image);
    const Bytes version = ts::versionBlockWithStrings(2, 1, 0, 7, u"Harbelle", u"Sonwick");
    bytes.insert(bytes.end(), version.begin(), version.end());
    return bytes;
}

const std::string fullRecord =
    R"({"productId":"sonwick","version":"2.2.0","buildId":"b-1042","format":"vst3","environment":"production","bundleIdentifier":"com.torva.sonwick"})";

class FileProbes : public ProbeTest {};

TEST_F(FileProbes, WhatAPathIs) {
    write("C:\\Plugins\\Sonwick.dll", "x");
    // The read-only mark on a folder is reported as "locked" but does not make the folder
    // unwritable: the case below expects both keys to be true.
    ASSERT_EQ(platform::createFolders("C:\\Plugins\\Locked"), 0u);
    ASSERT_EQ(platform::setReadOnly("C:\\Plugins\\Locked", true), 0u);
    // The junction leads to the locked folder, yet it must be reported as a link, with nothing
    // said about its target.
    ASSERT_EQ(platform::createMountPoint("C:\\Plugins\\Junction", "C:\\Plugins\\Locked"), 0u);
    // A missing file, folder or drive is "is-absent", whereas a path that isn't absolute is
    // "is-unreadable". The "writable" key appears for folders, not for files or links.
    const struct {
        const char* path;
        const char* rights;
    } cases[] = {
        {"C:\\Plugins\\Missing.dll", "{\"what\": \"is-absent\"}"},
        {"C:\\Nowhere\\Missing.dll", "{\"what\": \"is-absent\"}"},
        {"Q:\\Plugins", "{\"what\": \"is-absent\"}"},
        {"relative\\path", "{\"what\": \"is-unreadable\"}"},
        {"C:\\Plugins\\Sonwick.dll", "{\"what\": \"is-file\", \"owner\": \"owner-system\"}"},
        {"C:\\Plugins", "{\"what\": \"is-folder\", \"owner\": \"owner-system\", \"writable\": true}"},
        {"C:\\Plugins\\Locked", "{\"what\": \"is-folder\", \"owner\": \"owner-system\", \"writable\": true, \"locked\": true}"},
        {"C:\\Plugins\\Junction", "{\"what\": \"is-link\", \"owner\": \"owner-system\"}"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonOf(d::platform::fileRights(d::File(c.path))), c.rights) << c.path;
}

// A user's own folder and a protected one, as the user sees them.
TEST_F(FileProbes, RightsOfAUserFolderAndAProtectedOne) {
    // Giving folders to another account with chown takes root, so the test is skipped elsewhere.
    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "needs root: the folders must belong to other accounts";
    const auto alice = platform::addInteractiveUser("alice");
    ASSERT_TRUE(alice && alice->uid);
    // The user's account must be able to pass through the machine's root folder to reach anything
    // below it.
    fs::permissions(machine.root(), fs::perms(0755));
    ASSERT_EQ(platform::createFolders("C:\\Users\\alice\\Music\\Plugins"), 0u);
    ASSERT_EQ(platform::createFolders("C:\\Program Files\\Common Files\\VST3"), 0u);
    // Each level is handed over by itself, since chown does not reach into subfolders.
    for (const char* folder : {"C:\\Users\\alice", "C:\\Users\\alice\\Music", "C:\\Users\\alice\\Music\\Plugins"})
        ASSERT_EQ(::chown(machine.host(folder).c_str(), *alice->uid, *alice->uid), 0);
    write("C:\\Users\\alice\\Music\\Plugins\\Mine.vst3", "x");
    ASSERT_EQ(::chown(machine.host("C:\\Users\\alice\\Music\\Plugins\\Mine.vst3").c_str(), *alice->uid, *alice->uid), 0);
    write("C:\\Program Files\\Common Files\\VST3\\Theirs.vst3", "x");

    // The answers are written to a file and compared once the account has been left. The folder is
    // opened to everyone because the user's account has to create the file in it.
    ts::TempFolder out;
    fs::permissions(out.path(), fs::perms::all);
    const fs::path answer = out.path() / "rights.txt";
    const auto code = ts::asAccount(alice->fullName(), [&] {
        std::string text;
        // The order of the two loops sets the order of the lines expected below: rights of both
        // folders first, then whether each file can be moved.
        for (const char* path : {"C:\\Users\\alice\\Music\\Plugins", "C:\\Program Files\\Common Files\\VST3"})
            text += jsonOf(d::platform::fileRights(d::File(path))) + "\n";
        for (const char* path : {"C:\\Users\\alice\\Music\\Plugins\\Mine.vst3",
                                 "C:\\Program Files\\Common Files\\VST3\\Theirs.vst3"})
            text += std::string(d::platform::isMovable(d::File(path)) ? "movable" : "held") + "\n";
        ts::writeHostFile(answer, text);
        return platform::winerr::success;
    });
    ASSERT_EQ(code, platform::winerr::success);
    EXPECT_EQ(ts::readHostFile(answer),
              "{\"what\": \"is-folder\", \"owner\": \"owner-you\", \"writable\": true}\n"
              "{\"what\": \"is-folder\", \"owner\": \"owner-system\", \"writable\": false}\n"
              "movable\nheld\n");
    // Seen by the machine's administrator, the user's folder is someone else's.
    EXPECT_EQ(jsonOf(d::platform::fileRights(d::File("C:\\Users\\alice\\Music\\Plugins"))),
              "{\"what\": \"is-folder\", \"owner\": \"owner-other\", \"writable\": true}");
}

TEST_F(FileProbes, APluginHeldByAHost) {
    write("C:\\Plugins\\Held.vst3", "x");
    write("C:\\Plugins\\Free.vst3", "x");
    EXPECT_TRUE(d::platform::isMovable(d::File("C:\\Plugins\\Free.vst3")));
    EXPECT_FALSE(d::platform::isMovable(d::File("C:\\Plugins\\Missing.vst3")));
    // The holder shares reading but not deletion, as a host does that has loaded the plug-in.
    ts::FileHolder daw("C:\\Plugins\\Held.vst3", platform::accessRead, platform::shareRead);
    ASSERT_TRUE(daw.held()) << daw.status();
    // Its folder still grants deleting children, as Windows answers then.
    EXPECT_TRUE(d::platform::isMovable(d::File("C:\\Plugins\\Held.vst3")));
    // Opening the same file for deletion is refused while it is held. The true answer above
    // therefore speaks of rights and doesn't promise that a move will succeed now.
    EXPECT_FALSE(platform::openFile("C:\\Plugins\\Held.vst3", platform::accessDelete, platform::shareAll,
                                    platform::Disposition::openExisting));
}

TEST_F(FileProbes, PluginFilesByFormat) {
    write("C:\\P\\Old.DLL", "x");
    ASSERT_EQ(platform::createFolders("C:\\P\\Folder.dll"), 0u);
    ASSERT_EQ(platform::createFolders("C:\\P\\Bundle.vst3\\Contents"), 0u);
    // For "vst2" a real file must exist, so a missing .dll and a folder with that ending are both
    // refused. The other formats go by the extension: Any.CLAP and Avid.aaxplugin are never
    // created here. Case is ignored, and an unknown format name still accepts a plug-in extension.
    // In the last case the dot belongs to the folder, so the file has no extension at all.
    const struct {
        const char* path;
        const char* format;
        bool plugin;
    } cases[] = {
        {"C:\\P\\Old.DLL", "vst2", true},        {"C:\\P\\Missing.dll", "vst2", false},
        {"C:\\P\\Folder.dll", "vst2", false},    {"C:\\P\\Bundle.vst3", "vst3", true},
        {"C:\\P\\Any.CLAP", "clap", true},       {"C:\\P\\Any.clap", "vst3", false},
        {"C:\\P\\Avid.aaxplugin", "aax", true},  {"C:\\P\\Avid.aaxplugin", "other", true},
        {"C:\\P.vst3\\noextension", "vst3", false},
    };
    for (const auto& c : cases) EXPECT_EQ(d::platform::isPluginFile(d::File(c.path), c.format), c.plugin) << c.path;
}

TEST_F(FileProbes, SignatureVerdicts) {
    // The test roots have to be trusted before the first verdict, or the cases expected to be
    // "valid" and "other-publisher" could not be told from the untrusted one.
    ts::trustTestRoots();
    const struct {
        const char* file;
        const char* signer;  // nullptr: unsigned
        const char* verdict;
    } cases[] = {
        {"C:\\Programs\\Maker.exe", "maker-signer", "{\"signature\": \"valid\"}"},
        {"C:\\Programs\\Foreign.dll", "foreign-signer", "{\"signature\": \"other-publisher\"}"},
        {"C:\\Programs\\Plain.dll", nullptr, "{\"signature\": \"unsigned\", \"code\": \"0x800b0100\"}"},
        {"C:\\Programs\\Untrusted.dll", "untrusted-signer", "{\"signature\": \"invalid\", \"code\": \"0x800b0109\"}"},
    };
    for (const auto& c : cases) {
        // The image is the same in each case, so the differing verdicts come from the signer. It
        // has to be written before it is signed, because the signature goes onto the file on disk.
        write(c.file, bytesText(ts::pluginImage("sonwick", "1.0", "b1", "vst3")));
        if (c.signer != nullptr) ASSERT_TRUE(ts::signWithTestSigner(machine.host(c.file), c.signer));
        EXPECT_EQ(jsonOf(d::platform::signatureOf(d::File(c.file))), c.verdict) << c.file;
    }
    // Bytes changed after signing.
    std::string changed = ts::readHostFile(machine.host("C:\\Programs\\Maker.exe"));
    // Flipping one bit is enough. The copy still carries its signature, so it is "invalid" and not
    // "unsigned", with a different code from that of the untrusted signer.
    changed[100] ^= 1;
    write("C:\\Programs\\Changed.exe", changed);
    EXPECT_EQ(jsonOf(d::platform::signatureOf(d::File("C:\\Programs\\Changed.exe"))),
              "{\"signature\": \"invalid\", \"code\": \"0x80096010\"}");
}

TEST_F(FileProbes, IdentityOfABundleAndOfAFile) {
    const std::string bundle = "C:\\VST3\\Sonwick.vst3";
    // At first the bundle holds just a 32-bit binary, which shows that the probe falls back to it.
    write(bundle + "\\Contents\\x86-win\\Sonwick.vst3", bytesText(pluginBinary(ts::identityBlock(fullRecord))));
    auto identity = d::platform::pluginIdentity(d::File(bundle));
    EXPECT_TRUE(identity.found);
    EXPECT_EQ(identity.binary, bundle + "\\Contents\\x86-win\\Sonwick.vst3");
    // The name and company come from the version resource, the remaining fields from the JSON
    // record. The record's version takes precedence over the file version.
    EXPECT_EQ(identity.name, "Sonwick");
    EXPECT_EQ(identity.company, "Harbelle");
    EXPECT_EQ(identity.productId, "sonwick");
    EXPECT_EQ(identity.version, "2.2.0");
    EXPECT_EQ(identity.buildId, "b-1042");
    EXPECT_EQ(identity.environment, "production");
    EXPECT_EQ(identity.bundleIdentifier, "com.torva.sonwick");

    // The 64-bit binary comes first when a bundle holds several.
    write(bundle + "\\Contents\\x86_64-win\\Sonwick.vst3",
          bytesText(pluginBinary(ts::identityBlock(ts::identityJson("sonwick", "3.0", "b-2", "vst3")))));
    EXPECT_EQ(d::platform::pluginIdentity(d::File(bundle)).version, "3.0");

    // The bundle exists but has no Windows binary inside, so nothing is found and the fields stay
    // empty.
    ASSERT_EQ(platform::createFolders("C:\\VST3\\Empty.vst3\\Contents\\MacOS"), 0u);
    const auto empty = d::platform::pluginIdentity(d::File("C:\\VST3\\Empty.vst3"));
    EXPECT_FALSE(empty.found);
    EXPECT_EQ(empty.name, "");
    EXPECT_EQ(empty.binary, "");

    // A plain file is read directly, without searching for a Contents folder.
    write("C:\\VST\\Old.dll", bytesText(pluginBinary(ts::identityBlock(fullRecord))));
    EXPECT_EQ(d::platform::pluginIdentity(d::File("C:\\VST\\Old.dll")).productId, "sonwick");
    EXPECT_FALSE(d::platform::pluginIdentity(d::File("C:\\VST\\Gone.dll")).found);
}

// Each case breaks one rule for the identity section: there must be one such section, with the
// expected size, magic and length, holding JSON whose product id is well formed. An id may not
// begin with a dot or a hyphen, hold a space or reach 65 characters.
TEST_F(FileProbes, IdentitiesThatDoNotCount) {
    const std::string record = ts::identityJson("sonwick", "2.2.0", "b-1", "vst3");
    const struct {
        const char* why;
        Bytes binary;
    } cases[] = {
        {"two sections", pluginBinary(ts::identityBlock(record), std::nullopt, true)},
        {"a section of 4096 bytes", pluginBinary(ts::identityBlock(record, std::nullopt, "SVTORVA1", 4096), 4096)},
        {"length 0", pluginBinary(ts::identityBlock(record, 0))},
        {"length 8181", pluginBinary(ts::identityBlock(record, 8181))},
        {"another magic", pluginBinary(ts::identityBlock(record, std::nullopt, "SVTORVA2"))},
        {"an id beginning with a dot", pluginBinary(ts::identityBlock(ts::identityJson(".sonwick", "2.2", "b", "vst3")))},
        {"an id beginning with a hyphen", pluginBinary(ts::identityBlock(ts::identityJson("-sonwick", "2.2", "b", "vst3")))},
        {"an id holding a space", pluginBinary(ts::identityBlock(ts::identityJson("son wick", "2.2", "b", "vst3")))},
        {"an id of 65 characters", pluginBinary(ts::identityBlock(ts::identityJson(std::string(65, 'a'), "2", "b", "v")))},
        {"no JSON", pluginBinary(ts::identityBlock("{not json"))},
    };
    for (const auto& c : cases) {
        // The same file is overwritten in each round, so a failure is told apart by the `why`
        // text.
        write("C:\\VST\\Odd.dll", bytesText(c.binary));
        const auto identity = d::platform::pluginIdentity(d::File("C:\\VST\\Odd.dll"));
        // The binary itself counts as found. A broken rule discards the whole record, so its valid
        // build id is gone too, rather than just the field at fault.
        EXPECT_TRUE(identity.found) << c.why;
        EXPECT_EQ(identity.productId, "") << c.why;
        EXPECT_EQ(identity.buildId, "") << c.why;
        EXPECT_EQ(identity.version, "2.1.0.7") << c.why;  // the file version stands
    }
}

}  // namespace
