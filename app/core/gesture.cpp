/*
 * Keeps a journal of gestures in one file, shared by the whole process. A write turns the record
 * into a JSON line, appends it under the mutex, trims the file when it is too big or the last trim
 * too old, and then calls the observer outside the mutex. useFolder() must name a folder first; it
 * also trims. Errors thrown while appending, trimming or observing are swallowed, so that journal
 * trouble does not stop the gesture itself.
 */
#include "app/core/gesture.h"
#include "common/base/json_numbers.h"

#include <mutex>

#include "app/core/program_log.h"
#include "app/core/user_files.h"
#include "app/core/user_paths.h"
#include "common/base/json_reader.h"
#include "common/base/json_writer.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

// A journal this large is not read whole: it is started again.
constexpr std::uint64_t readableJournalBytes = 64u << 20;

// The mutex guards both the folder and the trim time, and is held across the file work, so that an
// append cannot fall between a trim's read and its rewrite and be lost.
struct GesturesState {
    std::mutex mutex;
    std::string folder;
    std::int64_t lastTrimMs = 0;
};

GesturesState& gesturesState() {
    static GesturesState state;
    return state;
}

std::string journalFile(const std::string& folder) { return platform::joinPath(folder, "gestures.jsonl"); }

// Goes through gestureLine like any other record, so readers need no special case; the line
// carries "at", kind, result and detail only.
std::string trimNote(std::int64_t nowMs, std::size_t removed) {
    Gesture note;
    note.kind = "note";
    note.result = "trimmed";
    note.detail = std::to_string(removed) + " older line(s) removed (30 days, 5 MB at most)";
    return gestureLine(note, nowMs);
}

// Another account's file in the user's folder is not the user's journal.
bool dropForeignJournal(const std::string& file) {
    // A missing file is not foreign: the append that follows creates it.
    if (platform::entryKind(file) == platform::EntryKind::missing || ownedByUser(file)) return false;
    platform::deleteFile(file);
    writeLogLine("gestures: gestures.jsonl of another account removed");
    return true;
}

std::size_t countLines(const std::string& file) {
    // Sharing for writing lets others keep the file open for writing while it is counted.
    auto handle = platform::openFile(file, platform::accessRead, platform::shareRead | platform::shareWrite,
                                     platform::Disposition::openExisting);
    std::size_t lines = 0;
    if (!handle) return lines;
    // Read in pieces of 65536 bytes, so the memory used does not grow with an oversized journal.
    std::vector<std::uint8_t> chunk(1 << 16);
    for (;;) {
        const auto got = handle->read(chunk);
        if (!got || *got == 0) break;
        for (std::size_t i = 0; i < *got; ++i) lines += chunk[i] == '\n';
    }
    return lines;
}

// Trims "gestures.jsonl" now, the journal's mutex held: rewritten only when a
// line goes, with a note of how many went.
void gesturesJournal(GesturesState& state, std::int64_t nowMs) {
    const std::string file = journalFile(state.folder);
    // With the foreign file dropped there is nothing of the user's left to trim.
    if (dropForeignJournal(file)) return;
    const auto info = platform::fileInfo(file);
    if (!info || info->kind != platform::EntryKind::file) return;
    // Set before the reading, so that a file that cannot be read does not fall due by age again at
    // the next write, only after an hour.
    state.lastTrimMs = nowMs;
    if (info->size > readableJournalBytes) {
        // The lines are counted before the file is replaced; the note then is its only line.
        platform::writeFileReplacing(file, trimNote(nowMs, countLines(file)) + "\n");
        return;
    }
    const auto text = platform::readTextFile(file, readableJournalBytes);
    if (!text) return;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        // A last line without its line feed still counts as a line.
        if (end == std::string::npos) end = text->size();
        lines.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    std::size_t removed = 0;
    auto kept = keepRecentLines(lines, nowMs, gestureBudgetBytes, removed);
    // The usual case: nothing was too old or over the budget, so the file is left alone.
    if (removed == 0) return;
    // Added after the budget was applied, so the file may exceed it by the size of this note.
    kept.push_back(trimNote(nowMs, removed));
    std::string out;
    for (const auto& line : kept) out += line + "\n";
    platform::writeFileReplacing(file, out);
}

