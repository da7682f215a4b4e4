/*
 * Remembers what the home hero last looked like in a small JSON record, so that a later sign-in
 * can start from it. rememberHero filters what the page shows, skips an unchanged hero and leaves
 * the text in a shared Writer, from which a painter job puts the newest text on disk.
 * readHeroMemory goes the other way, and heroMemoryOf refuses the whole record when a field it
 * checks is missing or out of range. Writer and reader share the field names, the number kinds and
 * the limits, so a change to one side needs the same change on the other.
 */
#include "app/pages/home/hero_memory.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "app/core/service_hooks.h"
#include "app/core/user_files.h"
#include "app/look/paint_ahead.h"
#include "app/pages/pictures/picture_file_ahead.h"
#include "common/base/json_reader.h"
#include "common/base/json_writer.h"
#include "common/grants/pending_names.h"
#include "common/names/names.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::ui {
namespace {

constexpr int recordFormat = 2;
constexpr int pathLimit = 1100;  // a media path's own limit
constexpr int keyLimit = 1024;
constexpr double extent = 20000;  // points: far beyond any screen

juce::var number(double value) { return juce::var(value); }

juce::var rectangle(juce::Rectangle<float> r) {
    return juce::Array<juce::var>{number(r.getX()), number(r.getY()), number(r.getWidth()), number(r.getHeight())};
}

juce::var rectangle(juce::Rectangle<int> r) {
    return juce::Array<juce::var>{r.getX(), r.getY(), r.getWidth(), r.getHeight()};
}

// A whole number may come back from JSON as an int, so ints are taken as well as doubles; a bool
// or a string is not.
std::optional<double> numberIn(const juce::var& value, double low, double high) {
    if (!(value.isDouble() || value.isInt() || value.isInt64())) return std::nullopt;
    const double d = static_cast<double>(value);
    if (!std::isfinite(d) || d < low || d > high) return std::nullopt;
    return d;
}

// Stricter than numberIn: a var holding a double is refused even when its value is whole, so these
// fields must be written as ints.
std::optional<int> wholeIn(const juce::var& value, int low, int high) {
    if (!value.isInt()) return std::nullopt;
    const int n = static_cast<int>(value);
    if (n < low || n > high) return std::nullopt;
    return n;
}

// Four numbers: a place within the extent and a size within it.
const juce::Array<juce::var>* fourItems(const juce::var& value) {
    // getArray gives null for a value that is not an array, so a missing property and one of the
    // wrong type end the same way.
    const juce::Array<juce::var>* items = value.getArray();
    return items != nullptr && items->size() == 4 ? items : nullptr;
}

// The place may be negative but the size may not. Each number is checked alone, so x 20000 with
// width 20000 passes and ends at 40000.
std::optional<juce::Rectangle<float>> areaOf(const juce::var& value) {
    const auto* items = fourItems(value);
    if (items == nullptr) return std::nullopt;
    const auto x = numberIn((*items)[0], -extent, extent), y = numberIn((*items)[1], -extent, extent);
    const auto w = numberIn((*items)[2], 0, extent), h = numberIn((*items)[3], 0, extent);
    if (!x || !y || !w || !h) return std::nullopt;
    return juce::Rectangle<float>(static_cast<float>(*x), static_cast<float>(*y), static_cast<float>(*w),
                                  static_cast<float>(*h));
}

std::optional<juce::Rectangle<int>> wholeAreaOf(const juce::var& value) {
    const auto* items = fourItems(value);
    if (items == nullptr) return std::nullopt;
    const int e = static_cast<int>(extent);
    const auto x = wholeIn((*items)[0], -e, e), y = wholeIn((*items)[1], -e, e);
    const auto w = wholeIn((*items)[2], 0, e), h = wholeIn((*items)[3], 0, e);
    if (!x || !y || !w || !h) return std::nullopt;
    return juce::Rectangle<int>(*x, *y, *w, *h);
}

// Refuses control characters, line breaks and tabs among them. An empty text passes, so callers
// that need content test for it themselves.
bool plainText(const juce::String& text) {
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f) return false;
    return true;
}

