/*
 * Lets threads write into a report section under its lock; the list is created and extended under
 * one lock, so no concurrent item is lost.
 */
#include "app/diagnostic/base/section.h"

namespace torva::nexory::diagnostic {

void Section::set(const char* name, const juce::var& value) {
    const std::lock_guard guard(lock);
    if (auto* object = data.getDynamicObject()) object->setProperty(name, value);
}

void Section::add(const char* name, const juce::var& item) {
    const std::lock_guard guard(lock);
    auto* object = data.getDynamicObject();
    if (object == nullptr) return;
    if (!object->getProperty(name).isArray()) object->setProperty(name, juce::Array<juce::var>());
    // getArray points at the stored list, so the item lands in the report itself.
    if (auto* list = object->getProperty(name).getArray()) list->add(item);
}

}  // namespace torva::nexory::diagnostic
