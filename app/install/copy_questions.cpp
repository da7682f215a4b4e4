/*
 * Turns a list of found copies into the title and lines of one question, and writes a gesture for
 * each event in that question's life. copyQuestionTexts makes a single pass over the copies,
 * collecting distinct names and lines and noting whether betas, other copies or both were seen;
 * the title is chosen from that only after the loop. installerQuestionJournal shares no state with
 * it: its caller passes the product names in.
 */
#include "app/install/copy_questions.h"

#include "app/core/gesture.h"
#include "app/look/text_lookup.h"

namespace torva::nexory {
namespace {

juce::String shownFormat(const juce::String& format) {
    if (format == "au")
        return "AU";
    if (format == "vst2")
        return "VST2";
    return format.toUpperCase();
}

// An identity that is nothing but "-beta" does not count by its suffix: something must stand
// before it.
bool isBeta(const replace::Copy& copy) {
    const std::string suffix = "-beta";
    return copy.kind == "beta" ||
           (copy.identity.size() > suffix.size() &&
            copy.identity.compare(copy.identity.size() - suffix.size(), suffix.size(), suffix) == 0);
}

}  // namespace

QuestionTexts copyQuestionTexts(const std::vector<replace::Copy>& copies,
                                const std::function<juce::String(const juce::String&)>& nameOf) {
    QuestionTexts texts;
    bool sawBeta = false, sawOther = false;
    for (const auto& copy : copies) {
        const juce::String id = juce::String::fromUTF8(copy.product.c_str());
        const juce::String name = nameOf ? nameOf(id) : id;
        texts.products.addIfNotAlreadyThere(name);

        const juce::String path = juce::String::fromUTF8(copy.path.c_str());
        // Either separator may come last, and -1 means there is no folder: "C:\VST3\Foo.vst3"
        // gives the folder "C:\VST3" and the file "Foo".
        const int cut = std::max(path.lastIndexOfChar('/'), path.lastIndexOfChar('\\'));
        const juce::String folder = cut >= 0 ? path.substring(0, cut) : juce::String();
        juce::String file = cut >= 0 ? path.substring(cut + 1) : path;
        if (file.containsChar('.'))
            file = file.upToLastOccurrenceOf(".", false, false);
        // A name such as ".vst3" has nothing before its last dot, so the product's name fills the
        // line.
        if (file.isEmpty())
            file = name;

        texts.lines.addIfNotAlreadyThere(ui::textWith(ui::Text::installerUnknownAskLine,
                                                      {{"name", file},
                                                       {"format", shownFormat(juce::String(copy.format))},
                                                       {"folder", folder}}));
        (isBeta(copy) ? sawBeta : sawOther) = true;
    }
    // Counts distinct names, not copies: two copies of one product still get the title for one.
    const bool one = texts.products.size() == 1;
    if (!sawBeta)
        texts.title = one ? ui::textWith(ui::Text::installerUnknownAskOne, {{"product", texts.products[0]}})
                          : ui::text(ui::Text::installerUnknownAskMany);
    else if (sawOther)
        texts.title = ui::text(ui::Text::installerUnknownAskMixed);
    else
        texts.title = one ? ui::textWith(ui::Text::installerUnknownAskBetaOne, {{"product", texts.products[0]}})
                          : ui::text(ui::Text::installerUnknownAskBetaMany);
    return texts;
}

void installerQuestionJournal(const juce::String& products, const char* word, const juce::String& detail) {
    const std::string result = word;
    Gesture gesture;
    // Any word other than these two is filed as an answer.
    gesture.kind = result == "asked" || result == "dropped" ? "question" : "answer";
    gesture.from = "window";
    gesture.product = products.toStdString();
    gesture.result = result;
    gesture.step = "unknown-version";
    gesture.detail = detail.toStdString();
    gesture.write();
}

}  // namespace torva::nexory
