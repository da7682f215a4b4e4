#include "agent/https/tvlic_codecs.h"

#include <gtest/gtest.h>

#include "agent/store/machine_id.h"
#include "agent/https/tvlic_post.h"
#include "common/base/sha256_hex.h"

namespace {

std::string text(const std::optional<tvlic::Bytes>& bytes) { return bytes ? std::string(bytes->begin(), bytes->end()) : "<fail>"; }

TEST(Base64Url, StrictDecoding) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},           {"YQ", "a"},        {"YQ==", "a"},     {"YWI", "ab"},     {"YWI=", "ab"},
        {"YWJj", "abc"},    {"Pz8-", "?\x3f>"},   {"Pz8_", "?\x3f\x3f"}, {"YQ=", "<fail>"}, {"YQ===", "<fail>"},
        {"Y", "<fail>"},    {"YR", "<fail>"},   {"Pz8+", "<fail>"}, {"Pz8/", "<fail>"}, {"YW I", "<fail>"},
        {"=YQ=", "<fail>"}, {"YQ==YQ==", "<fail>"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(tvlic::base64UrlDecode(c.in)), c.out) << c.in;
}

TEST(Codecs, HashHexAndConstantTimeEquality) {
    EXPECT_EQ(torva::nexory::hexOf(tvlic::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(tvlic::constantTimeEquals("torva", "torva"));
    EXPECT_FALSE(tvlic::constantTimeEquals("torva", "torvb"));
    EXPECT_FALSE(tvlic::constantTimeEquals("torva", "torvaa"));
}

TEST(Codecs, JsonObjectsAndClaims) {
    auto bytes = [](const std::string& s) { return tvlic::Bytes(s.begin(), s.end()); };
    EXPECT_FALSE(tvlic::jsonObjectFromBytes(bytes("")));
    EXPECT_FALSE(tvlic::jsonObjectFromBytes(bytes("[1]")));
    EXPECT_FALSE(tvlic::jsonObjectFromBytes(bytes("{\"a\":\"\xC0\x80\"}")));
    EXPECT_FALSE(tvlic::jsonObjectFromBytes(bytes(R"({"exp":18446744073709551617})")));
    EXPECT_FALSE(tvlic::jsonObjectFromBytes(bytes(R"({"exp":1e4294967297})")));
    EXPECT_FALSE(tvlic::jsonObjectFromBytes(bytes("{\"a\":" + std::string(45000, '[') + std::string(45000, ']') + "}")));
    const auto object = tvlic::jsonObjectFromBytes(bytes(R"({"s":"x","i":7,"f":-2.9,"b":true,"n":null})"));
    ASSERT_TRUE(object);
    EXPECT_EQ(tvlic::claimString(*object, "s"), "x");
    EXPECT_FALSE(tvlic::claimString(*object, "i"));
    EXPECT_EQ(tvlic::claimInteger(*object, "i"), 7);
    EXPECT_EQ(tvlic::claimInteger(*object, "f"), -2);
    EXPECT_FALSE(tvlic::claimInteger(*object, "b"));
    EXPECT_TRUE(tvlic::claimMember(*object, "n"));
    EXPECT_FALSE(tvlic::claimMember(*object, "missing"));
}

TEST(FormBody, EscapesAllButUnreservedBytes) {
    juce::StringPairArray form;
    form.set("email", "a+b@c.d");
    form.set("password", juce::String::fromUTF8("p\xC3\xA9 (x)~_-."));
    form.set("EMAIL", "again");  // keys ignore case: replaces the first value
    EXPECT_EQ(tvlic::formBody(form), "email=again&password=p%C3%A9%20(x)~_-.");
}

TEST(MachineId, FallsBackToAHashOfTheMachineNames) {
    EXPECT_EQ(tvlic::machineIdFrom("device-1", "PC", "alice", "Windows"), "device-1");
    const auto fallback = tvlic::machineIdFrom("", "PC", "alice", "Windows 11 Pro");
    EXPECT_TRUE(fallback.startsWith("fb-"));
    EXPECT_EQ(fallback.length(), 67);
    EXPECT_EQ(fallback, tvlic::machineIdFrom("", "PC", "alice", "Windows 11 Pro"));
    EXPECT_EQ(fallback.substring(3), fallback.substring(3).toLowerCase());
    EXPECT_EQ(tvlic::machineId(), tvlic::machineId());
}

}  // namespace
