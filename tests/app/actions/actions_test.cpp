/*
 * Checks page lookups, the install queue's rules and the action table's query by calling them
 * directly, with no window or agent. The queue is filled, marked as under way and emptied again.
 * The action table then reads a local queue and progress record through callbacks, so a change
 * made to either shows in its next answer.
 */
#include "app/actions/actions.h"

#include <gtest/gtest.h>

namespace {

using namespace torva::nexory;
using ui::Page;

TEST(Pages, NamesAndNavigationIds) {
    const std::pair<Page, const char*> names[] = {
        {Page::plugins, "plugins"}, {Page::product, "product"}, {Page::software, "software"},
        {Page::creators, "creators"}, {Page::creator, "creator"}, {Page::library, "library"},
        {Page::account, "account"}, {Page::help, "help"}, {Page::home, "home"},
        {Page::restore, "restore"}, {Page::requests, "requests"}, {Page::write, "write"}};
    for (const auto& [page, name] : names) EXPECT_EQ(ui::pageName(page), name);
    // The table above names twelve pages. A value outside it, above or below, gives an empty name
    // instead of a failure.
    EXPECT_EQ(ui::pageName(static_cast<Page>(12)), "");
    EXPECT_EQ(ui::pageName(static_cast<Page>(-1)), "");

    const std::pair<const char*, Page> ids[] = {{"home", Page::home},       {"plugins", Page::plugins},
                                                {"software", Page::software}, {"creators", Page::creators},
                                                {"library", Page::library}, {"help", Page::help},
                                                {"account", Page::account}};
    for (const auto& [id, page] : ids) EXPECT_EQ(ui::pageOfNavId(id), page) << id;
    // Ids are matched whole and by case, so "Home" finds nothing although "home" does.
    EXPECT_FALSE(ui::pageOfNavId("link").has_value());
    EXPECT_FALSE(ui::pageOfNavId("Home").has_value());
    EXPECT_FALSE(ui::pageOfNavId("").has_value());
}

TEST(InstallQueueRecord, AddsOnceAndWithdrawsOnlyWaitingEntries) {
    InstallQueue queue;
    EXPECT_FALSE(queue.add(""));
    EXPECT_TRUE(queue.add("a"));
    EXPECT_FALSE(queue.add("a"));
    EXPECT_TRUE(queue.add("b"));
    EXPECT_TRUE(queue.add("B"));  // ids compare case-sensitively
    EXPECT_EQ(queue.products.size(), 3);
    EXPECT_EQ(queue.added, 3);

    // The queue now holds a, b, B. This flag protects only the first of them from withdrawal.
    queue.headUnderWay = true;
    EXPECT_FALSE(queue.waiting("a"));  // the head under way
    EXPECT_TRUE(queue.waiting("b"));
    EXPECT_FALSE(queue.waiting("c"));
    EXPECT_FALSE(queue.withdraw("a"));
    EXPECT_TRUE(queue.withdraw("b"));
    EXPECT_EQ(queue.added, 2);
    EXPECT_FALSE(queue.withdraw("b"));

    queue.headUnderWay = false;
    // Two withdrawals bring added from 2 to 0 by themselves; a done count of 1 is what shows that
    // emptying the queue resets both.
    queue.done = 1;
    EXPECT_TRUE(queue.withdraw("a"));
    EXPECT_TRUE(queue.withdraw("B"));
    EXPECT_TRUE(queue.products.isEmpty());
    EXPECT_EQ(queue.added, 0);  // an emptied queue starts its counts again
    EXPECT_EQ(queue.done, 0);
}

TEST(ActionsTable, EmptyMembersAndTheQueuedQuery) {
    ui::Actions actions;
    EXPECT_FALSE(actions.install);
    EXPECT_FALSE(actions.formats);
    EXPECT_FALSE(actions.restore);
    EXPECT_FALSE(actions.queued("a"));  // nothing filled: nothing under way

    InstallQueue queue;
    queue.add("a");
    queue.add("b");
    InstallProgress progress;
    // The callbacks copy the locals at each call, so later edits to them need no new wiring.
    actions.queue = [&queue] { return queue; };
    actions.progress = [&progress] { return progress; };
    EXPECT_FALSE(actions.queued("a"));  // queued, not yet handed over
    queue.headUnderWay = true;
    EXPECT_TRUE(actions.queued("a"));
    EXPECT_FALSE(actions.queued("b"));

    // The queue's head is still a, so b counts here through the progress record alone.
    progress.busy = true;
    progress.subject = "b";
    EXPECT_TRUE(actions.queued("b"));
    progress.uninstalling = true;
    EXPECT_FALSE(actions.queued("b"));  // an uninstall is not an install under way
    EXPECT_TRUE(progress.everythingPutBack);
}

}  // namespace
