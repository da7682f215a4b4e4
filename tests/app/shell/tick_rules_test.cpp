// The tick's reading of what it sees: the queue's outcome of an operation,
// which goes by the installer's French sentences, so the installer's texts
// and this reading are checked together; the change summary; the copies
// that appeared.
#include <gtest/gtest.h>

#include "app/look/text_table.h"
#include "app/shell/tick_rules.h"

namespace {

using namespace torva::nexory;
using ui::QueueOutcome;

// The French wording of a row of the text table, as the installer writes it.
juce::String french(const char* key) {
    // Rows hold their French as UTF-8, so it goes through fromUTF8; taken as plain chars, the
    // accented sentences could not match.
    for (const auto& row : appearance::textTable())
        if (juce::String(row.key) == key)
            return juce::String::fromUTF8(row.french);
    // An unknown key is reported as a failure without stopping the test, so a renamed row shows up
    // by its key and not as a puzzling outcome for an empty text.
    ADD_FAILURE() << "no text " << key;
    return {};
}

// A finished operation told by its sentence alone: the flags keep their defaults, so only the
// wording can decide its outcome. Tests of the flags set them on top.
InstallProgress ended(const juce::String& text) {
    InstallProgress p;
    p.subject = "a";
    p.text = text;
    p.percent = 100;
    return p;
}

TEST(QueueOutcomeWording, TheInstallersSentencesStopTheQueueWhereTheyMust) {
    const struct {
        const char* key;
        QueueOutcome outcome;
    } cases[] = {
        {"installer.cancelled", QueueOutcome::cancelled},
        {"install.closeDaw", QueueOutcome::closeDaw},
        {"installer.closeDawRetry", QueueOutcome::closeDaw},
        {"installer.closeDawRemove", QueueOutcome::closeDaw},
        {"installer.closeDawMove", QueueOutcome::closeDaw},
        // Sentences about a DAW that do not ask to close it go on with the queue.
        {"installer.closeDaw", QueueOutcome::failed},
        {"installer.partialDaw", QueueOutcome::failed},
        {"installer.moveFailedDaw", QueueOutcome::failed},
        {"installer.downloadUnavailable", QueueOutcome::failed},
        {"installer.diskFull", QueueOutcome::failed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::queueOutcome(ended(french(c.key))), c.outcome) << c.key;

    // No other sentence of the installer reads as a cancel.
    for (const auto& row : appearance::textTable()) {
        const juce::String key(row.key);
        if (!key.startsWith("install") || key == "installer.cancelled")
            continue;
        EXPECT_NE(ui::queueOutcome(ended(juce::String::fromUTF8(row.french))), QueueOutcome::cancelled) << row.key;
    }
}

// The order of precedence, from one progress to the next: closeDawRetry alone would stop the queue
// as closeDaw, dawRetry turns it into heldByDaw, and a copy to ask about turns that into a
// question.
TEST(QueueOutcomeWording, FlagsComeBeforeTheWording) {
    auto success = ended(french("installer.afterDaw"));
    success.succeeded = true;
    EXPECT_EQ(ui::queueOutcome(success), QueueOutcome::succeeded);

    auto held = ended(french("installer.closeDawRetry"));
    held.dawRetry = true;
    EXPECT_EQ(ui::queueOutcome(held), QueueOutcome::heldByDaw);

    auto asked = held;
    // An empty entry will do: it is the list being non-empty that makes the question.
    asked.unknown.push_back({});
    EXPECT_EQ(ui::queueOutcome(asked), QueueOutcome::question);
}

TEST(ProgressKey, ChangesWithWhatThePagesShow) {
    InstallProgress p;
    const auto base = ui::progressKey(p);
    EXPECT_EQ(base, ":0done");
    // Works on a copy, so each check below differs from the same base by exactly one field.
    const auto changed = [&p, &base](const std::function<void(InstallProgress&)>& change) {
        auto copy = p;
        change(copy);
        return ui::progressKey(copy) != base;
    };
    EXPECT_TRUE(changed([](InstallProgress& q) { q.percent = 1; }));
    EXPECT_TRUE(changed([](InstallProgress& q) { q.busy = true; }));
    EXPECT_TRUE(changed([](InstallProgress& q) { q.operation = "op"; }));
    EXPECT_TRUE(changed([](InstallProgress& q) { q.text = "x"; }));
    // The detail stays out of the key: a new cause alone does not change it.
    EXPECT_FALSE(changed([](InstallProgress& q) { q.detail = "disk-full C:\\"; }));
}

ui::InstalledCopy copy(const char* product, const char* format, const char* build, bool excluded = false,
                       const char* path = "C:\\VST3\\x.vst3") {
    ui::InstalledCopy c;
    c.productId = product;
    c.format = format;
    c.buildId = build;
    c.excluded = excluded;
    c.path = path;
    c.placed = true;
    return c;
}

TEST(InstalledCopies, NewCopiesByProductFormatAndBuild) {
    ui::Installed before, after;
    before.known = after.known = true;
    before.copies = {copy("a", "vst3", "b-1"), copy("b", "vst3", "b-1", true)};
    // Of these, a's VST3 copy is unchanged and its CLAP one new; c is excluded now, and the copy
    // without a product id is passed over. d has two new copies but the set names it once.
    after.copies = {copy("a", "vst3", "b-1"), copy("a", "clap", "b-1"), copy("b", "vst3", "b-1"),
                    copy("c", "vst3", "b-1", true), copy("d", "vst3", "b-2"), copy("d", "vst2", "b-2"),
                    copy("", "vst3", "b-1")};
    // b's copy was excluded before: it counts as new now.
    EXPECT_EQ(ui::newCopies(before, after), (std::set<juce::String>{"a", "b", "d"}));
    // With no known inventory to compare with, nothing counts as new; otherwise the first reading
    // would announce copies that were already there.
    before.known = false;
    EXPECT_TRUE(ui::newCopies(before, after).empty());
}

TEST(InstalledCopies, AtMostEightPathsOfTheProductsOwnCopies) {
    ui::Installed installed;
    for (int i = 0; i < 10; ++i)
        installed.copies.push_back(copy("a", "vst3", "b-1", false, ("C:\\VST3\\a" + std::to_string(i)).c_str()));
    // Put at the front, where they would take up places among the eight if the limit were counted
    // before the filter: an excluded copy, one without a path, and another product's.
    installed.copies.insert(installed.copies.begin(), copy("a", "vst3", "b-1", true, "C:\\old\\a"));
    installed.copies.insert(installed.copies.begin(), copy("a", "vst3", "b-1", false, ""));
    installed.copies.insert(installed.copies.begin(), copy("b", "vst3", "b-1"));
    const auto paths = ui::copiesOf(installed, "a");
    ASSERT_EQ(paths.size(), 8u);
    EXPECT_EQ(paths.front(), "C:\\VST3\\a0");
    EXPECT_EQ(paths.back(), "C:\\VST3\\a7");
}

}  // namespace
