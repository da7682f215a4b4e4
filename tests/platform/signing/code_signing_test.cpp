/*
 * Checks signature verification of program files whose signature is a trailer behind the signed
 * bytes. The trailer is a CMS block followed by a 16-byte footer with a magic and the block's
 * length. The fixture trusts the test roots, writes a file, signs it, and passes it to a
 * TrustState by path, by open handle or with a digest made beforehand. Further tests cover which
 * results may be kept for reuse, which root files count as trusted, and the certificate and footer
 * parsers alone.
 */
#include "platform/signing/code_signing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "platform/crypto/cng_hash.h"
#include "platform/signing/signature_trailer.h"
#include "platform/signing/verified_signatures.h"
#include "support/install_folders.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"

namespace {

namespace fs = std::filesystem;
using testing_support::MachineTest;

const std::string path = testing_support::installFolder + "\\TorvaNexory.exe";

class CodeSigningTest : public MachineTest {
protected:
    void SetUp() override { testing_support::trustTestRoots(); }

    fs::path host() const { return machine.host(path); }

    // Replaces the whole file and then signs it in place, so each call starts from an intact file
    // whatever was done to it before. A failed ASSERT leaves only this helper, and the calling
    // test goes on.
    void writeSigned(const std::string& content, const std::string& signer) {
        testing_support::writeHostFile(host(), content);
        ASSERT_TRUE(testing_support::signWithTestSigner(host(), signer));
    }

    static std::string pem(const std::string& name) {
        return testing_support::readHostFile(testing_support::testCertificate(name));
    }

    // Uses a new TrustState for each call, so no signers or open state carry over from one check
    // to the next. The last field of the request is false, which asks for no online revocation
    // check.
    static platform::WinCode verify(platform::File* file = nullptr) {
        platform::TrustState state;
        return state.verify({path, file, false});
    }
};

TEST_F(CodeSigningTest, ChainRunsFromSignerToTrustedTop) {
    writeSigned("program bytes", "maker-signer");
    platform::TrustState state;
    ASSERT_EQ(state.verify({path, nullptr, true}), platform::winerr::success);
    EXPECT_TRUE(state.onlineRevocationRequested());
    ASSERT_EQ(state.signers().size(), 1u);
    // A reference into the state, which close() empties below, so it must not be used after that
    // call.
    const auto& chain = state.signers().front().chain;
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0].encoded(), platform::Certificate::fromPem(pem("maker-signer")).encoded());
    EXPECT_EQ(chain[1].encoded(), platform::Certificate::fromPem(pem("maker-ca")).encoded());
    EXPECT_EQ(chain[2].encoded(), platform::Certificate::fromPem(pem("maker-root")).encoded());
    state.close();
    EXPECT_TRUE(state.signers().empty());
    EXPECT_FALSE(state.isOpen());
}

TEST_F(CodeSigningTest, FailuresAreWinVerifyTrustCodes) {
    writeSigned("program bytes", "untrusted-signer");
    EXPECT_EQ(verify(), platform::trusterr::untrustedRoot);
    writeSigned("program bytes", "maker-mail-only");  // usage restricted to something else
    EXPECT_EQ(verify(), platform::trusterr::wrongUsage);

    testing_support::writeHostFile(host(), "plain program bytes, no trailer");
    EXPECT_EQ(verify(), platform::trusterr::noSignature);
    testing_support::writeHostFile(host(), "");
    EXPECT_EQ(verify(), platform::trusterr::noSignature);

    writeSigned("program bytes", "maker-signer");
    std::string bytes = testing_support::readHostFile(host());
    // One changed bit in the content leaves the trailer readable, so the result is a bad digest
    // and not a missing signature.
    bytes[0] ^= 1;
    testing_support::writeHostFile(host(), bytes);
    EXPECT_EQ(verify(), platform::trusterr::badDigest);

    // A footer claiming more bytes than the file holds, and bytes appended after a trailer.
    writeSigned("program bytes", "maker-signer");
    bytes = testing_support::readHostFile(host());
    std::string lying = bytes;
    // The last eight bytes are the block length, lowest byte first. The second to last has the
    // weight 2^48, so 0x7f there claims far more bytes than the file has, and the file counts as
    // unsigned.
    lying[lying.size() - 2] = '\x7f';
    testing_support::writeHostFile(host(), lying);
    EXPECT_EQ(verify(), platform::trusterr::noSignature);
    // The footer is looked for at the very end, so four more bytes move it out of place and no
    // magic is found there.
    testing_support::writeHostFile(host(), bytes + "tail");
    EXPECT_EQ(verify(), platform::trusterr::noSignature);

    fs::remove(host());
    EXPECT_EQ(verify(), platform::trusterr::fileError);
}

