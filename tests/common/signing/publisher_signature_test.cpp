/*
 * Signs small fake programs with test certificates inside a temporary machine and checks which of
 * three results the publisher check gives: signed by the maker, validly signed by someone else, or
 * not verified. The fixture trusts the test roots before each test, and its helpers create the
 * files and load the matching certificates. Whole-file checks come first, then the subject, chain,
 * digest and usage functions on bare certificates. The last tests cover what may stand at a path:
 * directories, sockets, files held open by another handle and files swapped for others.
 */
#include "common/signing/publisher_signature.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "support/install_folders.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"

namespace {

namespace fs = std::filesystem;
using namespace torva::nexory;
using testing_support::MachineTest;

const std::string& folder = testing_support::installFolder;

class PublisherSignatureTest : public MachineTest {
protected:
    // Runs before each test. Without the trusted roots the maker's own files would end as
    // signatureNotVerified, as the "untrusted root" case does.
    void SetUp() override { testing_support::trustTestRoots(); }

    // A program-like file in the machine, signed by `signer` unless empty.
    std::string program(const std::string& name, const std::string& signer) {
        const std::string path = std::string(folder) + "\\" + name;
        // The literal is split after \x7f because E is a hex digit: written together, the escape
        // would swallow it.
        testing_support::writeHostFile(machine.host(path), "\x7f" "ELF program bytes of " + name);
        if (!signer.empty()) {
            // Signing comes after writing, so the signature covers the final bytes. A failed
            // signing is reported with the signer's name, and the test goes on.
            EXPECT_TRUE(testing_support::signWithTestSigner(machine.host(path), signer)) << signer;
        }
        return path;
    }

