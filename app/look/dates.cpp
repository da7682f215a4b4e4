/*
 * Turns millisecond times and juce::Time values into display text, in the French or English form
 * of the language current at the call. The millisecond path splits both the time and `now` into
 * local calendar parts, compares their days, then fills patterns from the text lookup. Month names
 * come from comma lists among those same texts, so their wording and order matter here.
 */
#include "app/look/dates.h"

#include <ctime>
#include <cwctype>

#include "app/look/language.h"
#include "app/look/text_lookup.h"

namespace torva::nexory::ui {
namespace {

bool french() { return appearance::currentLanguage.load() == appearance::Language::french; }

std::tm localParts(std::int64_t milliseconds) {
    // Rounds down before 1970 too, where plain division would round toward zero: -1 ms gives -((1
    // + 999) / 1000) = -1 second, not 0.
    const auto seconds = static_cast<std::time_t>(milliseconds >= 0 ? milliseconds / 1000 : -((-milliseconds + 999) / 1000));
    std::tm parts{};
    ::localtime_r(&seconds, &parts);
    return parts;
}

// 400 exceeds the 366 values tm_yday can take, so days of different years never share a key: 1
// March 2024 is 2024 * 400 + 60 = 809660.
int dayKey(const std::tm& parts) { return (parts.tm_year + 1900) * 400 + parts.tm_yday; }

// Month `index` (0 to 11) of a comma list, trimmed; the month number when
// the list has no such entry.
juce::String monthName(Text list, int index, bool requireTwelve) {
    juce::StringArray months = juce::StringArray::fromTokens(text(list), ",", "");
    for (auto& month : months) month = month.trim();
    // With requireTwelve, a list of another length gives no names at all, since a missing entry
    // would shift the later ones; index 2 then reads "3".
    const bool usable = requireTwelve ? months.size() == 12 : index < months.size();
    return usable && index >= 0 ? months[index] : juce::String(index + 1);
}

juce::String clockText(const std::tm& parts) {
    const juce::String minutes = juce::String(parts.tm_min).paddedLeft('0', 2);
    if (french()) return textWith(Text::timeClock, {{"h", juce::String(parts.tm_hour)}, {"m", minutes}, {"ampm", {}}});
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int hour = parts.tm_hour % 12 == 0 ? 12 : parts.tm_hour % 12;
    return textWith(Text::timeClock,
                    {{"h", juce::String(hour)}, {"m", minutes}, {"ampm", parts.tm_hour < 12 ? " AM" : " PM"}});
}

}  // namespace

juce::String when(std::int64_t time, bool withTime) { return when(time, withTime, juce::Time::currentTimeMillis()); }

juce::String when(std::int64_t time, bool withTime, std::int64_t now) {
    if (time <= 0) return {};
    // A time later than `now` gives a negative difference and goes on to the dated form.
    if (withTime && now - time >= 0 && now - time < 90000) return text(Text::timeNow);

    const std::tm parts = localParts(time);
    const std::tm today = localParts(now);
    const juce::String clock = clockText(parts);

    juce::String day;
    const bool isToday = dayKey(parts) == dayKey(today);
    if (isToday) {
        day = text(Text::timeToday);
    } else if (dayKey(parts) == dayKey(today) - 1) {
        day = text(Text::timeYesterday);
    } else {
        const juce::String number =
            french() && !withTime && parts.tm_mday == 1 ? juce::String("1er") : juce::String(parts.tm_mday);
        const juce::String month =
            monthName(withTime ? Text::timeShortMonths : Text::migrationMonths, parts.tm_mon, false);
        day = textWith(Text::timeDay, {{"d", number}, {"month", month}});
        if (parts.tm_year != today.tm_year) day << " " << juce::String(parts.tm_year + 1900);
    }

    if (withTime) return day + ", " + clock;
    return isToday ? clock : day;
}

juce::String dateText(const juce::Time& localTime) {
    const int dayOfMonth = localTime.getDayOfMonth();
    const juce::String day = dayOfMonth == 1 && french() ? juce::String("1er") : juce::String(dayOfMonth);
    return day + " " + monthName(Text::migrationMonths, localTime.getMonth(), false);
}

juce::String dayMonthText(const juce::Time& localTime) {
    return textWith(Text::promoDate, {{"day", juce::String(localTime.getDayOfMonth())},
                                      {"month", monthName(Text::promoMonths, localTime.getMonth(), true)}});
}

juce::String textUpper(const juce::String& text) {
    juce::String upper;
    upper.preallocateBytes(text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        // Maps é (233) to É (201) whatever the C locale, on which towupper depends; 247 is the
        // division sign and has no capital.
        if (c >= 224 && c <= 254 && c != 247)
            upper += juce::String::charToString(c - 32);
        else
            upper += juce::String::charToString(static_cast<juce::juce_wchar>(std::towupper(static_cast<std::wint_t>(c))));
    }
    return upper;
}


}  // namespace torva::nexory::ui