std::optional<juce::String> textOf(const juce::DynamicObject& object, const char* name, int most, bool mayBeEmpty) {
    const juce::var& value = object.getProperty(name);
    // A missing property reads as a void var, which is not a string. So nullopt means missing or
    // unfit, while an empty text comes back as a value when mayBeEmpty allows it.
    if (!value.isString()) return std::nullopt;
    const juce::String text = value.toString();
    if ((!mayBeEmpty && text.isEmpty()) || text.length() > most || !plainText(text)) return std::nullopt;
    return text;
}

// A key the loader names a picture file by (never one it keeps only in memory).
bool pictureKeyOf(const juce::String& key) { return key.isNotEmpty() && key.length() <= keyLimit && !key.startsWithChar('@') && plainText(key); }

// A single folder name in the visuals folder: never a path, nor one that
// climbs out of it.
bool folderNameOf(const juce::String& name) {
    // beginRememberedHero joins this name to the visuals folder, so "..", "a/b", "C:" and a name
    // with a space at either end are all refused.
    return name.isNotEmpty() && name.length() <= 255 && name != "." && name != ".." &&
           !name.containsAnyOf("/\\:*?\"<>|") && name.trim() == name;
}

// Compares each field the record stores except format and build, which do not change while the
// program runs. A field added to the record belongs here too, or a change in it alone would never
// be written. The order of the picture keys counts.
bool sameMemory(const HeroMemory& a, const HeroMemory& b) {
    const HeroFrame &f = a.frame, &g = b.frame;
    return a.folderName == b.folderName && a.coverKey == b.coverKey && a.coverPath == b.coverPath &&
           a.tintField == b.tintField && a.pixelScale == b.pixelScale && f.heroBounds == g.heroBounds &&
           f.textsEnd == g.textsEnd && f.cardArea == g.cardArea && f.pageWidth == g.pageWidth &&
           f.tallHero == g.tallHero && f.dark == g.dark && f.placeholder == g.placeholder &&
           a.pictureKeys == b.pictureKeys;
}

// Written whole under a name nobody can guess, made exclusively and checked
// to be a fresh plain file of ours, then moved over the record.
bool writeRecord(const std::string& file, const std::string& text) {
    const std::string folder = platform::parentPath(file);
    if (folder.empty() || platform::createFolders(folder) != platform::winerr::success) return false;
    const std::string attempt = updates::pending::drawAttempt();
    if (attempt.empty()) return false;
    // Delete access is what lets the open handle be renamed or deleted below; sharing nothing
    // keeps others from opening the file while it is half written.
    auto out = platform::openFile(file + "." + attempt + ".writing", platform::accessWrite | platform::accessDelete,
                                  platform::shareNone, platform::Disposition::createNew);
    if (!out) return false;
    const auto info = out->info();
    bool written = info && info->kind == platform::EntryKind::file && info->hardLinks == 1 && info->size == 0;
    // Each step runs only if the ones before it succeeded. The flush comes before the move, so the
    // record's name does not pass to text still waiting in buffers.
    written = written && out->write(text) == platform::winerr::success && out->flush() == platform::winerr::success;
    written = written && out->renameTo(file, true) == platform::winerr::success;
    // After a failure the old record stays in place and only the attempt is removed.
    if (!written) (void)out->deleteHeld();
    return written;
}

// The latest record asked, written by one painter job at a time.
struct Writer {
    // mutex guards the fields and is held briefly; writing is held through a whole disk write.
    // rememberHero takes only mutex, so the message thread does not wait for the disk. Where both
    // are needed, writing is taken first.
    std::mutex mutex, writing;
    std::condition_variable settled;
    std::string file, text;
    bool pending = false;
    // Jobs asked for and not yet finished, whether or not they find something to write.
    int jobs = 0;
};

Writer& writer() {
    static Writer kept;
    return kept;
}

// Two heroes remembered before a job runs leave jobs at 2 and only the second text. The first job
// writes that text and clears pending; the second finds nothing due and just counts itself off.
void writeLatest() {
    Writer& w = writer();
    {
        // Taken before the text is picked up. Otherwise a slow job could move its older text over
        // a newer record.
        const std::lock_guard<std::mutex> one(w.writing);
        std::string file, text;
        bool due = false;
        {
            const std::lock_guard<std::mutex> lock(w.mutex);
            due = std::exchange(w.pending, false);
            file = w.file;
            text = w.text;
        }
        if (due) (void)writeRecord(file, text);
    }
    const std::lock_guard<std::mutex> lock(w.mutex);
    // Counted down even when nothing was due or the write failed, or heroMemoryWritten would wait
    // out its full time.
    --w.jobs;
    w.settled.notify_all();
}

}  // namespace