TEST_F(CodeSigningTest, HeldHandleIsWhatIsVerified) {
    writeSigned("program bytes", "maker-signer");
    auto held = platform::openFile(path, platform::accessRead, platform::shareAll, platform::Disposition::openExisting);
    ASSERT_TRUE(held);
    // The path now names other, unsigned bytes; the held file is still the signed one.
    const fs::path other = host().string() + ".other";
    testing_support::writeHostFile(other, "swapped in");
    // The rename goes to the host file system directly, past the share rules. The open handle
    // stays with the old file while the path leads to the new one, so the two checks below must
    // give different answers.
    fs::rename(other, host());
    EXPECT_EQ(verify(&*held), platform::winerr::success);
    EXPECT_EQ(verify(), platform::trusterr::noSignature);
}

// A caller that hashed the signed bytes itself: the right digest verifies
// without the bytes being read, a wrong one is a bad digest, and the chain
// rules stay.
TEST_F(CodeSigningTest, ADigestOfTheSignedBytesStandsForThem) {
    // Not a whole number of mebibytes, so a reader working in blocks of that size has a short last
    // one.
    const std::string content(3 * 1048576 + 17, 'p');
    writeSigned(content, "maker-signer");
    platform::cng::Sha256Hash hash;
    // Covers the content without the trailer, as the signature does. A digest of the whole signed
    // file would not match.
    hash.update(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
    const auto digest = hash.finish();
    auto wrong = digest;
    wrong[5] ^= 1;
    const auto verifyWith = [](const std::array<std::uint8_t, 32>& given) {
        platform::TrustState state;
        return state.verify({path, nullptr, false, &given});
    };
    EXPECT_EQ(verifyWith(digest), platform::winerr::success);
    EXPECT_EQ(verifyWith(wrong), platform::trusterr::badDigest);
    // The digest speaks for the bytes: changed bytes under a right digest go unseen...
    std::string bytes = testing_support::readHostFile(host());
    bytes[10] ^= 1;
    testing_support::writeHostFile(host(), bytes);
    EXPECT_EQ(verifyWith(digest), platform::winerr::success);
    EXPECT_EQ(verify(), platform::trusterr::badDigest);  // ...which a check of the bytes sees
    // The content is the same as before, so the digest is right again and only the chain can fail.
    writeSigned(content, "untrusted-signer");
    EXPECT_EQ(verifyWith(digest), platform::trusterr::untrustedRoot);
}

// Bytes hashed here hand their digest back once the signature holds for
// them, and that digest then stands for them; a signature that fails leaves
// nothing to keep.
TEST_F(CodeSigningTest, TheDigestOfBytesHashedHereIsHandedBack) {
    const std::string content(2 * 1048576 + 5, 'q');
    writeSigned(content, "maker-signer");
    platform::cng::Sha256Hash hash;
    hash.update(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
    const auto expected = hash.finish();
    const auto verifyMaking = [](std::optional<std::array<std::uint8_t, 32>>& made) {
        platform::TrustState state;
        platform::TrustRequest request{path, nullptr, false};
        // The request only points at the caller's optional, which therefore has to outlive the
        // verify call.
        request.signedBytesDigestMade = &made;
        return state.verify(request);
    };
    std::optional<std::array<std::uint8_t, 32>> made;
    EXPECT_EQ(verifyMaking(made), platform::winerr::success);
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, expected);

    std::string bytes = testing_support::readHostFile(host());
    bytes[10] ^= 1;
    testing_support::writeHostFile(host(), bytes);
    // Cleared so that the digest from the successful run cannot be mistaken for one handed back by
    // the failing run.
    made.reset();
    EXPECT_EQ(verifyMaking(made), platform::trusterr::badDigest);
    EXPECT_FALSE(made);
}

// A block whose own list of digest algorithms is not SHA-256, its signer's
// SHA-256 signature intact, fails over the bytes: it fails as well over a
// digest of them, made there or here, and is never kept as trusted.
TEST_F(CodeSigningTest, ABlockListingAnotherDigestIsRefusedOnEveryRoad) {
    const std::string content(1048576 + 9, 'd');
    writeSigned(content, "maker-signer");
    std::string bytes = testing_support::readHostFile(host());
    ASSERT_TRUE(testing_support::listAnotherDigest(bytes));
    testing_support::writeHostFile(host(), bytes);
    std::uint64_t blockLength = 0;
    // Reads the length from its highest byte down, as it is stored lowest byte first. The cast
    // keeps a byte of 0x80 or more from turning negative and filling the upper bits.
    for (int i = 7; i >= 0; --i) blockLength = blockLength << 8 | static_cast<unsigned char>(bytes[bytes.size() - 8 + i]);
    // The block lies between the content and the footer. With a file of 1000 bytes and a length of
    // 100 it would start at 1000 - 16 - 100 = 884 and end before byte 984.
    const std::size_t blockAt = bytes.size() - 16 - blockLength;
    const std::vector<std::uint8_t> block(bytes.begin() + static_cast<std::ptrdiff_t>(blockAt), bytes.end() - 16);

    platform::cng::Sha256Hash hash;
    hash.update(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
    const auto digest = hash.finish();
    EXPECT_EQ(verify(), platform::trusterr::badDigest);
    // Run twice, so that a result kept from the first run would show up as a wrong success in the
    // second.
    for (int run = 0; run < 2; ++run) {
        platform::TrustState state;
        EXPECT_EQ(state.verify({path, nullptr, false, &digest}), platform::trusterr::badDigest) << run;
    }
    std::optional<std::array<std::uint8_t, 32>> made;
    platform::TrustRequest making{path, nullptr, false};
    making.signedBytesDigestMade = &made;
    platform::TrustState state;
    EXPECT_EQ(state.verify(making), platform::trusterr::badDigest);
    EXPECT_FALSE(made);
    std::vector<std::string> rootTexts;  // as the check reads them: the folder's files in its order
    for (const auto& entry : fs::directory_iterator(platform::trustedRootsFolder()))
        rootTexts.push_back(testing_support::readHostFile(entry.path()));
    // The key must be built from the same block, digest and root texts, in the same order, as the
    // check uses. With a different key the lookup would find nothing and the test would pass
    // without proving anything.
    const auto key = platform::signing::VerifiedSignatures::keyOf(block, digest, rootTexts);
    EXPECT_FALSE(platform::signing::verifiedSignatures().find(key));
}

// A chain found trusted for a signature block over a digest is trusted
// again only while the roots read are the same: a root taken away refuses
// the very same block and digest, and the chain comes back with the root.
TEST_F(CodeSigningTest, AKeptChainHoldsOnlyForTheRootsItWasFoundWith) {
    const std::string content(1048576 + 3, 'k');
    writeSigned(content, "maker-signer");
    platform::cng::Sha256Hash hash;
    hash.update(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
    const auto digest = hash.finish();
    // Returns the chain as encoded bytes because the state, which owns the certificates, ends with
    // the call. On failure the chain is empty and code tells why.
    const auto chainWith = [](const std::array<std::uint8_t, 32>& given, platform::WinCode& code) {
        platform::TrustState state;
        code = state.verify({path, nullptr, false, &given});
        std::vector<std::vector<std::uint8_t>> chain;
        if (code == platform::winerr::success)
            for (const auto& certificate : state.signers().front().chain) chain.push_back(certificate.encoded());
        return chain;
    };
    platform::WinCode code = 0;
    const auto first = chainWith(digest, code);
    ASSERT_EQ(code, platform::winerr::success);
    ASSERT_EQ(first.size(), 3u);
    // The same request again must give the same chain, whether it is worked out anew or taken from
    // what was kept.
    EXPECT_EQ(chainWith(digest, code), first);
    EXPECT_EQ(code, platform::winerr::success);

    const fs::path root = platform::trustedRootsFolder() / "maker-root.pem";
    fs::remove(root);
    // Block and digest are unchanged, so a kept result looked up by these two alone would still
    // say trusted. The root texts are part of the key, which rules that out.
    EXPECT_TRUE(chainWith(digest, code).empty());
    EXPECT_EQ(code, platform::trusterr::untrustedRoot);
    testing_support::trustTestRoot("maker-root");
    EXPECT_EQ(chainWith(digest, code), first);
    EXPECT_EQ(code, platform::winerr::success);
}

TEST_F(CodeSigningTest, StoreOthersCanWriteTrustsNothing) {
    writeSigned("program bytes", "maker-signer");
    // Shows that the signature is good with the store as it is, so each refusal below comes from
    // the change made to the store.
    ASSERT_EQ(verify(), platform::winerr::success);
    const fs::path store = platform::trustedRootsFolder();
    EXPECT_EQ(store, machine.root() / "certificates" / "root");

    fs::permissions(store / "maker-root.pem", fs::perms::group_write, fs::perm_options::add);
    EXPECT_EQ(verify(), platform::trusterr::untrustedRoot);
    EXPECT_EQ(platform::trustedRoots().size(), 3u);  // that file alone is skipped
    // Put back before the next step, so that the folder's own permission is the only thing wrong
    // there.
    fs::permissions(store / "maker-root.pem", fs::perms::group_write, fs::perm_options::remove);

    // Whoever can write to the folder could add a root of their own, so none of its files count,
    // not even those with proper permissions.
    fs::permissions(store, fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(verify(), platform::trusterr::untrustedRoot);
    EXPECT_TRUE(platform::trustedRoots().empty());
    fs::permissions(store, fs::perms::others_write, fs::perm_options::remove);

    // The link takes the same name and leads to the right certificate, so it is refused for being
    // a link and not for its content.
    fs::remove(store / "maker-root.pem");
    fs::create_symlink(testing_support::testCertificate("maker-root"), store / "maker-root.pem");
    EXPECT_EQ(verify(), platform::trusterr::untrustedRoot);
}

TEST_F(CodeSigningTest, CertificateFacts) {
    const auto twoOrgs = platform::Certificate::fromPem(pem("maker-two-orgs"));
    auto attributes = twoOrgs.subjectAttributes();
    ASSERT_TRUE(attributes);
    ASSERT_EQ(attributes->size(), 4u);
    EXPECT_EQ((*attributes)[0].oid, "2.5.4.6");
    EXPECT_EQ((*attributes)[1].oid, "2.5.4.10");
    EXPECT_EQ((*attributes)[1].value, "Second Org");
    EXPECT_EQ((*attributes)[2].oid, "2.5.4.10");
    EXPECT_EQ((*attributes)[3].rdn, 3u);

    const auto usages = platform::Certificate::fromPem(pem("maker-no-usage")).enhancedKeyUsageExtension();
    ASSERT_TRUE(usages);
    // This OID is the code signing usage.
    EXPECT_EQ(*usages, std::vector<std::string>{"1.3.6.1.5.5.7.3.3"});
    const auto none = platform::Certificate::fromPem(pem("maker-root")).enhancedKeyUsageExtension();
    // A certificate without the extension gives an error, not an empty list, so a caller can tell
    // "no restriction stated" from a list of usages.
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), platform::trusterr::notFound);

    const auto der = twoOrgs.encoded();
    EXPECT_EQ(platform::Certificate::fromDer(der).encoded(), der);
    auto truncated = der;
    // Without its last byte the outer DER length promises more than is there. Parsing then gives a
    // certificate that is not present, the same as for text that is no PEM.
    truncated.pop_back();
    EXPECT_FALSE(platform::Certificate::fromDer(truncated).isPresent());
    EXPECT_FALSE(platform::Certificate::fromPem("not a certificate").isPresent());
}

TEST(SignatureTrailer, FooterGivesTheSignedRange) {
    std::vector<std::uint8_t> footer(platform::signatureFooterMagic.begin(), platform::signatureFooterMagic.end());
    // The length takes eight bytes, lowest first, so 100 in the first of them means 100. For a
    // file of 1000 bytes that leaves 1000 - 16 - 100 = 884 signed bytes.
    for (int i = 0; i < 8; ++i) footer.push_back(i == 0 ? 100 : 0);
    const auto place = platform::parseSignatureFooter(footer, 1000);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->signedLength, 1000u - 16u - 100u);
    EXPECT_EQ(place->cmsLength, 100u);
    // Footer and block need 16 + 100 = 116 bytes. A file of 115 is one too short, and at 116 the
    // signed range is empty but still accepted.
    EXPECT_FALSE(platform::parseSignatureFooter(footer, 115));  // longer than the file
    EXPECT_TRUE(platform::parseSignatureFooter(footer, 116));   // nothing signed but the trailer
    // Index 8 is the lowest byte of the length, right behind the eight bytes of magic, so this
    // sets the length to zero.
    footer[8] = 0;
    EXPECT_FALSE(platform::parseSignatureFooter(footer, 1000));  // empty CMS
    // The length is made valid again first, so the last refusal can come only from the damaged
    // magic.
    footer[8] = 100;
    footer[0] = 'x';
    EXPECT_FALSE(platform::parseSignatureFooter(footer, 1000));
}

TEST(SignatureTrailer, RefusesAKeyOfAnotherCertificate) {
    // The key belongs to one signer and the chain to another. A trailer made from the two could
    // not be verified, so making it has to fail with a reason in error.
    const auto key = testing_support::readHostFile(testing_support::testPkiDir() / "foreign-signer.key.pem");
    const auto chain = testing_support::readHostFile(testing_support::testPkiDir() / "maker-signer.chain.pem");
    const std::vector<std::uint8_t> content = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(platform::makeSignatureTrailer(content, key, chain, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(platform::makeSignatureTrailer(content, key, "", error));
}

}  // namespace
