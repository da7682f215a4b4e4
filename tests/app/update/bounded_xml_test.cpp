// The feed's XML reader: well-formed documents within its bounds become the
// framework's elements; whatever made the framework's own parser loop, read
// past its text or exhaust its stack is refused or read plainly.
#include "app/update/bounded_xml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using torva::nexory::updates::parseBoundedXml;
using torva::nexory::updates::XmlBounds;

std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
}

TEST(BoundedXml, ReadsElementsAttributesAndTexts) {
    const auto root = parseBoundedXml(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss xmlns:x=\"u\"><!-- note --><x:item x:url=\"a&amp;b\">"
        "caf\xC3\xA9 <![CDATA[<raw>]]>&#x41;&lt;</x:item><empty/></rss>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "rss");
    EXPECT_EQ(root->getStringAttribute("xmlns:x"), "u");
    const auto* item = root->getChildByName("x:item");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getStringAttribute("x:url"), "a&b");
    EXPECT_EQ(item->getAllSubText().toStdString(), "caf\xC3\xA9 <raw>A<");
    EXPECT_NE(root->getChildByName("empty"), nullptr);
}

TEST(BoundedXml, TheFrameworksTroublesAndTheBounds) {
    // A processing instruction among texts (the framework's parser looped on it).
    const auto instruction = parseBoundedXml("<a><?p?>y</a>");
    ASSERT_NE(instruction, nullptr);
    EXPECT_EQ(instruction->getAllSubText(), "y");

    const struct {
        std::string text;
        const char* what;
    } refused[] = {
        {"<a>&#x", "a text cut inside a character reference"},
        {"<a>&#x4", "cut after its first digit"},
        {"<a>&#x110000;</a>", "a reference past U+10FFFF"},
        {nested(4000), "4000 levels"},
        {nested(33), "one level past the bound"},
        {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "a document type with an entity"},
        {"<a>&e;</a>", "an entity nobody declared"},
        {"<a>\xC0\xAF</a>", "bytes that are no UTF-8"},
        {"<a><b></a>", "an element left open"},
        {"<a x=\"1\" x=\"2\"/>", "an attribute twice"},
        {"<a/><b/>", "two roots"},
        {"", "nothing"},
    };
    for (const auto& c : refused) EXPECT_EQ(parseBoundedXml(c.text), nullptr) << c.what;

    EXPECT_NE(parseBoundedXml(nested(32)), nullptr);
    const std::string small = "<a>" + std::string(90, 'x') + "</a>";
    EXPECT_NE(parseBoundedXml(small, XmlBounds{small.size(), 32, 10}), nullptr);
    EXPECT_EQ(parseBoundedXml(small, XmlBounds{small.size() - 1, 32, 10}), nullptr);
    EXPECT_EQ(parseBoundedXml("<a><b/><b/><b/></a>", XmlBounds{100, 32, 3}), nullptr);
}

// A text counts once against the bound on elements whatever its lines: the
// parser hands one over a line at a time, and release notes of 9990 lines
// once left the feed unread.
TEST(BoundedXml, ATextIsOneElementWhateverItsLines) {
    std::string notes;
    for (int i = 0; i < 9990; ++i) notes += "line " + std::to_string(i) + " of the notes &amp; more\n";
    const auto root = parseBoundedXml("<a>" + notes + "</a>");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getNumChildElements(), 1);
    EXPECT_EQ(root->getAllSubText().length(), static_cast<int>(notes.size()) - 4 * 9990);

    // a, its text, b, and the text after b (lines, a reference, CDATA and a comment all in one).
    const std::string mixed = "<a>one\ntwo\n<b/>three\n&lt;<![CDATA[four\n]]><!-- c -->five</a>";
    const auto four = parseBoundedXml(mixed, XmlBounds{1024, 32, 4});
    ASSERT_NE(four, nullptr);
    ASSERT_EQ(four->getNumChildElements(), 3);
    EXPECT_EQ(four->getChildElement(2)->getText(), "three\n<four\nfive");
    EXPECT_EQ(parseBoundedXml(mixed, XmlBounds{1024, 32, 3}), nullptr);
}

// The framework looks for each attribute it is given among the ones before
// it: one element of 149000 attributes in 1 MiB took half a minute.
TEST(BoundedXml, BoundsTheAttributesOfAnElement) {
    // Names of three characters: 149000 attributes in 1043011 bytes, under the bound on size.
    const auto withAttributes = [](int count) {
        const std::string first = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_";
        const std::string next = first + "0123456789.-";
        std::string text = "<a";
        for (int i = 0; i < count; ++i) {
            const auto n = static_cast<std::size_t>(i);
            text += ' ';
            text += first[n / (next.size() * next.size()) % first.size()];
            text += next[n / next.size() % next.size()];
            text += next[n % next.size()];
            text += "=\"\"";
        }
        return text + "/>";
    };
    const auto most = parseBoundedXml(withAttributes(64));
    ASSERT_NE(most, nullptr);
    EXPECT_EQ(most->getNumAttributes(), 64);
    EXPECT_EQ(parseBoundedXml(withAttributes(65)), nullptr);
    const std::string many = withAttributes(149000);
    ASSERT_LE(many.size(), XmlBounds{}.maxBytes);
    EXPECT_EQ(parseBoundedXml(many), nullptr);
    // The bound is per element.
    EXPECT_NE(parseBoundedXml("<r>" + withAttributes(64) + withAttributes(64) + "</r>"), nullptr);
}

