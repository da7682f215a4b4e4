// The update feed: its value forms, its address rules, the signature comment
// checked with the build's feed key, and the reading of items (identity,
// rules that leave an item out, the choice among the rest).
#include <gtest/gtest.h>

#include "app/update/feed_addresses.h"
#include "app/update/feed_reader.h"
#include "app/update/feed_signature.h"
#include "app/update/feed_values.h"
#include "app/update/update_status.h"
#include "support/update_packages.h"
#include "tests/app/update/feed_fixtures.h"
#include "update_feed_settings.h"

namespace {

using namespace torva::nexory::updates;
namespace fx = feed_fixtures;
namespace ts = testing_support;

// A version is one to three numbers; missing parts count as 0, so 1.2 reads as 1.2.0. Each part
// has to fit 32 bits: 4294967295 is read and 4294967296 refused. Leading zeros, signs, spaces and
// empty parts are refused too.
TEST(FeedValues, Versions) {
    struct Case {
        const char* text;
        bool readable;
        FeedVersion version;
    };
    const Case cases[] = {
        {"1.0.64", true, {1, 0, 64}},
        {"1.2", true, {1, 2, 0}},
        {"7", true, {7, 0, 0}},
        {"0.0.0", true, {0, 0, 0}},
        {"4294967295.0.1", true, {4294967295u, 0, 1}},
        {"4294967296", false, {}},
        {"1.02.3", false, {}},
        {"1.2.3.4", false, {}},
        {"1..3", false, {}},
        {"1.2.", false, {}},
        {" 1.2", false, {}},
        {"+1.2", false, {}},
        {"", false, {}},
        {"1.2-beta", false, {}},
    };
    for (const auto& c : cases) {
        const auto version = parseFeedVersion(c.text);
        EXPECT_EQ(version.has_value(), c.readable) << c.text;
        if (version && c.readable) {
            EXPECT_EQ(*version, c.version) << c.text;
        }
    }
    EXPECT_FALSE(parseFeedVersion(std::string(65, '1')));
    EXPECT_EQ(compareFeedVersions({1, 0, 64}, {1, 0, 65}), -1);
    EXPECT_EQ(compareFeedVersions({2, 0, 0}, {1, 99, 99}), 1);
    EXPECT_EQ(compareFeedVersions({1, 2, 0}, {1, 2, 0}), 0);
}

// 268435456 is 256 MiB and the highest length accepted; one byte more is refused, and so is 0.
// Leading zeros do not change the value, as 0000000012 gives 12.
TEST(FeedValues, LengthsAndSignatures) {
    EXPECT_EQ(parseArchiveLength("1"), 1u);
    EXPECT_EQ(parseArchiveLength("268435456"), 268435456u);
    EXPECT_EQ(parseArchiveLength("0000000012"), 12u);
    for (const char* bad : {"0", "268435457", "", "12345678901", "-5", "1e3", " 12"})
        EXPECT_FALSE(parseArchiveLength(bad)) << bad;

    EXPECT_TRUE(isSignatureText(fx::signatureText));
    EXPECT_FALSE(isSignatureText(fx::anySignature + "="));             // 87 characters
    EXPECT_FALSE(isSignatureText(std::string(88, 'A')));               // 66 bytes, no padding
    // One character is dropped and the line break takes its place, so the text keeps its 88
    // characters and has to fail for the character alone.
    EXPECT_FALSE(isSignatureText(fx::anySignature.substr(1) + "\n=="));  // a character that base64 does not have
}

// Each row holds two separate answers: whether the address is acceptable, and whether its path
// names a zip file. The second looks at the path without the query, so get?file=a.zip is no zip,
// and a name that is just .zip does not count either.
TEST(FeedAddresses, Rules) {
    struct Case {
        const char* address;
        bool address_;
        bool zip;
    };
    const Case cases[] = {
        {"https://download.example/a/TorvaNexory.zip", true, true},
        {"HTTPS://download.example/a/b.ZIP?x=1", true, true},
        {"https://download.example:8443/x.zip", true, true},
        {"https://[2001:db8::1]:443/x.zip", true, true},
        {"https://download.example/a/.zip", true, false},
        {"https://download.example/get?file=a.zip", true, false},
        {"https://download.example", true, false},
        {"https://download.example?a.zip", true, false},
        {"http://download.example/x.zip", false, false},
        {"https://user@download.example/x.zip", false, false},
        {"https://[]/x.zip", false, false},
        {"https://[127.0.0.1]/x.zip", false, false},
        {"https://download.example:0/x.zip", false, false},
        {"https://download.example:65536/x.zip", false, false},
        {"https://download.example:/x.zip", false, false},
        {"https://download.example/a b.zip", false, false},
        {"https://download.example/a#b.zip", false, false},
        {"https://download.example/a\\b.zip", false, false},
        {"https://", false, false},
        {"https:///x.zip", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(acceptAddress(c.address), c.address_) << c.address;
        EXPECT_EQ(zipName(c.address), c.zip) << c.address;
    }
    // The address has 10 + 2040 = 2050 characters, so it fails for its length alone.
    EXPECT_FALSE(acceptAddress("https://a/" + std::string(2040, 'b')));
    EXPECT_TRUE(acceptAuthority("[::1]"));
    EXPECT_TRUE(acceptAuthority("a_b-c.d:65535"));
    EXPECT_FALSE(acceptAuthority(""));
}

// Each test starts from one small document and appends the signature comment itself, so a single
// part of the comment can be spoiled while the rest stays valid.
class FeedSignature : public ::testing::Test {
protected:
    const std::string document = fx::channel({fx::Item{}});
    const std::string key = torva::nexory::feed_settings::publicKeyText;

    // ws goes after the marker, after the signature and after the length, so one argument switches
    // the comment from separate lines to spaces.
    std::string comment(const std::string& signature, const std::string& length, const std::string& ws = "\n") const {
        return "<!-- sparkle-signatures:" + ws + "edSignature: " + signature + ws + "length: " + length + ws + "-->";
    }
    // Signs exactly the bytes of doc and gives their count as the length; tail follows the comment
    // and is not signed.
    std::string withComment(const std::string& doc, const std::string& tail) const {
        return doc + comment(ts::feedSignature(doc), std::to_string(doc.size())) + tail;
    }
};

TEST_F(FeedSignature, ASignedFeedGivesTheBytesBeforeItsComment) {
    const std::string feed = ts::signedFeed(document);
    const auto signed_ = checkFeedSignature(feed, key);
    ASSERT_TRUE(signed_);
    // The result is the signed part without its comment, so a caller that reads on from this
    // result reads nothing unsigned.
    EXPECT_EQ(*signed_, document);
    EXPECT_TRUE(checkFeedSignature(withComment(document, " \t\r\n \n"), key)) << "trailing white space";
    EXPECT_TRUE(checkFeedSignature(document + comment(ts::feedSignature(document),
                                                       "000" + std::to_string(document.size()), " "),
                                   key))
        << "a length with leading zeros is read by its value";
}

TEST_F(FeedSignature, EveryBrokenCommentIsRefused) {
    // Both values are right for document, so a case that uses them fails for the one thing it
    // changes.
    const std::string signature = ts::feedSignature(document);
    const std::string length = std::to_string(document.size());
    // Some feeds are refused although signature and length fit. In the last case the signature
    // covers the earlier marker too, and the feed fails because the marker occurs twice. The nine
    // digits are the right length filled up with zeros, refused although the value is right.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a byte after the comment", withComment(document, "\nx")},
        {"a vertical tab after the comment", withComment(document, "\v")},
        {"no comment", document},
        {"a changed byte", withComment(document, "").replace(10, 1, "X")},
        {"another key's signature", document + comment(ts::foreignSignature(ts::bytesOf(document)), length)},
        {"the wrong length", document + comment(signature, std::to_string(document.size() - 1))},
        {"nine length digits", document + comment(signature, "0" + std::string(8 - length.size(), '0') + length)},
        {"no white space before length", document + "<!-- sparkle-signatures: edSignature: " + signature +
                                             "length: " + length + " -->"},
        {"an empty signature", document + comment("", length)},
        {"a second marker inside the signed part", withComment("<a/><!-- sparkle-signatures: x -->" + document, "")},
    };
    for (const auto& [what, feed] : cases) EXPECT_FALSE(checkFeedSignature(feed, key)) << what;

    // A comment at byte 0 signs the empty document: refused all the same.
    const std::string empty = comment(ts::feedSignature(""), "0");
    EXPECT_FALSE(checkFeedSignature(empty, key));
    EXPECT_FALSE(checkFeedSignature(std::string(largestFeed + 1, ' '), key));
}

// parse() runs the reader with this build's identity and gathers the lines it reports. The system
// is 10.0.19045, so a minimum of 10.0.22000 leaves an item out.
class FeedReading : public ::testing::Test {
protected:
    ChannelIdentity identity{torva::nexory::feed_settings::teamIdentifier,
                             torva::nexory::feed_settings::bundleIdentifier,
                             torva::nexory::feed_settings::updatePolicy,
                             {10, 0, 19045}};
    std::vector<std::string> lines;

