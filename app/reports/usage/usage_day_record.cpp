/*
 * Keeps usage counters per UTC day and converts them between three forms: the live table behind
 * DayTable's mutex, the stored JSON value, and the text of a day inside a batch. The stored form
 * keeps raw seconds and full counts, while dayJson rounds to minutes and clamps. Sums go through
 * addCounts, which stops at the ends of the range instead of wrapping. Screen and action names are
 * checked on recording, on reading and again on sending, so an unknown name is dropped at each of
 * these points. Days removed with take can be returned with putBack without losing what was
 * counted in between.
 */
#include "app/reports/usage/usage_day_record.h"

#include <algorithm>
#include <array>
#include <limits>

#include "common/usage/usage_counts.h"

namespace torva::nexory::usage {
namespace {

// A screen missing from this list is dropped silently by DayTable::screen, parseDay and dayJson
// alike, so a new screen has to be added here before it is counted.
constexpr std::array<std::string_view, 12> screenNames = {"plugins", "product", "software", "creators",
                                                          "creator", "library", "account",  "help",
                                                          "home",    "restore", "requests", "write"};
// The same holds for actions: DayTable::action, parseDay and dayJson all pass over a name that is
// not listed.
constexpr std::array<std::string_view, 9> actionNames = {"install", "update",         "uninstall",
                                                         "repair",  "migrate",        "formats-change",
                                                         "nexory-update", "help-send", "diagnostic-send"};

// These upper limits apply to the numbers dayJson writes; stored counters may grow beyond them.
// mostMs also bounds the duration of a single action when it is recorded.
constexpr std::int64_t mostViews = 100000;
constexpr std::int64_t mostMinutes = 1440;
constexpr std::int64_t mostMs = 86400000;
// Nine action names with three outcomes make 27 valid pairs, so this limit is not reached unless
// the lists grow.
constexpr std::size_t mostActionEntries = 36;

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Takes seconds since 1970, so a new day starts at midnight UTC, whatever the local time zone.
std::string dayOf(std::int64_t now) { return ::usage::formatDay(now); }

// A stored number: integers and floating values, negatives and other types 0.
std::int64_t storedNumber(const juce::var& value) {
    std::int64_t n = 0;
    if (value.isInt() || value.isInt64()) {
        n = static_cast<juce::int64>(value);
    } else if (value.isDouble()) {
        const double d = static_cast<double>(value);
        // Written as a negated test so that NaN, for which every comparison is false, also gives
        // 0.
        if (!(d > 0)) return 0;
        // Converting a floating value outside the integer range is undefined, so values from
        // 9.2e18, just under the 64-bit maximum, become the maximum. Fractions are cut off: 3.9
        // gives 3.
        n = d >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(d);
    }
    return std::max<std::int64_t>(n, 0);
}

// A real boolean is required; the number 1 or the text "true" reads as false.
bool storedFlag(const juce::var& value) { return value.isBool() && static_cast<bool>(value); }

std::string storedText(const juce::var& value) { return value.isString() ? value.toString().toStdString() : std::string(); }

// Rounds to the nearest minute: 29 seconds give 0, 30 give 1, 89 give 1 and 90 give 2. Adding the
// 30 through addCounts keeps a counter near the maximum from overflowing.
std::int64_t minutesOf(std::int64_t seconds) {
    return std::clamp<std::int64_t>(addCounts(seconds, 30) / 60, 0, mostMinutes);
}

juce::var array(std::initializer_list<juce::var> items) {
    juce::Array<juce::var> list;
    for (const auto& item : items) list.add(item);
    return list;
}

}  // namespace

// Saturating sum: the maximum plus 1 stays the maximum. Overflow needs two values of the same
// sign, so the sign of b alone tells which end was passed.
std::int64_t addCounts(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// Sums the counters and joins the source flags, so a day fed from both sources keeps both marks. A
// plug-in key that finds no free place is left out of the sum, while keys already present go on
// growing.
void Day::add(const Day& other) {
    launches = addCounts(launches, other.launches);
    secondsVisible = addCounts(secondsVisible, other.secondsVisible);
    secondsRunning = addCounts(secondsRunning, other.secondsRunning);
    agentOffline = addCounts(agentOffline, other.agentOffline);
    fromLog = fromLog || other.fromLog;
    fromAgent = fromAgent || other.fromAgent;
    for (const auto& [name, views] : other.screens) screens[name] = addCounts(screens[name], views);
    for (const auto& [key, totals] : other.actions) {
        auto& mine = actions[key];
        mine.count = addCounts(mine.count, totals.count);
        mine.msTotal = addCounts(mine.msTotal, totals.msTotal);
    }
    for (const auto& [key, use] : other.plugins) {
        if (auto* mine = pluginEntry(key)) {
            mine->opens = addCounts(mine->opens, use.opens);
            mine->seconds = addCounts(mine->seconds, use.seconds);
        }
    }
}

// Finds or creates the entry. The lookup comes before the limit, so a full day still returns its
// existing entries and gives null only for a new key; callers must test the pointer.
PluginUse* Day::pluginEntry(const PluginKey& key) {
    const auto found = plugins.find(key);
    if (found != plugins.end()) return &found->second;
    if (plugins.size() >= maxPluginEntries) return nullptr;
    return &plugins.emplace(key, PluginUse{}).first->second;
}

// Leaves the source flags out: a day that has only fromAgent set and no counts is still empty.
bool Day::empty() const {
    return launches == 0 && secondsVisible == 0 && secondsRunning == 0 && agentOffline == 0 && screens.empty() &&
           actions.empty() && plugins.empty();
}

// "agent" is given only when the agent was the sole source; a mixed day and a day with neither
// mark both count as "log". batchJson uses this value to keep sources apart.
std::string Day::counting() const { return fromAgent && !fromLog ? "agent" : "log"; }

bool isScreenName(std::string_view name) { return among(screenNames, name); }
bool isActionName(std::string_view name) { return among(actionNames, name); }
bool actionOutcome(std::string_view outcome) { return outcome == "ok" || outcome == "failed" || outcome == "cancelled"; }

bool isPluginKey(const PluginKey& key) {
    return ::usage::isProductId(key.product) && ::usage::isVersion(key.version) && ::usage::isFormat(key.format) &&
           ::usage::isHostKey(key.host);
}

// The swap under the lock hands over all days in one step, so a count arriving at the same moment
// lands either in the taken days or in the fresh table, never in both.
Days DayTable::take() {
    std::lock_guard lock(mutex_);
    Days taken;
    taken.swap(days_);
    return taken;
}

void DayTable::clear() {
    std::lock_guard lock(mutex_);
    days_.clear();
}

void DayTable::putBack(Days&& days) {
    std::lock_guard lock(mutex_);
    // Adds instead of assigning, because the table may have counted on since take: 3 launches
    // taken, 1 more recorded and the 3 put back give 4.
    for (auto& [key, day] : days) days_[key].add(day);
}

bool DayTable::empty() const {
    std::lock_guard lock(mutex_);
    return days_.empty();
}

void DayTable::launch(std::int64_t now) {
    std::lock_guard lock(mutex_);
    auto& day = days_[dayOf(now)];
    day.launches = addCounts(day.launches, 1);
}

// One call stands for one full minute, credited to the day of now even if the minute began before
// midnight. Visible time is counted on top of running time, so it is a part of it and not an
// alternative.
void DayTable::minute(std::int64_t now, bool visible) {
    std::lock_guard lock(mutex_);
    auto& day = days_[dayOf(now)];
    day.secondsRunning = addCounts(day.secondsRunning, 60);
    if (visible) day.secondsVisible = addCounts(day.secondsVisible, 60);
}

void DayTable::screen(std::string_view name, std::int64_t now) {
    // Tested before the table is touched, since days_[...] would otherwise create an empty day for
    // an unknown name.
    if (!isScreenName(name)) return;
    std::lock_guard lock(mutex_);
    auto& views = days_[dayOf(now)].screens[std::string(name)];
    views = addCounts(views, 1);
}

void DayTable::action(std::string_view name, std::string_view outcome, std::int64_t ms, std::int64_t now) {
    if (!isActionName(name) || !actionOutcome(outcome)) return;
    std::lock_guard lock(mutex_);
    auto& totals = days_[dayOf(now)].actions[{std::string(name), std::string(outcome)}];
    totals.count = addCounts(totals.count, 1);
    // A negative duration adds 0 and a very long one adds at most 86400000 ms, yet the action
    // itself is counted either way.
    totals.msTotal = addCounts(totals.msTotal, std::clamp<std::int64_t>(ms, 0, mostMs));
}

// Returns a copy made under the lock, so the caller can read it while counting goes on.
Days DayTable::snapshot() const {
    std::lock_guard lock(mutex_);
    return days_;
}

juce::var writeDay(const Day& day) {
    // The juce::var built at the end takes over this object by reference counting, so it needs no
    // delete; the same goes for screens.
    auto* o = new juce::DynamicObject();
    o->setProperty("launches", static_cast<juce::int64>(day.launches));
    o->setProperty("secondsVisible", static_cast<juce::int64>(day.secondsVisible));
    o->setProperty("secondsRunning", static_cast<juce::int64>(day.secondsRunning));
    o->setProperty("agentOffline", static_cast<juce::int64>(day.agentOffline));
    // The flags are written only when set; parseDay reads a missing one as false.
    if (day.fromLog) o->setProperty("fromLog", true);
    if (day.fromAgent) o->setProperty("fromAgent", true);
    auto* screens = new juce::DynamicObject();
    for (const auto& [name, views] : day.screens)
        screens->setProperty(juce::Identifier(juce::String(name)), static_cast<juce::int64>(views));
    o->setProperty("screens", juce::var(screens));
    // Actions and plug-ins are stored as plain arrays whose places carry the meaning. parseDay
    // reads by position and skips rows that do not have exactly 4 or 6 items, so the order and
    // length must change in both functions together.
    juce::Array<juce::var> actions;
    for (const auto& [key, totals] : day.actions)
        actions.add(array({juce::String(key.first), juce::String(key.second), static_cast<juce::int64>(totals.count),
                           static_cast<juce::int64>(totals.msTotal)}));
    o->setProperty("actions", actions);
    juce::Array<juce::var> plugins;
    for (const auto& [key, use] : day.plugins)
        plugins.add(array({juce::String(key.product), juce::String(key.version), juce::String(key.format),
                           juce::String(key.host), static_cast<juce::int64>(use.opens),
                           static_cast<juce::int64>(use.seconds)}));
    o->setProperty("plugins", plugins);
    return juce::var(o);
}

// Forgiving by design of its helpers: a missing or mistyped number becomes 0 and a bad row is
// skipped, while the rest of the day is kept. A value that is no object gives an empty day.
Day parseDay(const juce::var& value) {
    Day day;
    if (!value.isObject()) return day;
    day.launches = storedNumber(value["launches"]);
    day.secondsVisible = storedNumber(value["secondsVisible"]);
    day.secondsRunning = storedNumber(value["secondsRunning"]);
    day.agentOffline = storedNumber(value["agentOffline"]);
    day.fromLog = storedFlag(value["fromLog"]);
    day.fromAgent = storedFlag(value["fromAgent"]);
    if (auto* screens = value["screens"].getDynamicObject())
        for (const auto& property : screens->getProperties()) {
            const std::string name = property.name.toString().toStdString();
            if (isScreenName(name)) day.screens[name] = storedNumber(property.value);
        }
    if (const auto* actions = value["actions"].getArray())
        for (const auto& item : *actions) {
            const auto* parts = item.getArray();
            if (parts == nullptr || parts->size() != 4) continue;
            const std::string name = storedText((*parts)[0]);
            const std::string outcome = storedText((*parts)[1]);
            if (!isActionName(name) || !actionOutcome(outcome)) continue;
            auto& totals = day.actions[{name, outcome}];
            // Adds to the entry instead of setting it, so two rows with the same name and outcome
            // are summed.
            totals.count = addCounts(totals.count, storedNumber((*parts)[2]));
            totals.msTotal = addCounts(totals.msTotal, storedNumber((*parts)[3]));
        }
    if (const auto* plugins = value["plugins"].getArray())
        for (const auto& item : *plugins) {
            const auto* parts = item.getArray();
            if (parts == nullptr || parts->size() != 6) continue;
            const PluginKey key{storedText((*parts)[0]), storedText((*parts)[1]), storedText((*parts)[2]),
                                storedText((*parts)[3])};
            // The key is checked before pluginEntry, so that invalid rows take up none of the
            // limited places.
            if (!isPluginKey(key)) continue;
            if (auto* use = day.pluginEntry(key)) {
                use->opens = addCounts(use->opens, storedNumber((*parts)[4]));
                use->seconds = addCounts(use->seconds, storedNumber((*parts)[5]));
            }
        }
    return day;
}

juce::var writeDays(const Days& days) {
    auto* o = new juce::DynamicObject();
    for (const auto& [key, day] : days) o->setProperty(juce::Identifier(juce::String(key)), writeDay(day));
    return juce::var(o);
}

Days parseDays(const juce::var& value) {
    Days days;
    auto* object = value.getDynamicObject();
    if (object == nullptr) return days;
    for (const auto& property : object->getProperties()) {
        const std::string key = property.name.toString().toStdString();
        // A member whose name is no day key is ignored, and the other days are still read.
        if (::usage::parseDayKey(key)) days[key] = parseDay(property.value);
    }
    return days;
}

// Adds the marks and escapes nothing: a quotation mark or backslash inside the text would break
// the JSON, so callers pass text that has been checked first.
std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string clampedNumber(std::int64_t value, std::int64_t max) {
    return std::to_string(std::clamp<std::int64_t>(value, 0, max));
}

std::optional<std::string> dayJson(const std::string& key, const Day& day) {
    // A bad key is the one case that gives no text; a day without counts still gives a full object
    // with empty lists.
    if (!::usage::parseDayKey(key)) return std::nullopt;
    std::string text = "{\"day\":" + usage::quoted(key);
    text += ",\"nexory\":{\"launches\":" + clampedNumber(day.launches, mostViews);
    text += ",\"minutesVisible\":" + std::to_string(minutesOf(day.secondsVisible));
    text += ",\"minutesRunning\":" + std::to_string(minutesOf(day.secondsRunning)) + "}";

    text += ",\"screens\":[";
    bool first = true;
    for (const auto& [name, views] : day.screens) {
        // Screens without views are left out, so a name read from storage with a count of 0 is not
        // sent.
        if (!isScreenName(name) || views <= 0) continue;
        text += (first ? "" : ",") + std::string("{\"screen\":") + usage::quoted(name) +
                ",\"views\":" + clampedNumber(views, mostViews) + "}";
        first = false;
    }

    text += "],\"actions\":[";
    first = true;
    std::size_t actions = 0;
    for (const auto& [pair, totals] : day.actions) {
        if (!isActionName(pair.first) || !actionOutcome(pair.second) || totals.count < 1) continue;
        // Tested after the filter above, so entries that are left out do not use up places.
        if (actions == mostActionEntries) break;
        text += (first ? "" : ",") + std::string("{\"action\":") + usage::quoted(pair.first) +
                ",\"outcome\":" + usage::quoted(pair.second) + ",\"count\":" + clampedNumber(totals.count, mostViews) +
                ",\"msTotal\":" + clampedNumber(totals.msTotal, mostMs) + "}";
        first = false;
        ++actions;
    }

    text += "],\"plugins\":[";
    first = true;
    std::size_t plugins = 0;
    for (const auto& [pluginKey, use] : day.plugins) {
        if (!isPluginKey(pluginKey)) continue;
        // The sum is made in 128 bits because two 64-bit counters near the maximum would overflow.
        // An entry with 0 opens and 10 seconds stays in and is written with 0 minutes.
        if (static_cast<__int128>(use.opens) + use.seconds <= 0) continue;
        if (plugins == maxPluginEntries) break;
        text += (first ? "" : ",") + std::string("{\"product\":") + usage::quoted(pluginKey.product) +
                ",\"version\":" + usage::quoted(pluginKey.version) + ",\"format\":" + usage::quoted(pluginKey.format) +
                ",\"host\":" + usage::quoted(pluginKey.host) + ",\"opens\":" + clampedNumber(use.opens, mostViews) +
                ",\"minutes\":" + std::to_string(minutesOf(use.seconds)) + "}";
        first = false;
        ++plugins;
    }
    text += "],\"agentOffline\":" + clampedNumber(day.agentOffline, mostViews) + "}";
    return text;
}

}  // namespace torva::nexory::usage