// The framework pools a tag or an attribute name as it is given one, and
// the pool is one sorted array: names that each sort before all the others
// moved the whole pool each. 120000 attribute names, 64 an element, in
// descending order (under every other bound) took 25.8 s against 0.15 s
// ascending; distinct tags in descending order did the same.
TEST(BoundedXml, ReadsDistinctNamesInTimeLinearInTheirCount) {
    // Names of three characters in ascending byte order.
    const auto namesOf = [](std::size_t count) {
        std::string first = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
        std::string next = "-.0123456789" + first;
        std::sort(first.begin(), first.end());
        std::sort(next.begin(), next.end());
        std::vector<std::string> names;
        for (const char a : first)
            for (const char b : next)
                for (const char c : next)
                    if (names.size() < count) names.push_back({a, b, c});
        return names;
    };
    const auto attributes = [](const std::vector<std::string>& names, bool descending) {
        std::string text = "<r>";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i % 64 == 0) text += i == 0 ? "<e" : "/><e";
            text += ' ' + names[descending ? names.size() - 1 - i : i] + "=\"\"";
        }
        return text + "/></r>";
    };
    const auto tags = [](const std::vector<std::string>& names, bool descending) {
        std::string text = "<r>";
        for (std::size_t i = 0; i < names.size(); ++i) text += '<' + names[descending ? names.size() - 1 - i : i] + "/>";
        return text + "</r>";
    };
    const XmlBounds roomForNames{.maxNames = 1u << 20};
    const auto readingTime = [&](const std::string& text) {
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_NE(parseBoundedXml(text, roomForNames), nullptr);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            juce::StringPool::getGlobalPool().garbageCollect();
        }
        return best;
    };
    const auto many = namesOf(120000);
    const std::string descending = attributes(many, true);
    ASSERT_LE(descending.size(), XmlBounds{}.maxBytes);
    // As sent, the document is refused for its names before they are pooled.
    EXPECT_EQ(parseBoundedXml(descending), nullptr);
    EXPECT_LT(readingTime(descending), 4 * readingTime(attributes(many, false)) + 0.05);
    const auto elements = namesOf(19999);
    EXPECT_LT(readingTime(tags(elements, true)), 4 * readingTime(tags(elements, false)) + 0.05);

    // Read so, each element keeps its tag and its attributes in their order.
    const auto root = parseBoundedXml(attributes(namesOf(130), true), roomForNames);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getNumChildElements(), 3);
    const auto* second = root->getChildElement(1);
    EXPECT_EQ(second->getTagName(), "e");
    ASSERT_EQ(second->getNumAttributes(), 64);
    EXPECT_EQ(second->getAttributeName(0).toStdString(), namesOf(130)[65]);
    EXPECT_EQ(second->getAttributeName(63).toStdString(), namesOf(130)[2]);
    EXPECT_TRUE(second->hasAttribute(juce::String(namesOf(130)[30])));
    EXPECT_EQ(root->getChildElement(2)->getNumAttributes(), 2);
}

// Tag and attribute names together, each counted once however often it comes.
TEST(BoundedXml, BoundsTheDistinctNamesOfADocument) {
    const XmlBounds four{.maxNames = 4};
    EXPECT_NE(parseBoundedXml("<a b=\"1\" c=\"2\"><d b=\"3\"/><a c=\"\"/>text<d/></a>", four), nullptr);
    EXPECT_EQ(parseBoundedXml("<a b=\"1\" c=\"2\"><d e=\"3\"/></a>", four), nullptr);
    EXPECT_EQ(parseBoundedXml("<a b=\"1\" c=\"2\"><d/><e/></a>", four), nullptr);
    std::string feed = "<rss xmlns:sparkle=\"s\">";
    for (int i = 0; i < 1023; ++i) feed += "<n" + std::to_string(i) + "/>";
    EXPECT_EQ(parseBoundedXml(feed + "</rss>"), nullptr);
    feed.replace(feed.find("<n1022/>"), 8, "<n0/>");
    EXPECT_NE(parseBoundedXml(feed + "</rss>"), nullptr);
}

// The framework appends a child by walking the children before it: 19999
// children of the root against as many elements in groups of 100.
TEST(BoundedXml, ReadsManyChildrenInTimeLinearInTheirCount) {
    std::string flat = "<r>";
    for (int i = 0; i < 19999; ++i) flat += "<e a=\"1\"/>";
    flat += "</r>";
    std::string grouped = "<r>";
    for (int g = 0; g < 198; ++g) {
        grouped += "<g>";
        for (int i = 0; i < 100; ++i) grouped += "<e a=\"1\"/>";
        grouped += "</g>";
    }
    grouped += "</r>";
    const auto readingTime = [](const std::string& text) {
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_NE(parseBoundedXml(text), nullptr);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    };
    const auto root = parseBoundedXml(flat);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getNumChildElements(), 19999);
    EXPECT_LT(readingTime(flat), 8 * readingTime(grouped) + 0.05);
}

}  // namespace