    FeedChoice parse(const std::string& document) {
        // Cleared first, so lines holds the reports of the latest parse alone.
        lines.clear();
        return parseFeed(document, identity, [this](const std::string& line) { lines.push_back(line); });
    }
    FeedChoice parseItems(const std::vector<fx::Item>& items) { return parse(fx::channel(items)); }
};

TEST_F(FeedReading, AGoodItemIsChosenWithItsComponentsAndPage) {
    fx::Item item;
    item.extra = fx::component("harbelle:agent", "agent") + fx::component("harbelle:updater", "updater") +
                 "<harbelle:installerPage> https://store.example/nexory </harbelle:installerPage>";
    const auto choice = parseItems({item});
    ASSERT_EQ(choice.status, 0);
    EXPECT_EQ(choice.item.version, "1.0.65");
    EXPECT_EQ(choice.item.url, "https://download.nexory.localtest/app/TorvaNexory-1.0.65.zip");
    EXPECT_EQ(choice.item.length, 1000u);
    ASSERT_TRUE(choice.item.agent);
    EXPECT_EQ(choice.item.agent->url, "https://download.nexory.localtest/agent.zip");
    EXPECT_EQ(choice.item.agent->length, 500u);
    ASSERT_TRUE(choice.item.updater);
    EXPECT_EQ(choice.item.installerPage, "https://store.example/nexory");
    EXPECT_TRUE(lines.empty());
}

// Status 0 means an item was chosen, 1 that the feed is broken or offers nothing usable, and 2
// that it holds an item of another identity.
TEST_F(FeedReading, TheStructureAndTheIdentity) {
    EXPECT_EQ(parse("not xml").status, 1);
    EXPECT_EQ(parse("<feed/>").status, 1);
    EXPECT_EQ(parse(fx::channel(fx::Item{}.xml(), "http://example/other")).status, 1);
    EXPECT_EQ(parse(fx::channel(fx::Item{}.xml(), "", "https://example/other")).status, 1);
    EXPECT_EQ(parse("<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\" xmlns:harbelle=\"" +
                    std::string(torva::nexory::feed_settings::namespaceUri) + "\"/>")
                  .status,
              1)
        << "no channel";
    EXPECT_EQ(parse(fx::channel("")).status, 1) << "no items";
    EXPECT_EQ(parse("<!DOCTYPE rss [<!ENTITY a \"b\">]>" + fx::channel({fx::Item{}})).status, 1);

    fx::Item missing;
    missing.identity = "<harbelle:teamIdentifier>K3VQ8ZRW2N</harbelle:teamIdentifier>";
    EXPECT_EQ(parseItems({fx::Item{}, missing}).status, 1) << "one item without its identity breaks the feed";
    fx::Item twice;
    twice.identity += "<harbelle:updatePolicy>windows-ui-only-v1</harbelle:updatePolicy>";
    EXPECT_EQ(parseItems({twice}).status, 1) << "a repeated identity text counts as missing";

    fx::Item other;
    other.identity = "<harbelle:teamIdentifier>OTHERTEAM1</harbelle:teamIdentifier>"
                     "<harbelle:bundleIdentifier>store.torva.nexory.localtest</harbelle:bundleIdentifier>"
                     "<harbelle:updatePolicy>windows-ui-only-v1</harbelle:updatePolicy>";
    const auto choice = parseItems({fx::Item{}, other});
    // The first item matches this build, yet the other one's identity decides for the whole feed,
    // and no version is recorded as left out.
    EXPECT_EQ(choice.status, 2);
    EXPECT_FALSE(choice.highestLeftOut);

    // Element names in any letter case.
    std::string upper = fx::channel({fx::Item{}});
    // Each replacement changes the first place found, which suffices since the document has one
    // item. Opening and closing tags change together, otherwise the XML would not be well-formed.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"<item>", "<ITEM>"}, {"</item>", "</ITEM>"}, {"<enclosure", "<Enclosure"}, {"<channel>", "<Channel>"},
             {"</channel>", "</Channel>"}})
        upper.replace(upper.find(from), from.size(), to);
    EXPECT_EQ(parse(upper).status, 0);
}

