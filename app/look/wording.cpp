/*
 * Keeps the texts in force behind a mutex and hands them out as shared pointers. The built-in set
 * is made once, on first need, and serves until another is installed. Readers copy the pointer
 * under the lock and then read the texts without it.
 */
#include "app/look/wording.h"

#include <mutex>

#include "app/look/text_table.h"

namespace torva::nexory::appearance {
namespace {

struct Holder {
    std::mutex mutex;
    std::shared_ptr<const Wording> wording;
};

Holder& holder() {
    static Holder current;
    return current;
}

}  // namespace

std::shared_ptr<Wording> makeDefaultWording() {
    auto wording = std::make_shared<Wording>();
    const auto& table = textTable();
    for (auto& list : wording->texts) list.reserve(table.size());
    int row = 0;
    for (const auto& entry : table) {
        const juce::String french = juce::String::fromUTF8(entry.french);
        const juce::String english = juce::String::fromUTF8(entry.english);
        // Both lists grow by one in every row, empty texts included, so a row number from either
        // index fits both.
        wording->texts[0].push_back(french);
        wording->texts[1].push_back(english);
        wording->keyIndex[juce::String::fromUTF8(entry.key)] = row;
        // An empty text (a row no longer used) is nothing a message can be.
        if (french.isNotEmpty()) wording->textIndex.emplace(french, row);
        // emplace leaves an existing entry alone: a text that is the same in both languages, or
        // comes again further down, keeps its first row.
        if (english.isNotEmpty()) wording->textIndex.emplace(english, row);
        ++row;
    }
    return wording;
}

std::shared_ptr<const Wording> builtInWording() {
    static const std::shared_ptr<const Wording> made = makeDefaultWording();
    return made;
}

std::shared_ptr<const Wording> currentWording() {
    Holder& current = holder();
    const std::lock_guard lock(current.mutex);
    if (!current.wording) current.wording = builtInWording();
    return current.wording;
}

// After a null is installed, the next currentWording() puts the built-in set back.
void installWording(std::shared_ptr<const Wording> wording) {
    Holder& current = holder();
    std::shared_ptr<const Wording> previous;
    const std::lock_guard lock(current.mutex);
    previous = std::move(current.wording);  // released after the lock, never under it
    current.wording = std::move(wording);
}

}  // namespace torva::nexory::appearance