void appendToJournal(const Gesture& gesture, std::int64_t nowMs) {
    GesturesState& state = gesturesState();
    const std::lock_guard lock(state.mutex);
    try {
        if (state.folder.empty()) return;
        const std::string text = gestureLine(gesture, nowMs) + "\n";
        platform::createFolders(state.folder);
        const std::string file = journalFile(state.folder);
        // Checked before each append, so that the user's records never join another account's
        // file.
        dropForeignJournal(file);
        if (platform::appendToFile(file, text) != platform::winerr::success) return;
        const auto info = platform::fileInfo(file);
        // A trim for size leaves about 3932160 bytes, 1310720 below the limit, so the next writes
        // do not each rewrite the file. lastTrimMs starts at 0, which makes the first write trim
        // if useFolder() did not.
        if ((info && info->size > gestureTrimAboveBytes) || nowMs - state.lastTrimMs > gestureTrimEveryMs)
            gesturesJournal(state, nowMs);
    } catch (...) {
        // The record is lost; the caller's gesture goes on.
    }
}

}  // namespace

void addGestureText(juce::DynamicObject& object, const char* key, const std::string& text) {
    if (text.empty()) return;
    // Hidden before the cut: a path cut in the middle might no longer be recognised as a user's.
    const juce::String hidden = juce::String::fromUTF8(redactUserPaths(text).c_str());
    object.setProperty(key, hidden.substring(0, static_cast<int>(gestureTextLimit)));
}

std::string gestureLine(const Gesture& g, std::int64_t atMs) {
    auto* object = new juce::DynamicObject();
    // The var owns the object by reference count; the raw pointer is good only while it lives.
    const juce::var line(object);
    object->setProperty("at", static_cast<juce::int64>(atMs));
    addGestureText(*object, "kind", g.kind);
    addGestureText(*object, "from", g.from);
    addGestureText(*object, "product", g.product);
    addGestureText(*object, "version", g.version);
    addGestureText(*object, "formats", g.formats);
    addGestureText(*object, "place", g.place);
    addGestureText(*object, "path", g.path);
    addGestureText(*object, "result", g.result);
    addGestureText(*object, "cause", g.cause);
    addGestureText(*object, "step", g.step);
    addGestureText(*object, "detail", g.detail);
    // Zero means no code and is left out, as empty texts are.
    if (g.code != 0) object->setProperty("code", g.code);
    return compactJson(line);
}

std::function<void(const Gesture&)>& gestureHook() {
    static std::function<void(const Gesture&)> hook;
    return hook;
}

void Gesture::write() const { writeAt(juce::Time::currentTimeMillis()); }

void Gesture::writeAt(std::int64_t nowMs) const {
    appendToJournal(*this, nowMs);
    try {
        // Called even if the journal dropped the record, for instance for want of a folder.
        if (const auto& observer = gestureHook()) observer(*this);
    } catch (...) {
        // A failure of the observer never reaches the gesture's caller.
    }
}

void Gesture::useFolder(const std::string& folder) { useFolder(folder, juce::Time::currentTimeMillis()); }

void Gesture::useFolder(const std::string& folder, std::int64_t nowMs) {
    GesturesState& state = gesturesState();
    const std::lock_guard lock(state.mutex);
    // An empty folder switches the journal off; a failing trim below leaves the new folder in use.
    state.folder = folder;
    if (folder.empty()) return;
    try {
        gesturesJournal(state, nowMs);
    } catch (...) {
    }
}

std::vector<std::string> keepRecentLines(const std::vector<std::string>& lines, std::int64_t nowMs, std::size_t budget,
                                         std::size_t& removed) {
    removed = 0;
    std::size_t used = 0;
    std::vector<std::string> reversed;
    // Walks from the newest line back, so the budget goes to recent lines first. With a budget of
    // 20 and lines of 10, 20 and 5 bytes, newest first: 10 takes 11, 20 would make 32 and is
    // removed, 5 makes 17 and is kept.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const std::string& line = *it;
        if (line.empty()) continue;
        // Stays 0 for a line that does not parse, which then counts as too old and is removed.
        std::int64_t at = 0;
        const auto parsed = json::parseStrict(line);
        if (parsed.ok) {
            // A time beyond what 64 bits hold is no time at all.
            at = json::wholeNumber(parsed.value.getProperty("at", {})).value_or(0);
        }
        // A line exactly 30 days old is kept.
        if (at < nowMs - gestureAgeLimitMs) {
            ++removed;
            continue;
        }
        // The extra byte is the line feed the caller writes after each line.
        if (used + line.size() + 1 > budget) {
            ++removed;
            continue;
        }
        reversed.push_back(line);
        used += line.size() + 1;
    }
    return {reversed.rbegin(), reversed.rend()};
}

}  // namespace torva::nexory