// What the framework's parser looped on, read past or recursed into: a
// feed (already signed) that holds it is refused, promptly.
TEST_F(FeedReading, AFeedIsReadWithinBounds) {
    // The deep part goes in before the channel's closing tag, so everything but its depth is as in
    // a good feed.
    std::string deep = fx::channel({fx::Item{}});
    std::string levels;
    for (int i = 0; i < 4000; ++i) levels += "<a>";
    for (int i = 0; i < 4000; ++i) levels += "</a>";
    deep.insert(deep.find("</channel>"), levels);
    const std::string inputs[] = {"<a><?p?>y</a>", fx::channel({fx::Item{}}) + "&#x", deep};
    for (const auto& input : inputs) EXPECT_EQ(parse(input).status, 1) << input.substr(0, 40);
    // The instruction inside a feed is no harm: the feed is read as ever.
    std::string withInstruction = fx::channel({fx::Item{}});
    // 6 is the length of the item tag, so the instruction lands just inside the item.
    withInstruction.insert(withInstruction.find("<item>") + 6, "<?p?>");
    EXPECT_EQ(parse(withInstruction).status, 0);

    // Release notes of 9990 lines (180 KB) for each of two versions: each is
    // one text, far within the bound on elements.
    fx::Item noted;
    noted.extra = "<description>";
    for (int i = 0; i < 9990; ++i) noted.extra += "- mended item " + std::to_string(i % 1000) + "\n";
    noted.extra += "</description>";
    fx::Item older = noted;
    older.version = "1.0.64";
    const auto choice = parseItems({noted, older});
    EXPECT_EQ(choice.status, 0);
    EXPECT_EQ(choice.item.version, "1.0.65");
}

