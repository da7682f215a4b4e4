/*
 * Turns the reason number of a refused install step into a French sentence for the user. The
 * number is checked against its range, mapped to a text id, then looked up in the French table,
 * where {format} is filled in.
 */
#include "app/install/failure_texts.h"

#include "app/look/wording.h"
#include "app/text_ids.h"

namespace torva::nexory {
namespace {

juce::String french(ui::Text number) {
    const auto wording = appearance::currentWording();
    // Index 0 is read whatever language the interface uses; an id past the end of the table gives
    // an empty string.
    const auto& texts = wording->texts[0];
    const auto n = static_cast<std::size_t>(number);
    return n < texts.size() ? texts[n] : juce::String();
}

ui::Text sentenceOf(int reason, bool computerFolder) {
    using ui::Text;
    switch (reason) {
        case 1: case 2: case 3: case 6: case 12:
            return computerFolder ? Text::troubleComputer : Text::troubleProtectionWin;
        case 4: return Text::troubleLinkWin;
        case 5: return computerFolder ? Text::troubleEveryUser : Text::troubleFileWin;
        case 7: case 14: return Text::troubleHeld;
        case 8: return Text::troubleChosen;
        case 9: return Text::troubleFull;
        case 10: return Text::installerNameTaken;
        case 11: return Text::troubleSecurity;
        case 13: return Text::installerServiceMissing;
        case 15: return Text::troubleNotMovable;
        case 16: return Text::troubleSystemRefused;
        case 17: return Text::troubleOtherCopy;
        case 18: return Text::troubleServiceRefused;
        // Reason 19 passes the range check in installFailureText and ends here.
        default: return Text::troubleUnknown;
    }
}

}  // namespace

juce::String installFailureText(int reason, const juce::String& format, bool computerFolder) {
    if (reason <= 0 || reason > 19) return {};
    if (format.isEmpty() && reason != 9 && reason != 10 && reason != 11 && reason != 13)
        return french(ui::Text::troubleSystemRefusedAll);
    // A sentence without the placeholder comes through replace unchanged.
    return french(sentenceOf(reason, computerFolder)).replace("{format}", format);
}

}  // namespace torva::nexory