    // Takes the same names as program() does for signers, so a test can compare a signed file with
    // the certificate behind it.
    static platform::Certificate certificate(const std::string& name) {
        return platform::Certificate::fromPem(testing_support::readHostFile(testing_support::testCertificate(name)));
    }
};

// Changes one bit in place and keeps the file's length. In the bytes program() writes, offset 3 is
// the 'F' (0x46), which becomes 'G' (0x47).
void flipByte(const fs::path& file, std::size_t offset) {
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    io.seekg(static_cast<std::streamoff>(offset));
    const char c = static_cast<char>(io.get());
    // get() moved the position on by one, and a file stream needs a seek between reading and
    // writing, so go back to the same byte.
    io.seekp(static_cast<std::streamoff>(offset));
    io.put(static_cast<char>(c ^ 0x01));
}

// Keeps apart the two ways to fail: a signature that verifies but belongs to another signer gives
// signerNotMaker, while a changed, untrusted or missing signature gives signatureNotVerified.
TEST_F(PublisherSignatureTest, ResultsOverSignedFixtures) {
    struct Case {
        const char* name;
        const char* signer;  // "" leaves the file unsigned
        bool changeAByte;
        int expected;
    };
    const std::vector<Case> cases = {
        {"row one with the identity usage", "maker-signer", false, signedByMaker},
        {"row two needs no usage", "maker-signer-2", false, signedByMaker},
        {"top certificate in neither row", "foreign-signer", false, signerNotMaker},
        {"two organisation attributes", "maker-two-orgs", false, signerNotMaker},
        {"no organisation attribute", "maker-no-org", false, signerNotMaker},
        {"row one without the usage", "maker-no-usage", false, signerNotMaker},
        {"one-certificate chain", "self-signed", false, signerNotMaker},
        {"byte changed after signing", "maker-signer", true, signatureNotVerified},
        {"untrusted root", "untrusted-signer", false, signatureNotVerified},
        {"unsigned file", "", false, signatureNotVerified},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each case its own file, case0.exe to case9.exe, so no case sees the
        // signature of an earlier one.
        const std::string path = program("case" + std::to_string(n++) + ".exe", c.signer);
        if (c.changeAByte) flipByte(machine.host(path), 3);
        // The result must not depend on the third argument, so both of its values are tried
        // against the same expectation.
        EXPECT_EQ(verifyPublisherSignature(path, nullptr, false, pinnedSigners), c.expected);
        EXPECT_EQ(verifyPublisherSignature(path, nullptr, true, pinnedSigners), c.expected);
        // Now the caller passes a file it has already opened. The open shares reading, so the path
        // can still be opened for reading meanwhile.
        auto held = platform::openFile(path, platform::accessRead, platform::shareRead,
                                       platform::Disposition::openExisting);
        ASSERT_TRUE(held);
        EXPECT_EQ(verifyPublisherSignature(path, &*held, false, pinnedSigners), c.expected);
        // The yes or no form folds both failures into false. It runs while `held` is still in
        // scope, so a reader that shares reading must not get in its way.
        EXPECT_EQ(isMakerSignedFile(path, {}), c.expected == signedByMaker);
    }
}

TEST_F(PublisherSignatureTest, EmptyPathAndMissingFileAreNotVerified) {
    EXPECT_EQ(verifyPublisherSignature("", nullptr, false, pinnedSigners), signatureNotVerified);
    EXPECT_EQ(verifyPublisherSignature(std::string(folder) + "\\missing.exe", nullptr, false, pinnedSigners),
              signatureNotVerified);
    EXPECT_FALSE(isMakerSignedFile("", {}));
}

TEST_F(PublisherSignatureTest, ResultsFollowTheGivenTable) {
    const std::string path = program("app.exe", "maker-signer");
    const std::string root1 = certificateSha256Hex(certificate("maker-root"));
    const std::string root2 = certificateSha256Hex(certificate("maker-root-2"));
    // Ties the test certificates to the built-in table: row one holds the digest of maker-root and
    // row two that of maker-root-2. The tables below are built from these digests, so the test
    // stops here if they differ.
    ASSERT_EQ(root1, pinnedSigners[0].digest);
    ASSERT_EQ(root2, pinnedSigners[1].digest);
    // The file chains to the first root, which this table lacks. The signature itself is still
    // good, hence signerNotMaker and not signatureNotVerified.
    const PinnedSigner onlySecond[] = {{root2, {}}};
    EXPECT_EQ(verifyPublisherSignature(path, nullptr, false, onlySecond), signerNotMaker);
    // The first row with the digest decides, even when a later one would accept.
    const PinnedSigner otherUsageFirst[] = {{root1, "1.2.3.4"}, {root1, {}}};
    EXPECT_EQ(verifyPublisherSignature(path, nullptr, false, otherUsageFirst), signerNotMaker);
    // The same two rows in the other order: the row without a usage now comes first and accepts,
    // so the second is not consulted.
    const PinnedSigner noUsageFirst[] = {{root1, {}}, {root1, "1.2.3.4"}};
    EXPECT_EQ(verifyPublisherSignature(path, nullptr, false, noUsageFirst), signedByMaker);
    // An empty table accepts nobody, but the signature has still been verified.
    EXPECT_EQ(verifyPublisherSignature(path, nullptr, false, SignerTable{}), signerNotMaker);

    // A chain of one certificate never matches, even with that certificate pinned.
    const std::string selfSigned = program("self.exe", "self-signed");
    const std::string selfDigest = certificateSha256Hex(certificate("self-signed"));
    const PinnedSigner pinsItself[] = {{selfDigest, {}}};
    EXPECT_EQ(verifyPublisherSignature(selfSigned, nullptr, false, pinsItself), signerNotMaker);
}

// Organisation and country are compared as exact text, with no folding of case and no trimming,
// and the organisation must occur once in the subject.
TEST_F(PublisherSignatureTest, SubjectMustMatchExactlyOnce) {
    const auto signer = certificate("maker-signer");
    EXPECT_TRUE(signerSubjectMatches(signer, makerOrganisation, makerCountry));
    std::string upper(makerOrganisation);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_FALSE(signerSubjectMatches(signer, upper, makerCountry));
    EXPECT_FALSE(signerSubjectMatches(signer, std::string(makerOrganisation) + " ", makerCountry));
    EXPECT_FALSE(signerSubjectMatches(signer, makerOrganisation, "US"));
    EXPECT_FALSE(signerSubjectMatches(certificate("maker-two-orgs"), makerOrganisation, makerCountry));
    EXPECT_FALSE(signerSubjectMatches(certificate("maker-no-org"), makerOrganisation, makerCountry));
    // An empty certificate has no subject to compare and must give false, not a crash.
    EXPECT_FALSE(signerSubjectMatches(platform::Certificate{}, makerOrganisation, makerCountry));
}

// Tests the parts of the chain check directly on certificates, with no file or signature involved.
TEST_F(PublisherSignatureTest, ChainBuildingBlocks) {
    const auto signer = certificate("maker-signer");
    const auto root = certificate("maker-root");
    EXPECT_TRUE(signerChainMatches(signer, root, pinnedSigners, makerOrganisation, makerCountry));
    EXPECT_FALSE(signerChainMatches(signer, certificate("foreign-root"), pinnedSigners, makerOrganisation,
                                    makerCountry));
    // An empty certificate at either end of the chain is a mismatch.
    EXPECT_FALSE(signerChainMatches(signer, platform::Certificate{}, pinnedSigners, makerOrganisation, makerCountry));
    EXPECT_FALSE(signerChainMatches(platform::Certificate{}, root, pinnedSigners, makerOrganisation, makerCountry));

    const std::string digest = certificateSha256Hex(root);
    // A SHA-256 digest has 32 bytes, so 64 hex digits. They must be lower case, as the digests are
    // compared as text with the table.
    EXPECT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(certificateSha256Hex(platform::Certificate{}), "");

    const std::string usage(signing_settings::identityUsage);
    // Fixes the length of the constant, so that a digit lost or added in an edit shows up here.
    EXPECT_EQ(usage.size(), 58u);
    EXPECT_TRUE(hasEnhancedKeyUsage(signer, usage));
    EXPECT_TRUE(hasEnhancedKeyUsage(signer, "1.3.6.1.5.5.7.3.3"));
    // One character short must not match: usages are compared whole, not by prefix.
    EXPECT_FALSE(hasEnhancedKeyUsage(signer, usage.substr(0, usage.size() - 1)));
    EXPECT_FALSE(hasEnhancedKeyUsage(certificate("maker-no-usage"), usage));
    // A certificate without the extension counts as lacking the usage, not as allowed for all
    // usages.
    EXPECT_FALSE(hasEnhancedKeyUsage(root, usage));  // no usage extension at all
    EXPECT_EQ(std::string_view(signing_settings::makerOrganisation).size(), 12u);
}

TEST_F(PublisherSignatureTest, OnlyDiskFilesCount) {
    const std::string sub = std::string(folder) + "\\Plugins";
    fs::create_directories(machine.host(sub));
    EXPECT_FALSE(isMakerSignedFile(sub, {}));

    const std::string socketPath = std::string(folder) + "\\agent.sock";
    const std::string host = machine.host(socketPath).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a small fixed array. The strict comparison leaves at least one byte after the
    // path, which the zeroed address keeps as its terminator.
    ASSERT_LT(host.size(), sizeof address.sun_path);
    std::copy(host.begin(), host.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // bind() creates the socket's entry in the file system, so the path exists but is no regular
    // file.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    EXPECT_FALSE(isMakerSignedFile(socketPath, {}));
    ::close(fd);
}

TEST_F(PublisherSignatureTest, FileHeldWithoutReadSharingIsRetried) {
    const std::string path = program("held.exe", "maker-signer");
    // shareNone makes other opens of the path fail until the holder closes, which is the one
    // failure that is retried.
    auto holder = platform::openFile(path, platform::accessRead | platform::accessWrite, platform::shareNone,
                                     platform::Disposition::openExisting);
    ASSERT_TRUE(holder);

    std::vector<std::chrono::milliseconds> waits;
    // The callback records the wait and returns at once, so the test does not sleep. Three waits
    // lie between four attempts, with none after the last.
    EXPECT_FALSE(isMakerSignedFile(path, [&](std::chrono::milliseconds d) { waits.push_back(d); }));
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(50)));  // 4 attempts

