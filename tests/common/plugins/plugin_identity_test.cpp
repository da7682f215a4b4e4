#include "common/plugins/plugin_identity.h"

#include <gtest/gtest.h>

#include "support/pe_image_writer.h"
#include "support/temp_machine.h"

namespace {

using namespace torva::nexory::plugins;
using testing_support::PeImage;
using testing_support::PeSection;
using testing_support::buildPeImage;
using testing_support::identityBlock;
using testing_support::identityJson;

const std::string record = identityJson("foo_bar-2.x", "1.2.3", "b42", "VST3");

PeSection codeSection() { return {".text", std::vector<std::uint8_t>(512, 0x90), std::nullopt}; }
PeSection identitySection(std::vector<std::uint8_t> data, std::optional<std::uint32_t> rawSize = std::nullopt) {
    return {".svtorva", std::move(data), rawSize};
}

std::optional<std::string> readBoth(const std::vector<std::uint8_t>& bytes) {
    // The file reader must agree with the memory reader on every image.
    testing_support::TempMachine machine;
    const std::string path = "C:\\ProgramData\\image.bin";
    testing_support::writeHostFile(machine.host(path), std::string(bytes.begin(), bytes.end()));
    auto file = platform::openFile(path, platform::accessRead, platform::shareRead, platform::Disposition::openExisting);
    EXPECT_TRUE(file.ok());
    const auto fromFile = file ? readIdentitySectionFromFile(*file) : std::nullopt;
    const auto fromMemory = readIdentitySection(bytes);
    EXPECT_EQ(fromFile, fromMemory);
    return fromMemory;
}

TEST(PluginIdentityTest, SectionLayoutTable) {
    struct Case {
        const char* name;
        PeImage image;
        bool readable;
    };
    const std::string longest(identityRecordLimit, 'x');
    std::vector<Case> cases;
    cases.push_back({"one identity section", {0x8664, 0x020B, {codeSection(), identitySection(identityBlock(record))}}, true});
    cases.push_back({"two identity sections",
                     {0x8664, 0x020B, {identitySection(identityBlock(record)), identitySection(identityBlock(record))}},
                     false});
    cases.push_back({"raw size 8191",
                     {0x8664, 0x020B, {identitySection(identityBlock(record, std::nullopt, "SVTORVA1", 8191))}}, false});
    cases.push_back({"raw size 8191 declared over a larger block",
                     {0x8664, 0x020B, {identitySection(identityBlock(record), 8191), codeSection()}}, false});
    cases.push_back({"exactly 8192 with length 8180",
                     {0x8664, 0x020B, {identitySection(identityBlock(longest))}}, true});
    cases.push_back({"length 0", {0x8664, 0x020B, {identitySection(identityBlock(record, 0))}}, false});
    cases.push_back({"length 8181", {0x8664, 0x020B, {identitySection(identityBlock(record, 8181))}}, false});
    cases.push_back({"wrong magic", {0x8664, 0x020B, {identitySection(identityBlock(record, std::nullopt, "SVTORVA2"))}}, false});
    cases.push_back({"32-bit image", {0x8664, 0x010B, {identitySection(identityBlock(record))}}, false});
    cases.push_back({"ARM64 image", {0xAA64, 0x020B, {identitySection(identityBlock(record))}}, false});
    cases.push_back({"no identity section", {0x8664, 0x020B, {codeSection()}}, false});
    cases.push_back({"section of a longer name", {0x8664, 0x020B, {{".svtorvb", identityBlock(record), std::nullopt}}}, false});
    for (const auto& c : cases) {
        const auto text = readBoth(buildPeImage(c.image));
        EXPECT_EQ(text.has_value(), c.readable) << c.name;
    }
    EXPECT_EQ(readBoth(buildPeImage(cases[0].image)), record);
    EXPECT_EQ(readBoth(buildPeImage(cases[4].image))->size(), identityRecordLimit);
}

TEST(PluginIdentityTest, HeaderDeviations) {
    const auto good = buildPeImage({0x8664, 0x020B, {identitySection(identityBlock(record))}});
    ASSERT_TRUE(readIdentitySection(good).has_value());
    const auto patched = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        auto copy = good;
        for (std::size_t i = 0; i < bytes.size(); ++i) copy[at + i] = bytes[i];
        return copy;
    };
    EXPECT_FALSE(readBoth(patched(0, {'Z', 'M'})).has_value());
    EXPECT_FALSE(readBoth(patched(60, {0, 0, 0, 0})).has_value());                 // PE offset 0
    EXPECT_FALSE(readBoth(patched(60, {0x01, 0x00, 0x10, 0x00})).has_value());     // above 1048576
    EXPECT_FALSE(readBoth(patched(64, {'P', 'F'})).has_value());                   // signature
    EXPECT_FALSE(readBoth(patched(64 + 6, {0, 0})).has_value());                   // no sections
    EXPECT_FALSE(readBoth(patched(64 + 6, {97, 0})).has_value());                  // 97 sections
    EXPECT_FALSE(readBoth(std::vector<std::uint8_t>(good.begin(), good.end() - 1)).has_value());  // block cut short
    EXPECT_FALSE(readBoth(std::vector<std::uint8_t>(good.begin(), good.begin() + 63)).has_value());
}

TEST(PluginIdentityTest, RecordParsing) {
    struct Case {
        std::string text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {record, true},
        {identityJson("Foo", "2.0-beta", "build_7.x", "anything at all"), true},
        {R"({"productId":"Foo","version":1,"buildId":"b","format":"VST3"})", false},  // non-string counts as empty
        {identityJson(std::string(97, 'a'), "1", "b", "VST3"), false},
        {identityJson(std::string(96, 'a'), "1", "b", "VST3"), true},
        {identityJson(".foo", "1", "b", "VST3"), false},
        {identityJson("foo", "1", "b c", "VST3"), false},
        {R"({"productId":"Foo","version":"1"})", false},
        {R"(["productId","Foo"])", false},
        {"not json", false},
        {record.substr(0, record.size() - 1) + R"(,"size":18446744073709551617})", false},
        {record.substr(0, record.size() - 1) + R"(,"x":)" + std::string(65, '[') + std::string(65, ']') + "}", false},
        {record.substr(0, record.size() - 1) + R"(,"x":)" + std::string(60, '[') + std::string(60, ']') + "}", true},
        {"{\"productId\":\"Foo\",\"version\":\"1\",\"buildId\":\"b\",\"format\":\"\xff\"}", false},
    };
    for (const auto& c : cases) EXPECT_EQ(parseIdentityRecord(c.text).has_value(), c.valid) << c.text;
    EXPECT_FALSE(parseIdentityRecord(std::nullopt).has_value());
    const auto parsed = parseIdentityRecord(identityJson("foo_bar-2.x", "1.2.3", "b42", "vst3"));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->productId, "foo_bar-2.x");
    EXPECT_EQ(parsed->format, "vst3");  // parses, but no row's display name
}

}  // namespace
