#include "app/update/bounded_xml.h"

#include <expat.h>

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/base/pooled_names.h"
#include "common/base/utf8_text.h"

namespace torva::nexory::updates {
namespace {

// The tree as expat reports it, on an explicit stack of open elements. The
// framework pools every tag and attribute name as it is given one, each
// moving the whole pool; so the tree is first gathered here, its names
// counted and pooled at once when the document has ended, and only then
// built into the framework's elements.
class TreeBuilder {
public:
    TreeBuilder(XML_Parser parser, const XmlBounds& bounds) : parser_(parser), bounds_(bounds) {}

    static void XMLCALL started(void* self, const XML_Char* name, const XML_Char** attributes) {
        static_cast<TreeBuilder*>(self)->start(name, attributes);
    }
    static void XMLCALL ended(void* self, const XML_Char*) { static_cast<TreeBuilder*>(self)->end(); }
    static void XMLCALL text(void* self, const XML_Char* bytes, int length) {
        static_cast<TreeBuilder*>(self)->addText(bytes, length);
    }
    static void XMLCALL documentType(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        static_cast<TreeBuilder*>(self)->refuse();
    }

    bool refused() const { return refused_; }

    // The framework's elements of the whole document, built from its last
    // node to its first: a node's children come after it, so each is built
    // before its parent takes it.
    std::unique_ptr<juce::XmlElement> takeRoot() {
        if (nodes_.empty()) return nullptr;
        const std::vector<juce::Identifier> identifiers = pooledNames();
        std::vector<std::unique_ptr<juce::XmlElement>> built(nodes_.size());
        for (std::size_t n = nodes_.size(); n-- > 0;) {
            Node& node = nodes_[n];
            if (node.name == textNode) {
                built[n].reset(juce::XmlElement::createTextElement(node.text));
                continue;
            }
            auto element = std::make_unique<juce::XmlElement>(identifiers[node.name]);
            for (auto& [name, value] : node.attributes) element->setAttribute(identifiers[name], value);
            // The framework appends a child by walking its children from the
            // first, so they are put in front, last first, each in O(1).
            for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
                element->prependChildElement(built[*child].release());
            built[n] = std::move(element);
        }
        return std::move(built.front());
    }

private:
    static constexpr std::uint32_t textNode = std::numeric_limits<std::uint32_t>::max();

    struct Node {
        std::uint32_t name;  // its place in names_, or textNode
        std::vector<std::pair<std::uint32_t, juce::String>> attributes;
        std::vector<std::uint32_t> children;
        juce::String text;
    };

    void start(const XML_Char* name, const XML_Char** attributes) {
        flushText();
        if (refused_) return;
        if (static_cast<int>(open_.size()) >= bounds_.maxDepth || ++elements_ > bounds_.maxElements) return refuse();
        // The framework looks for each attribute it sets among the ones set
        // before it, so one element's attributes are bounded.
        std::size_t count = 0;
        while (attributes[2 * count] != nullptr)
            if (++count > bounds_.maxAttributes) return refuse();
        // expat hands over UTF-8 it has checked; the framework's names take it as is.
        Node node{nameNumber(name), {}, {}, {}};
        node.attributes.reserve(count);
        for (const XML_Char** attribute = attributes; attribute[0] != nullptr; attribute += 2)
            node.attributes.emplace_back(nameNumber(attribute[0]), juce::String::fromUTF8(attribute[1]));
        if (refused_) return;
        add(std::move(node));
        open_.push_back(static_cast<std::uint32_t>(nodes_.size() - 1));
    }

    void end() {
        flushText();
        if (!open_.empty()) open_.pop_back();
    }

    // expat hands a text over in pieces (one a line, and around references);
    // they are gathered into one text element when the next tag comes.
    void addText(const XML_Char* bytes, int length) {
        if (open_.empty() || length <= 0) return;
        text_.append(bytes, static_cast<std::size_t>(length));
    }

    void flushText() {
        if (text_.empty() || refused_) return;
        if (++elements_ > bounds_.maxElements) return refuse();
        add(Node{textNode, {}, {}, lenientText(text_)});
        text_.clear();
    }

    void add(Node node) {
        if (!open_.empty()) nodes_[open_.back()].children.push_back(static_cast<std::uint32_t>(nodes_.size()));
        nodes_.push_back(std::move(node));
    }

    // Each distinct name once, numbered in the order it came; a document of
    // more names than its bound is refused, as their pooling would cost.
    std::uint32_t nameNumber(const XML_Char* name) {
        const auto [found, added] = numbers_.try_emplace(name, static_cast<std::uint32_t>(numbers_.size()));
        if (added && numbers_.size() > bounds_.maxNames) refuse();
        return found->second;
    }

    // The Identifier of each name number.
    std::vector<juce::Identifier> pooledNames() const {
        std::vector<std::pair<std::string_view, std::uint32_t>> sorted;
        sorted.reserve(numbers_.size());
        for (const auto& [name, number] : numbers_) sorted.emplace_back(name, number);
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string_view> names;
        names.reserve(sorted.size());
        for (const auto& entry : sorted) names.push_back(entry.first);
        const std::vector<juce::Identifier> pooled = names::pooledIdentifiers(names);
        std::vector<juce::Identifier> byNumber(sorted.size());
        for (std::size_t i = 0; i < sorted.size(); ++i) byNumber[sorted[i].second] = pooled[i];
        return byNumber;
    }

    void refuse() {
        refused_ = true;
        XML_StopParser(parser_, XML_FALSE);
    }

    XML_Parser parser_;
    const XmlBounds& bounds_;
    std::vector<Node> nodes_;  // in document order: the root first
    std::vector<std::uint32_t> open_;
    std::unordered_map<std::string, std::uint32_t> numbers_;
    std::string text_;  // the text since the last tag
    std::size_t elements_ = 0;
    bool refused_ = false;
};

}  // namespace

std::unique_ptr<juce::XmlElement> parseBoundedXml(std::string_view document, const XmlBounds& bounds) {
    if (document.size() > bounds.maxBytes || document.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return nullptr;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr) return nullptr;
    TreeBuilder builder(parser, bounds);
    XML_SetUserData(parser, &builder);
    XML_SetElementHandler(parser, TreeBuilder::started, TreeBuilder::ended);
    XML_SetCharacterDataHandler(parser, TreeBuilder::text);
    XML_SetStartDoctypeDeclHandler(parser, TreeBuilder::documentType);
    const XML_Status status = XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE);
    XML_ParserFree(parser);
    if (status != XML_STATUS_OK || builder.refused()) return nullptr;
    return builder.takeRoot();
}

}  // namespace torva::nexory::updates