TEST_F(FeedReading, EachItemRuleLeavesTheItemOutWithItsReason) {
    const std::string good =
        "url=\"https://download.nexory.localtest/a.zip\" length=\"1000\" sparkle:edSignature=\"" + fx::signatureText + "\"";
    struct Case {
        // Minimum systems get no trimming: a space before 10.0 makes one unreadable. Two of them
        // leave the item out even when each alone would pass, as 10 does on 10.0.19045.
        std::string extra;
        // Replaces the default archive when not empty. Attribute names are matched in exact case,
        // so URL is not taken for url, and deltaFrom rules the archive out even with an empty
        // value.
        std::string enclosure;
        std::string reason;
    };
    // The rows also fix the order of the checks. An archive with an http address and no signature
    // is reported for its address, one with length 0 and no signature for its length; a
    // component's sha256 is likewise judged before its signature. Where the updater fails, the
    // reason calls it service.
    const std::vector<Case> cases = {
        {"<harbelle:minimumSystem>10.0.x</harbelle:minimumSystem>", "", "minimum system unreadable"},
        {"<harbelle:minimumSystem> 10.0</harbelle:minimumSystem>", "", "minimum system unreadable"},
        {"<harbelle:minimumSystem>10.01</harbelle:minimumSystem>", "", "minimum system unreadable"},
        {"<harbelle:minimumSystem>10.0.1.2</harbelle:minimumSystem>", "", "minimum system unreadable"},
        {"<harbelle:minimumSystem>10.0.22000</harbelle:minimumSystem>", "", "system too old, needs 10.0.22000"},
        {"<harbelle:minimumSystem>10</harbelle:minimumSystem><harbelle:minimumSystem>10</harbelle:minimumSystem>", "",
         "minimum system twice"},
        {"<sparkle:deltas/>", "", "delta or informational update"},
        {"<sparkle:informationalUpdate/>", "", "delta or informational update"},
        {"", "<nothing/>", "no archive"},
        {"", "<enclosure " + good + " sparkle:installationType=\"package\"/>", "archive of another kind"},
        {"", "<enclosure " + good + " sparkle:deltaFrom=\"\"/>", "archive of another kind"},
        {"", "<enclosure URL=\"https://download.nexory.localtest/a.zip\" length=\"1000\" sparkle:edSignature=\"" +
                 fx::signatureText + "\"/>",
         "archive address refused"},
        {"", "<enclosure url=\"http://download.nexory.localtest/a.zip\" length=\"1000\"/>", "archive address refused"},
        {"", "<enclosure url=\"https://download.nexory.localtest/a.zip\" length=\"0\"/>", "archive length refused"},
        {"", "<enclosure url=\"https://download.nexory.localtest/a.zip\" length=\"9\" sparkle:edSignature=\"abc\"/>",
         "archive signature refused"},
        {fx::component("harbelle:agent", "agent") + fx::component("harbelle:agent", "agent2"), "",
         "more than one agent"},
        {fx::component("harbelle:agent", "", "url=\"https://x/a.exe\""), "", "agent address refused"},
        {fx::component("harbelle:updater", "", "url=\"https://x/a.zip\" length=\"268435457\""), "",
         "service length refused"},
        {fx::component("harbelle:updater", "",
                       "url=\"https://x/a.zip\" length=\"5\" sha256=\"" + std::string(64, 'A') + "\""),
         "", "service sha256 refused"},
        {fx::component("harbelle:agent", "", "url=\"https://x/a.zip\" length=\"5\" sha256=\"" + fx::sha + "\""), "",
         "agent signature refused"},
    };
    for (const auto& c : cases) {
        fx::Item item;
        item.version = "1.0.66";
        item.extra = c.extra;
        item.enclosure = c.enclosure;
        const auto choice = parseItems({fx::Item{}, item});
        EXPECT_EQ(choice.status, 0) << c.reason;
        EXPECT_EQ(choice.item.version, "1.0.65") << c.reason;
        ASSERT_EQ(lines.size(), 1u) << c.reason;
        EXPECT_EQ(lines[0], "feed: item 1.0.66 left out, " + c.reason);
        EXPECT_EQ(choice.highestLeftOut, (FeedVersion{1, 0, 66}));
        EXPECT_FALSE(choice.unreadableLeftOut);
    }

    fx::Item unreadable;
    unreadable.version = "1.0.x";
    const auto choice = parseItems({unreadable});
    EXPECT_EQ(choice.status, 1);
    EXPECT_TRUE(choice.unreadableLeftOut);
    EXPECT_EQ(lines, std::vector<std::string>{"feed: item with an unreadable version left out, version unreadable"});
}