std::string heroMemoryFile() { return userFile("home-hero.json"); }

std::string heroMemoryText(const HeroMemory& memory) {
    const HeroFrame& f = memory.frame;
    juce::DynamicObject::Ptr record = new juce::DynamicObject();
    record->setProperty("format", recordFormat);
    record->setProperty("build", juce::String(std::string(names::version)));
    record->setProperty("folder", memory.folderName);
    record->setProperty("key", memory.coverKey);
    record->setProperty("path", memory.coverPath);
    record->setProperty("tint", memory.tintField);
    record->setProperty("hero", rectangle(f.heroBounds));
    record->setProperty("textsEnd", number(f.textsEnd));
    record->setProperty("cards", rectangle(f.cardArea));
    // Kept an int, like the card area's numbers, because wholeIn reads it back.
    record->setProperty("pageWidth", f.pageWidth);
    record->setProperty("tall", f.tallHero);
    record->setProperty("dark", f.dark);
    // The colour is written as hex ARGB without padding; an opaque one such as ff102030 has the
    // eight digits the reader asks for.
    record->setProperty("placeholder", f.placeholder.toString());
    record->setProperty("scale", number(memory.pixelScale));
    juce::Array<juce::var> keys;
    for (const auto& key : memory.pictureKeys) keys.add(key);
    record->setProperty("pictures", keys);
    return compactJson(juce::var(record.get()));
}

std::optional<HeroMemory> heroMemoryOf(std::string_view text) {
    if (text.size() > heroMemoryFileLimit) return std::nullopt;
    const json::Parsed parsed = json::parseStrict(text, {heroMemoryFileLimit, 2});
    // The object belongs to parsed, which must outlive this pointer and the references taken from
    // it below.
    const juce::DynamicObject* object = parsed.ok ? parsed.value.getDynamicObject() : nullptr;
    if (object == nullptr) return std::nullopt;
    // Another build's record may mean something else by the same names.
    const juce::var& format = object->getProperty("format");
    const juce::var& build = object->getProperty("build");
    if (!format.isInt() || static_cast<int>(format) != recordFormat || !build.isString() ||
        build.toString() != juce::String(std::string(names::version)))
        return std::nullopt;
    HeroMemory m;
    const auto folder = textOf(*object, "folder", 255, false);
    const auto key = textOf(*object, "key", keyLimit, false);
    const auto path = textOf(*object, "path", pathLimit, false);
    // The tint is the one text that may be empty.
    const auto tint = textOf(*object, "tint", 64, true);
    const auto placeholder = textOf(*object, "placeholder", 8, false);
    if (!folder || !folderNameOf(*folder) || !key || !pictureKeyOf(*key) || !path || !tint || !placeholder ||
        placeholder->length() != 8 || !placeholder->containsOnly("0123456789abcdefABCDEF"))
        return std::nullopt;
    const auto hero = areaOf(object->getProperty("hero"));
    const auto cards = wholeAreaOf(object->getProperty("cards"));
    // The upper limit is twice the extent, 40000, which is where a hero at y 20000 with height
    // 20000 would end.
    const auto textsEnd = numberIn(object->getProperty("textsEnd"), -extent, 2 * extent);
    const auto pageWidth = wholeIn(object->getProperty("pageWidth"), 1, static_cast<int>(extent));
    // numberIn lets its lower bound through, so a scale of 0 passes here and is refused by the
    // separate test below.
    const auto scale = numberIn(object->getProperty("scale"), 0, 8);
    const juce::var &tall = object->getProperty("tall"), &dark = object->getProperty("dark");
    if (!hero || !cards || !textsEnd || !pageWidth || !scale || !(*scale > 0) || !tall.isBool() || !dark.isBool())
        return std::nullopt;
    const juce::Array<juce::var>* pictures = object->getProperty("pictures").getArray();
    // An empty list is accepted; a missing one, or one with too many keys, refuses the record.
    if (pictures == nullptr || static_cast<std::size_t>(pictures->size()) > rememberedPicturesAtMost) return std::nullopt;
    for (const juce::var& picture : *pictures) {
        if (!picture.isString() || !pictureKeyOf(picture.toString())) return std::nullopt;
        m.pictureKeys.push_back(picture.toString());
    }
    m.folderName = *folder;
    m.coverKey = *key;
    m.coverPath = *path;
    m.tintField = *tint;
    m.frame.heroBounds = *hero;
    m.frame.textsEnd = static_cast<float>(*textsEnd);
    m.frame.cardArea = *cards;
    m.frame.pageWidth = *pageWidth;
    m.frame.tallHero = static_cast<bool>(tall);
    m.frame.dark = static_cast<bool>(dark);
    // getHexValue32 returns a signed int, so ff102030 arrives negative; the cast restores the same
    // 32 bits as ARGB.
    m.frame.placeholder = juce::Colour(static_cast<juce::uint32>(placeholder->getHexValue32()));
    m.pixelScale = static_cast<float>(*scale);
    return m;
}

