/*
 * Fills small settings texts from the text table; a count of zero takes the plural text with its
 * number.
 */
#include "app/store/settings/setting_texts.h"

#include "app/look/text_lookup.h"

namespace torva::nexory::ui {

juce::String notificationsLabel() { return textWith(Text::prefNotifications, {{"system", "Windows"}}); }

juce::String pluginCount(int count) {
    return count == 1 ? text(Text::prefFoldersFoundOne) : textWith(Text::prefFoldersFound, {{"n", juce::String(count)}});
}

}  // namespace torva::nexory::ui
