#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/signing/publisher_signature.h"
#include "platform/signing/signature_trailer.h"
#include "support/install_folders.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"

namespace {

namespace fs = std::filesystem;
using testing_support::MachineTest;

const std::string program = testing_support::installFolder + "\\tool-check";

std::uint64_t unsignedSize(const fs::path& file) {
    const std::string bytes = testing_support::readHostFile(file);
    return platform::unsignedLength(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

class NexorySignTest : public MachineTest {
protected:
    void SetUp() override { testing_support::trustTestRoots(); }
};

TEST_F(NexorySignTest, SignedProgramStillRunsAndIsTheMakers) {
    const fs::path host = machine.host(program);
    fs::create_directories(host.parent_path());
    fs::copy_file("/bin/true", host);
    const auto original = fs::file_size(host);
    ASSERT_TRUE(testing_support::signWithTestSigner(host, "maker-signer"));
    EXPECT_GT(fs::file_size(host), original);
    EXPECT_EQ(unsignedSize(host), original);
    EXPECT_EQ(torva::nexory::verifyPublisherSignature(program, nullptr, false, torva::nexory::pinnedSigners), 0);
    // The loader ignores the trailer, and the mode is kept.
    const int status = std::system(("'" + host.string() + "'").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(NexorySignTest, SigningAgainReplacesTheTrailer) {
    const fs::path host = machine.host(program);
    testing_support::writeHostFile(host, "plug-in bytes");
    ASSERT_TRUE(testing_support::signWithTestSigner(host, "foreign-signer"));
    EXPECT_EQ(torva::nexory::verifyPublisherSignature(program, nullptr, false, torva::nexory::pinnedSigners), 2);
    ASSERT_TRUE(testing_support::signWithTestSigner(host, "maker-signer-2"));
    EXPECT_EQ(unsignedSize(host), std::string("plug-in bytes").size());
    EXPECT_EQ(torva::nexory::verifyPublisherSignature(program, nullptr, false, torva::nexory::pinnedSigners), 0);
}

TEST_F(NexorySignTest, UnusableInputsLeaveTheFileAlone) {
    const fs::path host = machine.host(program);
    testing_support::writeHostFile(host, "plug-in bytes");
    const std::string tool = testing_support::signingTool().string();
    const std::string pki = testing_support::testPkiDir().string();
    // A key that is not the chain's signer, a missing chain, no file argument.
    for (const std::string& args :
         {" --key '" + pki + "/foreign-signer.key.pem' --chain '" + pki + "/maker-signer.chain.pem' '" +
              host.string() + "'",
          " --key '" + pki + "/maker-signer.key.pem' --chain '" + pki + "/missing.pem' '" + host.string() + "'",
          " --key '" + pki + "/maker-signer.key.pem' --chain '" + pki + "/maker-signer.chain.pem'"}) {
        const int status = std::system(("'" + tool + "'" + args + " 2>/dev/null").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << args;
        EXPECT_EQ(testing_support::readHostFile(host), "plug-in bytes");
    }
    EXPECT_FALSE(fs::exists(host.string() + ".signing"));
}

}  // namespace