std::optional<HeroMemory> readHeroMemory() {
    const std::string file = heroMemoryFile();
    if (file.empty()) return std::nullopt;
    // Another account's file in the user's folder is never taken.
    const auto text = readOwnFile(file, heroMemoryFileLimit + 1, "home");
    return text ? heroMemoryOf(*text) : std::nullopt;
}

void rememberHero(const std::string& coverFile, const juce::String& coverKey, const juce::String& coverPath,
                  const juce::String& tintField, const HeroFrame& frame, float pixelScale,
                  std::vector<juce::String> pictureKeys) {
    // Only a cover the loader keeps in an account's folder of the visuals
    // folder, under the name that key gives it.
    const std::string folder = platform::parentPath(coverFile);
    const std::string visuals = visualsFolder();
    // The cover's folder must lie directly in the visuals folder, and the key must lead back to
    // this very file, since a later sign-in finds the cover from folder and key alone. Otherwise
    // the earlier record is left as it is.
    if (coverFile.empty() || visuals.empty() || folder.empty() || platform::parentPath(folder) != visuals ||
        pictureFileIn(folder, coverKey) != coverFile)
        return;
    HeroMemory memory{juce::String(platform::lastPart(folder)), coverKey, coverPath, tintField, frame, pixelScale, {}};
    // Keys are taken in the caller's order until the list is full, so the most useful should come
    // first. The cover's own key, repeats and keys the reader would refuse are skipped.
    for (auto& key : pictureKeys)
        if (memory.pictureKeys.size() < rememberedPicturesAtMost && pictureKeyOf(key) && key != coverKey &&
            std::find(memory.pictureKeys.begin(), memory.pictureKeys.end(), key) == memory.pictureKeys.end())
            memory.pictureKeys.push_back(std::move(key));
    static std::optional<HeroMemory> last;  // message thread only
    if (last && sameMemory(*last, memory)) return;
    // Kept before the list is shortened below. Compared with a shortened list, an unchanged hero
    // would look new each time and be written again.
    last = memory;
    // A record its reader would refuse as too long keeps fewer pictures.
    std::string text = heroMemoryText(memory);
    // Drops the last key and builds the text again until it fits or no pictures are left.
    while (text.size() > heroMemoryFileLimit && !memory.pictureKeys.empty()) {
        memory.pictureKeys.pop_back();
        text = heroMemoryText(memory);
    }
    Writer& w = writer();
    {
        const std::lock_guard<std::mutex> lock(w.mutex);
        w.file = heroMemoryFile();
        w.text = std::move(text);
        w.pending = true;
        // Counted before the job is asked for, so a wait begun right afterwards cannot find zero
        // too early. The lock ends before paintAhead because writeLatest takes the same mutex.
        ++w.jobs;
    }
    paintAhead(writeLatest);
}

// Waits up to ms milliseconds, and returns true at once if no job is outstanding. True means that
// the jobs have finished, not that the disk took the record; false means the time ran out.
bool heroMemoryWritten(int ms) {
    Writer& w = writer();
    std::unique_lock<std::mutex> lock(w.mutex);
    return w.settled.wait_for(lock, std::chrono::milliseconds(ms), [&w] { return w.jobs == 0; });
}

}  // namespace torva::nexory::ui
