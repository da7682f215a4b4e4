/*
 * Checks the functions that judge an update archive: a checksum, the reading of its single entry
 * and the signature. The accepted archive is a ZIP with one uncompressed entry and nothing around
 * it, and the entry comes back as a view into the archive's own bytes. The layout tests start from
 * a correct package and spoil it at offsets computed from the constants below, so these must fit
 * what storedPackage writes. The signature is tested separately and covers the whole archive, not
 * the entry.
 */
#include "common/packages/update_package.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/little_endian.h"
#include "support/update_packages.h"

namespace {

using namespace torva::nexory::updates;
using testing_support::Bytes;
using testing_support::bytesOf;
using testing_support::get32;
using testing_support::put16;
using testing_support::put32;

const std::string name(agentProgramName);
const Bytes entry = bytesOf("agent program bytes \x01\x02\x03 and more");
const std::size_t L = name.size();
// A local header has 30 bytes before the name, a directory record 46. With a name of 20 and an
// entry of 30 bytes, the directory would start at 80 and the end record at 80 + 46 + 20 = 146.
const std::size_t directory = 30 + L + entry.size();
const std::size_t endRecord = directory + 46 + L;

TEST(Crc32, KnownValues) {
    EXPECT_EQ(crc32({}), 0u);
    EXPECT_EQ(crc32(bytesOf("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32(bytesOf("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

TEST(StoredSingleEntry, AcceptsTheExactLayoutAndViewsTheEntryInPlace) {
    const Bytes package = testing_support::storedPackage(name, entry);
    // The fixed parts are 30 + 46 + 22 = 98 bytes, and the name is there twice, in the local
    // header and in the directory.
    ASSERT_EQ(package.size(), entry.size() + 2 * L + 98);
    const auto view = storedSingleEntry(package, name);
    ASSERT_TRUE(view);
    // The view points into the package, so nothing is copied and the package must outlive the
    // view.
    EXPECT_EQ(view->data(), package.data() + 30 + L);
    EXPECT_EQ(Bytes(view->begin(), view->end()), entry);
}

// Each case changes one thing of a correct package; every one is refused.
TEST(StoredSingleEntry, RefusesEveryOtherLayout) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        std::string expected = name;
    };
    const auto reCrc = [](Bytes& b) {  // keeps the CRC fields right after a change of the entry
        const std::uint32_t crc = crc32(std::span(b).subspan(30 + L, entry.size()));
        put32(b, 14, crc);
        put32(b, directory + 16, crc);
    };
    // The offsets are those of the ZIP format: flag value 8 announces a data descriptor, method 8
    // is deflate, and a directory size of 47 + L is one more than the real 46 + L. The last three
    // cases leave the package correct and change the expected name instead, which must match in
    // full.
    const std::vector<Case> cases = {
        {"data descriptor flag", [](Bytes& b) { put16(b, 6, 8); }},
        {"data descriptor flag in the directory", [](Bytes& b) { put16(b, directory + 8, 8); }},
        {"deflated entry", [](Bytes& b) { put16(b, 8, 8); put16(b, directory + 10, 8); }},
        {"extra field in the local header", [](Bytes& b) { put16(b, 28, 9); }},
        {"extra field in the directory", [](Bytes& b) { put16(b, directory + 30, 9); }},
        {"file comment", [](Bytes& b) { put16(b, directory + 32, 1); }},
        {"archive comment", [](Bytes& b) { put16(b, endRecord + 20, 1); }},
        {"two directory records", [](Bytes& b) { put16(b, endRecord + 8, 2); put16(b, endRecord + 10, 2); }},
        {"second entry appended", [](Bytes& b) {
             // Appending a second package leaves the records of the first intact, but its end
             // record no longer stands at the end of the file.
             const Bytes second = testing_support::storedPackage("other.txt", bytesOf("x"));
             b.insert(b.end(), second.begin(), second.end());
         }},
        {"one trailing byte", [](Bytes& b) { b.push_back(0); }},
        {"one leading byte", [](Bytes& b) { b.insert(b.begin(), 0); }},
        {"local CRC off by one bit", [](Bytes& b) { put32(b, 14, get32(b, 14) ^ 1u); }},
        {"directory CRC differs from the local one", [](Bytes& b) { put32(b, directory + 16, get32(b, directory + 16) ^ 0x80u); }},
        {"entry byte changed", [](Bytes& b) { b[30 + L + 3] ^= 0x10; }},
        {"sizes differ", [](Bytes& b) { put32(b, 22, static_cast<std::uint32_t>(entry.size() + 1)); }},
        {"local header offset not 0", [](Bytes& b) { put32(b, directory + 42, 1); }},
        {"directory offset wrong", [](Bytes& b) { put32(b, endRecord + 16, 0); }},
        {"directory size wrong", [](Bytes& b) { put32(b, endRecord + 12, 47 + static_cast<std::uint32_t>(L)); }},
        {"disk number", [](Bytes& b) { put16(b, endRecord + 4, 1); }},
        {"local signature", [](Bytes& b) { b[0] = 'Q'; }},
        {"directory signature", [](Bytes& b) { b[directory] = 'Q'; }},
        {"end signature", [](Bytes& b) { b[endRecord] = 'Q'; }},
        {"name in other case", [&](Bytes& b) { b[30] = 't'; b[directory + 46] = 't'; reCrc(b); }},
        {"directory name differs", [](Bytes& b) { b[directory + 46 + 1] = 'X'; }},
        {"other expected name", [](Bytes&) {}, std::string(applicationProgramName)},
        {"folder prefix", [](Bytes&) {}, "bin/" + name},
        {"empty expected name", [](Bytes&) {}, ""},
    };
    for (const auto& c : cases) {
        Bytes package = testing_support::storedPackage(name, entry);
        c.change(package);
        EXPECT_FALSE(storedSingleEntry(package, c.expected)) << c.what;
    }
}

TEST(StoredSingleEntry, RefusesAnEmptyEntryAndTooShortFiles) {
    EXPECT_FALSE(storedSingleEntry(testing_support::storedPackage(name, {}), name));
    EXPECT_FALSE(storedSingleEntry(bytesOf("PK"), name));
    EXPECT_FALSE(storedSingleEntry({}, name));
    const Bytes folderPackage = testing_support::storedPackage("TorvaNexoryAgent.exe/", {});
    EXPECT_FALSE(storedSingleEntry(folderPackage, "TorvaNexoryAgent.exe/"));
}

TEST(ArchiveSignature, VerifiesOnlyTheBuildKeysSignatureOverTheWholeFile) {
    const Bytes package = testing_support::storedPackage(name, entry);
    const std::string good = testing_support::packageSignature(package);
    // 64 signature bytes are 21 groups of three and one byte over, so Base64 gives 21 * 4 + 4 = 88
    // characters, the last two being padding.
    ASSERT_EQ(good.size(), 88u);
    ASSERT_TRUE(good.ends_with("=="));

    const std::string withCrLf = good + "\r\n";
    EXPECT_TRUE(verifyArchiveSignature(package, trimSignatureText(bytesOf(withCrLf)), packageSignerKeyText));
    EXPECT_TRUE(verifyArchiveSignature(package, trimSignatureText(bytesOf(good + " \n \r")), packageSignerKeyText));

    std::string urlSafe = good;
    for (char& ch : urlSafe) ch = ch == '+' ? '-' : ch == '/' ? '_' : ch;
    // A signature without + or / reads the same in both alphabets. The URL-safe case is then left
    // out, since its text would be valid and the expected refusal wrong.
    const bool hadUrlCharacters = urlSafe != good;
    const std::string split = good.substr(0, 40) + "\n" + good.substr(40);
    struct Case {
        const char* what;
        std::string signature;
        std::string key = std::string(packageSignerKeyText);
        Bytes signedBytes;
    };
    const Bytes entryAlone = entry;
    // These signatures are passed without trimming, so the verifier itself must refuse blanks and
    // line breaks.
    std::vector<Case> cases = {
        {"leading space", " " + good},
        {"split over two lines", split},
        {"without padding", good.substr(0, 86)},
        {"short", good.substr(0, 84)},
        {"empty", ""},
        {"signature over the entry alone", testing_support::packageSignature(entryAlone)},
        {"another key's signature", testing_support::foreignSignature(package)},
        {"empty key", good, ""},
        {"short key", good, std::string(packageSignerKeyText.substr(0, 40))},
        {"signature of 65 bytes", good.substr(0, 86) + "AAAA"},
    };
    if (hadUrlCharacters) cases.push_back({"URL-safe alphabet", urlSafe});
    for (const auto& c : cases) EXPECT_FALSE(verifyArchiveSignature(package, c.signature, c.key)) << c.what;

    Bytes changed = package;
    // The last byte belongs to the end record, outside the entry, so this shows that the signature
    // covers the archive to its end.
    changed.back() ^= 1;
    EXPECT_FALSE(verifyArchiveSignature(changed, good, packageSignerKeyText));
}

}  // namespace