TEST_F(FeedReading, MinimumSystemsAgainstAnUnknownSystem) {
    fx::Item item;
    item.extra = "<harbelle:minimumSystem>99.0</harbelle:minimumSystem>";
    // An all-zero system counts as unknown. Compared plainly it would be below 99.0 and the item
    // would be left out.
    identity.system = {};
    EXPECT_EQ(parseItems({item}).status, 0) << "an unknown system passes every minimum";
    identity.system = {99, 0, 0};
    EXPECT_EQ(parseItems({item}).status, 0) << "equal to the minimum";
}

TEST_F(FeedReading, TheHighestVersionWinsAndTheFirstAmongEquals) {
    fx::Item a, b, c;
    a.version = "1.2";
    a.extra = "<harbelle:installerPage>https://first.example/</harbelle:installerPage>";
    b.version = "1.2.0";
    c.version = "1.1.9";
    // 1.2 and 1.2.0 are equal as versions, so the page and the version text tell which of the two
    // was taken: a, because it comes first. c stands before both and loses on its version, so
    // being first does not outweigh a higher number.
    auto choice = parseItems({c, a, b});
    ASSERT_EQ(choice.status, 0);
    EXPECT_EQ(choice.item.version, "1.2");
    EXPECT_EQ(choice.item.installerPage, "https://first.example/");

    fx::Item spaced;
    spaced.version = "  2.0.1 ";
    // The default address would contain the version with its spaces and be refused, so this item
    // brings its own archive.
    spaced.enclosure = "<enclosure url=\"https://download.nexory.localtest/a.zip\" length=\"9\" sparkle:edSignature=\"" +
                       fx::signatureText + "\"/>";
    choice = parseItems({a, spaced});
    EXPECT_EQ(choice.item.version, "2.0.1");
}

