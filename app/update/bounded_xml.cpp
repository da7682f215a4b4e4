#include "app/update/bounded_xml.h"

#include <expat.h>

#include <limits>
#include <string>
#include <vector>

#include "common/base/utf8_text.h"

namespace torva::nexory::updates {
namespace {

// The tree as expat reports it, on an explicit stack of open elements.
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
    std::unique_ptr<juce::XmlElement> takeRoot() { return std::move(root_); }

private:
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
        auto element = std::make_unique<juce::XmlElement>(juce::String::fromUTF8(name));
        for (const XML_Char** attribute = attributes; attribute[0] != nullptr; attribute += 2)
            element->setAttribute(juce::Identifier(juce::String::fromUTF8(attribute[0])),
                                  juce::String::fromUTF8(attribute[1]));
        juce::XmlElement* raw = element.get();
        if (open_.empty())
            root_ = std::move(element);
        else
            open_.back().children.push_back(std::move(element));
        open_.push_back({raw, {}});
    }

    // The framework appends a child by walking its children from the first,
    // so an element's children are gathered and put in front once it closes,
    // each in O(1).
    void end() {
        flushText();
        if (open_.empty()) return;
        Open& done = open_.back();
        for (auto child = done.children.rbegin(); child != done.children.rend(); ++child)
            done.element->prependChildElement(child->release());
        open_.pop_back();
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
        open_.back().children.emplace_back(juce::XmlElement::createTextElement(lenientText(text_)));
        text_.clear();
    }

    void refuse() {
        refused_ = true;
        XML_StopParser(parser_, XML_FALSE);
    }

    XML_Parser parser_;
    const XmlBounds& bounds_;
    std::unique_ptr<juce::XmlElement> root_;
    struct Open {
        juce::XmlElement* element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;  // not yet its own
    };
    std::vector<Open> open_;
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
