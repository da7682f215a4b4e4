// The feed's XML reader: well-formed documents within its bounds become the
// framework's elements; whatever made the framework's own parser loop, read
// past its text or exhaust its stack is refused or read plainly.
#include "app/update/bounded_xml.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