// A page that is not acceptable becomes empty and the item is still chosen. That holds for http, a
// space, an address of 18 + 500 = 518 characters and a page given twice, even with the same text.
TEST_F(FeedReading, InstallerPagesNeverLeaveAnItemOut) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<harbelle:installerPage>https://a.example/p</harbelle:installerPage>", "https://a.example/p"},
        {"<harbelle:installerPage>http://a.example/p</harbelle:installerPage>", ""},
        {"<harbelle:installerPage>https://a.example/p q</harbelle:installerPage>", ""},
        {"<harbelle:installerPage>https://a.example/" + std::string(500, 'p') + "</harbelle:installerPage>", ""},
        {"<harbelle:installerPage>https://a.example/p</harbelle:installerPage>"
         "<harbelle:installerPage>https://a.example/p</harbelle:installerPage>",
         ""},
    };
    for (const auto& [extra, page] : cases) {
        fx::Item item;
        item.extra = extra;
        const auto choice = parseItems({item});
        ASSERT_EQ(choice.status, 0) << extra;
        EXPECT_EQ(choice.item.installerPage, page) << extra;
    }
}

TEST_F(FeedReading, TheChannelTurnsNothingUsableIntoFailures) {
    const FeedVersion running{1, 0, 64};
    // Gives the message of the Failure that readChannel throws, or chosen when it returns. An
    // exception of another type passes through and fails the test.
    const auto failureOf = [&](const std::string& document) -> std::string {
        try {
            readChannel(document, running, identity);
        } catch (const Failure& failure) {
            return failure.message;
        }
        return "chosen";
    };
    fx::Item newer;
    newer.version = "1.0.70";
    // Without an archive the item is left out for a reason that has nothing to do with its
    // version, which is above the running 1.0.64.
    newer.enclosure = "<nothing/>";
    fx::Item older = newer;
    older.version = "1.0.60";
    fx::Item other;
    // All three texts are present but differ from this build's, so this is another identity and
    // not a missing one.
    other.identity = "<harbelle:teamIdentifier>X</harbelle:teamIdentifier>"
                     "<harbelle:bundleIdentifier>Y</harbelle:bundleIdentifier>"
                     "<harbelle:updatePolicy>Z</harbelle:updatePolicy>";
    fx::Item unreadable = newer;
    unreadable.version = "x";

    EXPECT_EQ(failureOf(fx::channel({fx::Item{}})), "chosen");
    EXPECT_EQ(failureOf(fx::channel({other})), texts::wrongInstall);
    // The highest version left out decides: 1.0.70 is above the running 1.0.64, so the older item
    // beside it does not matter.
    EXPECT_EQ(failureOf(fx::channel({newer, older})), texts::newerUnusable);
    // A version that cannot be read may be a newer one, so it is treated like one.
    EXPECT_EQ(failureOf(fx::channel({unreadable})), texts::newerUnusable);
    // 1.0.60 is below the running version, so no newer release is known to exist and the failure
    // is the same as for a feed without items.
    EXPECT_EQ(failureOf(fx::channel({older})), texts::untrusted);
    EXPECT_EQ(failureOf(fx::channel("")), texts::untrusted);
    EXPECT_EQ(failureOf("<rss/>"), texts::untrusted);
}

}  // namespace