    // Let go during the waits: a later attempt succeeds.
    waits.clear();
    EXPECT_TRUE(isMakerSignedFile(path, [&](std::chrono::milliseconds d) {
        waits.push_back(d);
        // Closing during the second wait lets the third attempt open the file, so no third wait is
        // recorded.
        if (waits.size() == 2) holder->close();
    }));
    EXPECT_EQ(waits.size(), 2u);

    // Other failures are not retried.
    waits.clear();
    EXPECT_FALSE(isMakerSignedFile(std::string(folder) + "\\missing.exe",
                                   [&](std::chrono::milliseconds d) { waits.push_back(d); }));
    EXPECT_TRUE(waits.empty());
}

// Judging one known file: the path must still open that file; the retries
// while another program holds it are the same.
TEST_F(PublisherSignatureTest, AKnownFileIsJudgedOnlyAsThatFile) {
    const std::string path = program("known.exe", "maker-signer");
    // The identity is taken before anything is moved, so it keeps naming the original file.
    const auto known = platform::fileInfo(path);
    ASSERT_TRUE(known);
    const auto noWait = [](std::chrono::milliseconds) {};
    EXPECT_TRUE(isMakerSignedFile(path, known->id, noWait));

    auto holder = platform::openFile(path, platform::accessRead, platform::shareNone, platform::Disposition::openExisting);
    ASSERT_TRUE(holder);
    int waits = 0;
    EXPECT_TRUE(isMakerSignedFile(path, known->id, [&](std::chrono::milliseconds) {
        // Released in the third and last wait: only the fourth attempt can succeed.
        if (++waits == 3) holder->close();
    }));
    EXPECT_EQ(waits, 3);

    // Another signed file moved over the path is not the one asked about.
    const std::string other = program("other.exe", "maker-signer");
    // The path now leads to a file with the same signer but another identity. Judged by path alone
    // it passes; judged as the known file it must fail.
    ASSERT_EQ(platform::moveReplacing(other, path), platform::winerr::success);
    EXPECT_TRUE(isMakerSignedFile(path, noWait));
    EXPECT_FALSE(isMakerSignedFile(path, known->id, noWait));
}

}  // namespace
