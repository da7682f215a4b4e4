#include <gtest/gtest.h>

#include "common/packages/program_version.h"
#include "common/packages/update_package.h"
#include "platform/processes/process.h"
#include "support/temp_machine.h"
#include "support/update_packages.h"

namespace {

using namespace torva::nexory::updates;
namespace ts = testing_support;

platform::ChildOutcome runPackageTool(std::vector<std::string> arguments) {
    platform::ChildOptions options;
    options.program = ts::packageTool().string();
    options.arguments = std::move(arguments);
    return platform::runChild(options);
}

TEST(PackageTool, WritesAPackageSetTheChecksAccept) {
    ts::TempFolder folder;
    const auto program = folder.path() / "program.bin";
    const ts::Bytes image = ts::imageWithVersion(1, 2, 3);
    ts::writeHostFile(program, ts::textOf(image));

    const auto outcome = runPackageTool({"--program", program.string(), "--name", "TorvaNexory.exe", "--key",
                                         ts::packageSignerKeyFile().string(), "--out", folder.path().string(),
                                         "--stem", "update", "--version", "1.2.3"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;

    const ts::Bytes package = ts::bytesOf(ts::readHostFile(folder.path() / "update.zip"));
    const auto entry = storedSingleEntry(package, applicationProgramName);
    ASSERT_TRUE(entry);
    EXPECT_EQ(ts::Bytes(entry->begin(), entry->end()), image);
    const std::string signature = ts::readHostFile(folder.path() / "update.sig");
    EXPECT_TRUE(signature.ends_with("==\r\n"));
    EXPECT_TRUE(verifyArchiveSignature(package, trimSignatureText(ts::bytesOf(signature)), packageSignerKeyText));
    EXPECT_EQ(parseAnnouncedVersion(ts::bytesOf(ts::readHostFile(folder.path() / "update.version"))),
              (ProgramVersion{1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "update.zip.writing"));
}

TEST(PackageTool, RefusesAKeyThatIsNoEd25519Key) {
    ts::TempFolder folder;
    const auto program = folder.path() / "program.bin";
    ts::writeHostFile(program, "x");
    const auto key = folder.path() / "key.pem";
    ts::writeHostFile(key, "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    const auto outcome = runPackageTool({"--program", program.string(), "--name", "TorvaNexory.exe", "--key",
                                         key.string(), "--out", folder.path().string(), "--stem", "update"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "update.zip"));
    EXPECT_EQ(runPackageTool({"--program"}).exitCode, 2);
}

}  // namespace
