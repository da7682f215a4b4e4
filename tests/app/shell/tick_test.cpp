// The 250 ms tick driven by hand over scripted installer progress, an
// inventory and clocks the test moves: the refresh lock, ended promotions,
// the queue after each outcome, failures of one cause, the DAW wait, the
// reading that does not come, installs the inventory confirms, the spinner.
#include <ctime>

#include "tests/app/shell/shell_rig.h"

#include "app/actions/busy_flag.h"
#include "app/actions/pressed_failures.h"
#include "app/pages/cards/card_glow.h"
#include "app/look/reduced_motion.h"
#include "app/look/text_lookup.h"
#include "app/look/translation.h"
#include "app/store/formats/format_texts.h"

namespace shell_testing {
namespace {

// A rig whose tick runs only when the test calls it.
struct TickRig : ShellRig {
    // The settings must stand before make(), which builds the shell; stopTimer then silences
    // JUCE's timer, so no tick slips in between a test's steps while it pumps.
    explicit TickRig(bool services = true) : ShellRig(false) {
        withServices = services;
        make();
        shell->stopTimer();
    }
    void tick() { shell->timerCallback(); }

    // The installer's progress, as its operation thread would publish it.
    void progress(const std::function<void(InstallProgress&)>& change) {
        // The change runs with the installer's mutex held, and a std::mutex cannot be taken twice
        // by one thread: it must only touch the progress and call nothing that locks the
        // installer.
        std::lock_guard<std::mutex> lock(installer->mutex);
        change(installer->progress);
    }
    // The running operation ends with the text (French, as the installer words it).
    void end(bool succeeded, const juce::String& text, const std::function<void(InstallProgress&)>& more = {}) {
        // The subject and the operation stay those published before, so the end belongs to the
        // running operation. The extra change comes last and can override what is set here; the
        // tick then reads the result, and the pump lets run what the tick put off.
        progress([&](InstallProgress& p) {
            p.busy = false;
            p.succeeded = succeeded;
            p.text = text;
            p.percent = 100;
            if (more)
                more(p);
        });
        tick();
        pump(5);
    }
    // The inventory found copies of these products, at version 2.0 in VST3.
    void found(const juce::StringArray& ids) {
        for (const auto& id : ids) {
            ui::InstalledCopy copy;
            copy.productId = id;
            copy.buildId = "b-2";
            copy.version = "2.0";
            copy.format = "vst3";
            copy.path = "C:\\Program Files\\Common Files\\VST3\\" + id + ".vst3";
            copy.placed = true;
            inventory->installed.copies.push_back(copy);
        }
        // One new revision for the whole batch, raised after the last copy, marks a new state of
        // the inventory for the tick to take in.
        ++inventory->installed.revision;
    }
};

// Reads a text with the language switched to French for the length of the call. The language is
// global, so it is put back before returning: left in French, later texts of the test would be
// compared in the wrong language.
juce::String french(ui::Text key) {
    const auto before = appearance::currentLanguage.load();
    appearance::currentLanguage = appearance::Language::french;
    const auto said = ui::text(key);
    appearance::currentLanguage = before;
    return said;
}

// The lock is measured on the counter clock from the first sync: after 4999 ms a tick leaves the
// button off, after 5000 it frees it. The two refreshes are the two syncs, the second accepted
// because the rest is over.
TEST(ShellTick, TheRefreshButtonRestsFiveSeconds) {
    TickRig rig;
    rig.take(threeProducts(0));
    auto* refresh = rig.shell->refreshControl();
    rig.shell->actions.sync();
    ASSERT_FALSE(refresh->isEnabled());
    rig.counter.advance(4999);
    rig.tick();
    EXPECT_FALSE(refresh->isEnabled());
    rig.counter.advance(1);
    rig.tick();
    EXPECT_TRUE(refresh->isEnabled());
    rig.shell->actions.sync();
    EXPECT_EQ(rig.refreshes, 2);
}

TEST(ShellTick, AnEndedPromotionAsksForAReadingOneWithdrawnOnlyRebuildsThePage) {
    TickRig rig;
    auto session = threeProducts(0);
    auto* record = session.products[0].product.getDynamicObject();
    record->setProperty("buyPath", "/products/a/acheter");
    record->setProperty("price", "29 €");
    auto* promo = new juce::DynamicObject();
    promo->setProperty("endsAt", "2023-11-14T22:20:00Z");  // 400 s after the rig's clock
    promo->setProperty("regularPrice", "49 €");
    promo->setProperty("percent", 40);
    record->setProperty("promo", juce::var(promo));
    session.products[0].inLibrary = false;
    rig.take(session);
    rig.tick();  // the promotion runs
    auto built = rig.pages->built.size();
    rig.advance(399000);
    rig.tick();
    EXPECT_EQ(rig.readsAsked, 0);
    EXPECT_EQ(rig.pages->built.size(), built);

    rig.advance(1000);  // at its end
    rig.tick();
    EXPECT_EQ(rig.readsAsked, 1);
    EXPECT_GT(rig.pages->built.size(), built);

    // A promotion the catalogue takes back before its end: a new page, no reading.
    rig.advance(-1000);
    rig.take(session);
    rig.tick();
    record->removeProperty("promo");
    rig.take(session);
    // Taken after the session without the promotion is in, so a page built by take does not count
    // and only the tick's rebuilding can raise it.
    built = rig.pages->built.size();
    rig.tick();
    EXPECT_EQ(rig.readsAsked, 1);
    EXPECT_GT(rig.pages->built.size(), built);
}

TEST(ShellTick, TheQueueGoesOnOrStopsByTheOutcome) {
    // The outcome follows flags and sentence together: the row held by a DAW goes on because
    // dawRetry is set, while the sentence asking to close the DAW, without the flag, stops
    // everything.
    const struct {
        const char* name;
        bool succeeded;
        juce::String text;
        bool unknownCopies;
        bool held;
        bool goesOn;
    } cases[] = {
        {"success", true, french(ui::Text::installDone), false, false, true},
        {"another failure", false, french(ui::Text::installerDownloadUnavailable), false, false, true},
        {"held by a DAW", false, french(ui::Text::installerCloseDaw), false, true, true},
        {"close the DAW", false, french(ui::Text::installerCloseDawRetry), false, false, false},
        {"cancelled", false, french(ui::Text::installerCancelled), false, false, false},
        {"copies to ask about", false, french(ui::Text::installerUnknownFound), true, false, false},
    };
    for (const auto& c : cases) {
        TickRig rig;
        rig.take(threeProducts(0));
        rig.shell->actions.installAll({"a", "b", "c"});
        pump(5);
        rig.tick();  // the first operation runs
        ASSERT_EQ(rig.started(), juce::StringArray{"a"}) << c.name;
        rig.end(c.succeeded, c.text, [&](InstallProgress& p) {
            p.dawRetry = c.held;
            if (c.unknownCopies) {
                replace::Copy copy;
                copy.product = "a";
                copy.format = "vst3";
                copy.path = "C:\\VST3\\a.vst3";
                p.unknown.push_back(copy);
            }
        });
        pump(5);
        // The product in hand stays at the head of the list while it runs: after a's end, b has
        // started and the list is b, c with one done. A queue that stops has an empty list and a
        // count of 0.
        EXPECT_EQ(rig.started(), c.goesOn ? (juce::StringArray{"a", "b"}) : juce::StringArray{"a"}) << c.name;
        EXPECT_EQ(rig.queue().products, c.goesOn ? (juce::StringArray{"b", "c"}) : juce::StringArray{}) << c.name;
        EXPECT_EQ(rig.queue().done, c.goesOn ? 1 : 0) << c.name;
        EXPECT_EQ(rig.shell->openQuestionCard() != nullptr, c.unknownCopies) << c.name;
        // A queue that goes on says a success only once it ends; the rest is said now.
        const bool said = rig.toastText() == appearance::translate(c.text);
        EXPECT_EQ(said, !c.succeeded && !c.unknownCopies) << c.name;
    }
}

TEST(ShellTick, TheLastSuccessOfAQueueIsSaidAndItsCopiesAnnounced) {
    TickRig rig;
    rig.take(threeProducts(0));
    std::vector<std::pair<juce::String, std::vector<std::string>>> announced;
    rig.shell->copiesAppeared = [&announced](const juce::String& key, std::vector<std::string> paths) {
        announced.emplace_back(key, std::move(paths));
    };
    rig.shell->actions.install("a");
    pump(5);
    rig.tick();
    // Nothing here says what the install placed, so the success alone cannot show it installed:
    // the product stays in checking until the inventory lists it.
    rig.end(true, french(ui::Text::installDone));
    pump(5);
    EXPECT_EQ(rig.toastText(), appearance::translate(french(ui::Text::installDone)));
    EXPECT_TRUE(rig.shell->actions.checking("a"));

    // The inventory's copy settles it: the tick ends the checking, hands the new paths to
    // copiesAppeared and starts the card's glow, which stands at 0.25 as no time has passed.
    rig.found({"a"});
    rig.tick();
    EXPECT_FALSE(rig.shell->actions.checking("a"));
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].first, "a");
    EXPECT_EQ(announced[0].second, std::vector<std::string>{"C:\\Program Files\\Common Files\\VST3\\a.vst3"});
    EXPECT_EQ(ui::glowState().count("a"), 1u);
    EXPECT_FLOAT_EQ(ui::glowLevel("a"), 0.25f);
    ui::glowState().clear();
}

// The wait counts from the success. At 44999 ms the product is still being checked, at 45000 it is
// let go, and without a copy found there is no glow.
TEST(ShellTick, AnInstallTheInventoryNeverConfirmsIsLetGoAfter45Seconds) {
    TickRig rig;
    rig.take(threeProducts(0));
    rig.shell->actions.install("b");
    pump(5);
    rig.end(true, french(ui::Text::installDone));
    ASSERT_TRUE(rig.shell->actions.checking("b"));
    rig.advance(44999);
    rig.tick();
    EXPECT_TRUE(rig.shell->actions.checking("b"));
    rig.advance(1);
    rig.tick();
    EXPECT_FALSE(rig.shell->actions.checking("b"));
    EXPECT_EQ(ui::glowState().count("b"), 0u);
}

// An install that says what it placed is shown installed at once, through
// an inventory pass that does not list it yet, until the inventory confirms
// it (its copies still announced) or 45 s pass without it.
TEST(ShellTick, AnInstallsOwnOutcomeShowsAtOnceAndTheInventoryConfirmsIt) {
    TickRig rig;
    rig.take(threeProducts(0));
    std::vector<juce::String> announced;
    rig.shell->copiesAppeared = [&announced](const juce::String& key, std::vector<std::string>) {
        announced.push_back(key);
    };
    // Reads the shell's session, not the inventory itself, so it sees what the shell adds to the
    // inventory's list: 1 before the install, 2 once the copy counts.
    const auto stateOf = [&rig](const char* id) {
        const auto& session = rig.shell->currentSession();
        return ui::installState(session.installed, ui::findProduct(session, id)->installation()).state;
    };
    // These three fields make the difference with an install that has to wait in checking: they
    // give the shell a copy to show before the inventory has one.
    const auto placed = [](InstallProgress& p) {
        p.placedFormats = {"vst3"};
        p.placedBuild = "b-2";
        p.placedVersion = "2.0";
    };
    for (const char* id : {"a", "b"}) {
        ASSERT_EQ(stateOf(id), 1) << id;
        rig.shell->actions.install(id);
        pump(5);
        rig.tick();
        rig.end(true, french(ui::Text::installDone), placed);
        EXPECT_EQ(stateOf(id), 2) << id << ": installed at once";
        EXPECT_FALSE(rig.shell->actions.checking(id)) << id;
        EXPECT_FALSE(rig.shell->actions.anyChecking());
    }

    // A pass that began before the install ends without its copy.
    ++rig.inventory->installed.revision;
    // The new revision lists nothing, yet must not take a back to 1: the placed copy is laid over
    // the inventory until one is found or the time is up.
    rig.tick();
    EXPECT_EQ(stateOf("a"), 2);
    rig.found({"a"});
    rig.tick();
    EXPECT_EQ(stateOf("a"), 2);
    EXPECT_EQ(announced, std::vector<juce::String>{"a"});
    EXPECT_EQ(rig.shell->recentlyInstalled().size(), 1u) << "a confirmed, b still waits";

    // 45 s after the installs b's claim lapses and it falls back to 1, while a stays at 2 on the
    // inventory's own copy.
    rig.advance(45000);
    rig.tick();
    EXPECT_EQ(stateOf("b"), 1) << "never confirmed: the inventory's word holds";
    EXPECT_EQ(stateOf("a"), 2);
    EXPECT_TRUE(rig.shell->recentlyInstalled().empty());
    ui::glowState().clear();
}

TEST(ShellTick, TwoFailuresOfOneCauseStopTheProductOnce) {
    TickRig rig;
    Gestures gestures;
    rig.take(threeProducts(0));
    // One whole failed operation: a fresh progress goes busy, a tick sees it start, and end()
    // gives it a failure whose detail carries the cause. The random name keeps two runs alike in
    // subject, text and cause from passing for one operation.
    const auto fail = [&rig](const char* cause) {
        rig.progress([](InstallProgress& p) {
            p = InstallProgress{};
            p.subject = "a";
            p.busy = true;
            p.operation = "op-" + juce::String(juce::Random::getSystemRandom().nextInt());
        });
        rig.tick();
        rig.end(false, juce::String::fromUTF8("Espace disque insuffisant."),
                [cause](InstallProgress& p) { p.detail = cause; });
    };
    const auto stops = [&gestures] {
        int n = 0;
        for (const auto& g : gestures.written)
            n += g.kind == "stop" ? 1 : 0;
        return n;
    };
    // The count is of failures in a row for one cause: 1 for the full disk, back to 1 for the
    // chosen folder, then 2, which is where the product stops and a single stop gesture is
    // written.
    fail("disk-full C:\\");
    EXPECT_EQ(rig.shell->failureCounts().at("a").count, 1);
    fail("chosen-folder vst3");  // another cause starts over
    EXPECT_EQ(rig.shell->failureCounts().at("a").count, 1);
    // Hidden so that the check below sees only what the next failure says, not the toast of the
    // one before.
    rig.shell->toastBox().setVisible(false);
    fail("chosen-folder vst3");
    EXPECT_EQ(rig.shell->failureCounts().at("a").count, 2);
    EXPECT_EQ(stops(), 1);
    EXPECT_FALSE(rig.toastText().isNotEmpty());  // the help flow speaks instead
    ASSERT_FALSE(gestures.written.empty());
    EXPECT_EQ(gestures.written.back().detail, "stopped after 2 failures for the same cause");
    EXPECT_EQ(gestures.written.back().cause, "chosen-folder vst3");
    // The tick opens the help flow once the shell is idle.
    pump(10);
    EXPECT_EQ(rig.shell->currentPage(), ui::Page::help);
    EXPECT_EQ(rig.shell->currentArgument(), "plugin");
    EXPECT_EQ(rig.helpState().subject.product, "a");
    EXPECT_EQ(rig.helpState().subject.choice, 1);
    EXPECT_NE(rig.helpState().phase, ui::HelpState::before);  // its diagnostic started
    EXPECT_TRUE(rig.shell->stopped().isEmpty());

    // A third failure still counts but writes no second stop; one success then clears the whole
    // entry, so a later failure would start again from 1.
    fail("chosen-folder vst3");
    EXPECT_EQ(rig.shell->failureCounts().at("a").count, 3);
    EXPECT_EQ(stops(), 1);
    rig.end(true, french(ui::Text::installDone));
    EXPECT_EQ(rig.shell->failureCounts().count("a"), 0u);
}

// Two failures of one cause stop a product: its help names it as the report's
// plug-in, and the facts its tip reads carry what the failure said on its row.
// Found installed and current afterwards, by a road whose end the shell did
// not take (a migration's installs), the product's failures are gone; one
// that was current when it failed (a move) keeps them.
TEST(ShellTick, AStoppedProductsFailuresGoOnceItIsFoundInstalledAndCurrent) {
    TickRig rig;
    auto session = threeProducts(0);
    // a has an older copy, b is already at build b-2: the one difference that decides at the end
    // which failures are dropped. The inventory gets the same list, so the ticks in between find
    // no other copies.
    session.installed = olderCopiesOf({"a"});
    for (const auto& copy : placedCopiesOf({"b"}, "b-2", "2.0").copies) session.installed.copies.push_back(copy);
    rig.inventory->installed = session.installed;
    rig.take(session);
    const juce::String wrongFile = french(ui::Text::installerWrongFile);
    const auto fail = [&](const char* id) {
        rig.progress([id](InstallProgress& p) {
            p = InstallProgress{};
            p.subject = id;
            p.busy = true;
            p.operation = "op-" + juce::String(juce::Random::getSystemRandom().nextInt());
        });
        rig.tick();
        rig.end(false, wrongFile, [](InstallProgress& p) { p.detail = "security vst3"; });
    };
    // The order is b, a, b, a: both reach two failures, b first, which is why the help opens on b.
    for (int i = 0; i < 2; ++i)
        for (const char* id : {"b", "a"})
            fail(id);
    pump(10);
    // The first one stopped has the help; its diagnostic holds the second's back.
    ASSERT_EQ(rig.shell->currentPage(), ui::Page::help);
    EXPECT_EQ(rig.helpState().subject.product, "b");
    EXPECT_EQ(rig.helpState().about.kind, 1) << "the report names the product";
    EXPECT_EQ(rig.helpState().about.productId, "b");
    EXPECT_EQ(rig.helpState().about.name, "B");
    const auto blockedOf = [&rig](const char* id) {
        for (const auto& product : rig.helpState().agentFacts().products)
            if (product.key == id) return product;
        return diagnostic::ProductFacts{};
    };
    // The detail was security vst3: its first word alone is the cause, and the text of the failure
    // goes with it.
    EXPECT_EQ(blockedOf("a").blockCause, "security");
    EXPECT_EQ(blockedOf("a").blockSaid, wrongFile.toStdString());

    rig.inventory->installed = placedCopiesOf({"a", "b"}, "b-2", "2.0");
    // The list just put in carries a revision of its own; one above the session's makes sure the
    // tick sees a change.
    rig.inventory->installed.revision = rig.shell->currentSession().installed.revision + 1;
    rig.tick();
    // Being current now clears a, which was behind when it failed. For b it proves nothing: it was
    // current all along, so its count stays.
    EXPECT_EQ(rig.shell->failureCounts().count("a"), 0u);
    EXPECT_EQ(blockedOf("a").blockCause, "");
    EXPECT_EQ(rig.shell->failureCounts().count("b"), 1u) << "current when it failed";
}

TEST(ShellTick, ProductsStoppedByFailuresStartOnlyOnceTheCauseIsGone) {
    // One failure does not bar the product. Two bar it while the cause holds; once the cause is
    // gone the install starts and the old failures are forgotten.
    const struct {
        int count;
        bool holds;
        bool starts;
    } cases[] = {{1, true, true}, {2, true, false}, {2, false, true}};
    for (const auto& c : cases) {
        ShellRig rig(false);
        const bool holds = c.holds;
        rig.causeHolds = [holds](const juce::String&) { return holds; };
        rig.make();
        rig.shell->stopTimer();
        rig.take(threeProducts(0));
        for (int i = 0; i < c.count; ++i) {
            // The failures go straight into progressChanged, without the installer or a tick; only
            // the count and the cause matter to what follows.
            rig.shell->progressChanged([&] {
                InstallProgress p;
                p.subject = "a";
                p.detail = "disk-full C:\\";
                p.text = "x";
                return p;
            }());
        }
        rig.shell->actions.install("a");
        pump(5);
        EXPECT_EQ(rig.started().contains("a"), c.starts) << c.count << " " << c.holds;
        EXPECT_EQ(rig.shell->failureCounts().count("a") != 0, c.holds || c.count < 2) << c.count << " " << c.holds;
    }
}

TEST(ShellTick, AFormatsRemovalHeldByADawIsRememberedForTheNextConfirmation) {
    TickRig rig;
    rig.take(threeProducts(0));
    formats::current() = {};
    const struct {
        const char* subject;
        bool dawRetry;
        bool before, after;
    } cases[] = {
        {"formats", true, false, true},   // a DAW held a file: the next confirmation says to close it
        {"formats", false, true, false},  // the removal went through: the line goes
        {"a", true, true, true},          // a product's install says nothing about the removal
    };
    for (const auto& c : cases) {
        // The starting value is planted, so the third case shows that a product's operation leaves
        // a held line alone even though its own dawRetry is set.
        formats::current().dawHeld = c.before;
        rig.progress([&](InstallProgress& p) {
            p = InstallProgress{};
            p.subject = c.subject;
            p.busy = true;
            p.operation = juce::String("op-") + c.subject;
        });
        rig.tick();
        const bool held = c.dawRetry;
        rig.end(!held, french(held ? ui::Text::installerCloseDawRemove : ui::Text::installerFormatsRemoved),
                [held](InstallProgress& p) { p.dawRetry = held; });
        EXPECT_EQ(formats::current().dawHeld, c.after) << c.subject << " " << c.dawRetry;
    }
    formats::current() = {};
}

TEST(ShellTick, AHeldOperationIsTriedAgainWhenItsWaitEndsOrTheDawCloses) {
    {
        TickRig rig;
        rig.take(threeProducts(0));
        rig.shell->actions.installAll({"a"});
        pump(5);
        rig.tick();
        ASSERT_EQ(rig.started(), juce::StringArray{"a"});
        rig.end(false, french(ui::Text::installerCloseDaw), [](InstallProgress& p) { p.dawRetry = true; });
        ASSERT_TRUE(rig.shell->dawRetrySchedule().armed);
        // The wait is 15 s from the failure: nothing at 14999 ms, the second start of a at 15000,
        // marked daw-retry in its options.
        rig.advance(14999);
        rig.tick();
        pump(5);
        EXPECT_EQ(rig.started(), juce::StringArray{"a"});
        rig.advance(1);
        rig.tick();
        pump(5);
        ASSERT_EQ(rig.started(), (juce::StringArray{"a", "a"}));
        EXPECT_EQ(rig.installer->starts[1].options.from, "daw-retry");
    }
    {
        TickRig rig;
        rig.take(threeProducts(0));
        rig.shell->actions.installAll({"a"});
        pump(5);
        rig.tick();
        rig.end(false, french(ui::Text::installerCloseDaw), [](InstallProgress& p) { p.dawRetry = true; });
        rig.services->dawRunning = true;
        // At 5 s the tick asks and finds the DAW running; seen must be set first, as it is the
        // change from running to closed that brings the retry forward.
        rig.advance(5000);
        rig.tick();
        EXPECT_TRUE(rig.shell->dawRetrySchedule().seen);
        rig.services->dawRunning = false;  // closed; the answer is kept 2 s
        // At 6 s the answer from 5 s is still in use and says running; at 7 s it has aged 2 s, a
        // new one says closed and a starts again.
        rig.advance(1000);
        rig.tick();
        pump(5);
        EXPECT_EQ(rig.started(), juce::StringArray{"a"});
        rig.advance(1000);
        rig.tick();
        pump(5);
        EXPECT_EQ(rig.started(), (juce::StringArray{"a", "a"}));  // well before its 15 s
    }
}

// What the migration engine started is its own: held by a DAW, the shell
// never does it again, whatever it was (an edition's removal, an install).
TEST(ShellTick, AnOperationTheShellDidNotStartIsNeverRetriedAfterADaw) {
    for (const char* subject : {"formats", "a"}) {
        SCOPED_TRACE(subject);
        TickRig rig;
        rig.take(threeProducts(0));
        rig.progress([&](InstallProgress& p) {
            p = InstallProgress{};
            p.subject = subject;
            p.busy = true;
            p.operation = "op-of-the-migration";
        });
        rig.tick();
        rig.end(false, french(ui::Text::installerCloseDaw), [](InstallProgress& p) { p.dawRetry = true; });
        EXPECT_FALSE(rig.shell->dawRetrySchedule().armed);
        rig.advance(300000);
        rig.tick();
        pump(5);
        EXPECT_TRUE(rig.started().isEmpty());
        EXPECT_EQ(rig.installer->formatRemovals, 0);
    }
}

TEST(ShellTick, AReadingThatDoesNotComeDropsTheWaitAfter90Seconds) {
    TickRig rig;
    rig.take(threeProducts(0));
    // After five minutes the session is too old to act on: the installs ask for a reading and wait
    // for it with nothing started, and that wait alone makes the shell working.
    rig.advance(300000);
    rig.shell->actions.installAll({"a", "b"});
    ASSERT_EQ(rig.readsAsked, 1);
    ASSERT_TRUE(rig.shell->working());
    rig.tick();
    EXPECT_TRUE(shellWorking.load());
    // The limit has to be passed, not just met: at exactly 90000 ms both products still wait, at
    // 90001 the queue is dropped and the toast says installRetry.
    rig.advance(90000);
    rig.tick();
    EXPECT_EQ(rig.queue().products.size(), 2);
    rig.advance(1);
    rig.tick();
    EXPECT_TRUE(rig.queue().products.isEmpty());
    EXPECT_EQ(rig.toastText(), ui::text(ui::Text::installRetry));
    rig.take(threeProducts(0));  // too late: nothing runs
    pump(10);
    EXPECT_TRUE(rig.started().isEmpty());
    rig.tick();
    EXPECT_FALSE(shellWorking.load());

    // A quiet wait (a worker's links) is dropped without a word.
    rig.shell->toastBox().setVisible(false);
    rig.shell->afterFreshRead(true, [] {}, true);
    rig.advance(90001);
    rig.tick();
    EXPECT_FALSE(rig.shell->toastBox().isVisible());
    EXPECT_FALSE(rig.shell->working());
}

TEST(ShellTick, OperationsAreCountedForUsageAndNotedForIncidents) {
    TickRig rig;
    rig.take(threeProducts(0));
    rig.progress([](InstallProgress& p) {
        p.subject = "a";
        p.busy = true;
        p.operation = "op-a";
    });
    rig.tick();
    // The duration runs from the tick that saw the operation busy to the one that saw it ended,
    // hence 1234. The removal below sees no time pass and reports 0.
    rig.advance(1234);
    rig.end(true, french(ui::Text::installDone));
    rig.progress([](InstallProgress& p) {
        // The whole progress is replaced, as succeeded and the text of the install would otherwise
        // stay set in the new operation.
        p = InstallProgress{};
        p.subject = "b";
        p.busy = true;
        p.uninstalling = true;
        p.operation = "op-b";
    });
    rig.tick();
    rig.end(false, french(ui::Text::installerCloseDawRemove), [](InstallProgress& p) { p.uninstalling = true; });
    // One operation has two names: remove for the incidents, uninstall for the usage. The hook for
    // an install is called for the success only.
    EXPECT_EQ(rig.services->incidents, (juce::StringArray{"install", "remove"}));
    EXPECT_EQ(rig.services->usage, (juce::StringArray{"install ok 1234", "uninstall failed 0"}));
    EXPECT_EQ(rig.services->installedHooks, 1);
}

TEST(ShellTick, AQuestionIsDroppedWhenAnotherInstallationStarts) {
    TickRig rig;
    rig.take(threeProducts(0));
    rig.progress([](InstallProgress& p) {
        p.subject = "a";
        p.operation = "op-1";
    });
    rig.end(false, french(ui::Text::installerUnknownFound), [](InstallProgress& p) {
        replace::Copy copy;
        copy.product = "a";
        copy.format = "vst3";
        copy.path = "C:\\VST3\\a.vst3";
        p.unknown.push_back(copy);
    });
    ASSERT_NE(rig.shell->openQuestionCard(), nullptr);
    rig.tick();
    EXPECT_NE(rig.shell->openQuestionCard(), nullptr);
    rig.progress([](InstallProgress& p) {
        p = InstallProgress{};
        p.subject = "b";
        p.busy = true;
        p.operation = "op-2";
    });
    // Created only now, so the first gesture it holds is the dropped question and not one from
    // opening it.
    Gestures gestures;
    rig.tick();
    EXPECT_EQ(rig.shell->openQuestionCard(), nullptr);
    ASSERT_FALSE(gestures.written.empty());
    EXPECT_EQ(gestures.written[0].result, "dropped");
    EXPECT_EQ(gestures.written[0].detail, "another installation started");
}

TEST(ShellTick, FormatsAnInstallPutInBeyondThoseTickedAreKeptForTheProduct) {
    TickRig rig;
    Gestures gestures;
    rig.take(threeProducts(0));
    rig.shell->actions.setChoosingFormats(true);
    rig.shell->actions.setFormat("aax", false);
    rig.shell->actions.setFormat("clap", false);
    rig.shell->actions.setFormat("vst2", false);  // only VST3 stays
    pump(5);
    gestures.written.clear();
    {
        std::lock_guard<std::mutex> lock(rig.installer->mutex);
        // The install placed CLAP and VST3 where only VST3 is ticked. The kept list takes the
        // difference, clap, while the gesture names both formats.
        rig.installer->added["a"] = {"clap", "vst3"};
    }
    rig.tick();
    EXPECT_EQ(rig.installer->formats.kept.at("a"), juce::StringArray{"clap"});
    const auto found = std::find_if(gestures.written.begin(), gestures.written.end(),
                                    [](const Gesture& g) { return g.kind == "install"; });
    ASSERT_NE(found, gestures.written.end());
    EXPECT_EQ(found->step, "formats");
    EXPECT_EQ(found->product, "a");
    EXPECT_EQ(found->formats, "clap vst3");
    EXPECT_EQ(found->result, "kept");  // no settings file: nothing to write, kept in memory
    for (const auto& g : gestures.written)
        EXPECT_NE(g.kind, "setting") << "the user changed no setting: " << g.detail;
    gestures.written.clear();
    rig.tick();  // taken out once
    EXPECT_TRUE(gestures.written.empty());
}

// The first formats pass after a migration writes the settings, but the user
// set nothing: no gesture says she did.
TEST(ShellTick, TheFormatsPassAfterAMigrationRecordsNoSettingOfTheUsers) {
    ShellRig rig(false);
    rig.withServices = true;
    rig.settingsFolder = "C:\\Users\\ana\\AppData\\Roaming\\Harbelle Nexory";
    rig.make();
    rig.shell->stopTimer();
    rig.services->migrated = {"a"};
    rig.inventory->installed = olderCopiesOf({"a"});
    rig.take(threeProducts(0));
    Gestures gestures;
    rig.shell->timerCallback();
    // Without this check the loop below would pass just as well with no pass at all, having no
    // gesture to look at.
    EXPECT_TRUE(rig.installer->formats.afterMigrationDone) << "the pass ran";
    for (const auto& g : gestures.written)
        EXPECT_NE(g.kind, "setting") << g.detail;
}

TEST(ShellTick, HeldByDawListClearsOnceNoDawRuns) {
    TickRig rig;
    auto session = threeProducts(0);
    rig.take(session);
    rig.progress([](InstallProgress& p) {
        p.subject = "a";
        p.operation = "op-a";
    });
    rig.end(true, french(ui::Text::installerAfterDaw), [](InstallProgress& p) { p.reopenDaw = true; });
    ASSERT_EQ(rig.shell->currentSession().heldByDaw, juce::StringArray{"a"});
    // (Not on screen: the rig's window has no peer, so the check waits.)
    rig.tick();
    EXPECT_EQ(rig.shell->currentSession().heldByDaw, juce::StringArray{"a"});
    EXPECT_EQ(rig.shell->currentSession().heldByDawStamp, 0);
}

TEST(ShellSpinner, StopsAtSixHundredAfterAShortReadingAndAtThirtySecondsAtTheLatest) {
    for (const bool ends : {true, false}) {
        // The shell's timers run here, unlike in TickRig, so each pump lets the spinner catch up
        // with the counter, which moves only by hand.
        ShellRig rig;
        auto session = threeProducts(0);
        session.reading = true;
        rig.take(session);
        auto* refresh = rig.shell->refreshControl();
        const auto checking = [&] { return refresh->spokenValue() == ui::text(ui::Text::commonChecking); };
        rig.shell->actions.sync();
        rig.counter.advance(300);
        if (ends)
            rig.shell->readFinished({});
        // 300 + 299 = 599 ms, one short of the least time a spin lasts: both cases still say
        // checking, even with the reading ended at 300.
        rig.counter.advance(299);
        pump(40);
        EXPECT_TRUE(checking()) << ends;
        rig.counter.advance(1);
        pump(40);
        EXPECT_EQ(checking(), !ends) << ends;
        if (ends)
            continue;
        // 600 + 29399 = 29999 ms; one more makes the 30 s at which the spinner gives up on a
        // reading that has not ended.
        rig.counter.advance(29399);
        pump(40);
        EXPECT_TRUE(checking());
        rig.counter.advance(1);
        pump(40);
        EXPECT_FALSE(checking());
        // The reading still runs (a silent agent): it says its own end, the
        // spinner does not say it refreshed.
        EXPECT_NE(rig.toastText(), ui::text(ui::Text::commonRefreshDone));
    }
}

TEST(CardGlow, KeyFramesAndTheEnd) {
    // The level goes from 0.25 at 0 ms to 1 at 448, down to 0.55 at 832 and back to 1 at 1600.
    // Between those, the rows give a range rather than a value, so the exact curve is not pinned
    // there; an age before the start reads as no glow, 1.
    const struct {
        double age;
        float low, high;
    } cases[] = {{0.0, 0.25f, 0.25f},     {448.0, 1.0f, 1.0f},    {640.0, 0.55f, 1.0f}, {832.0, 0.55f, 0.55f},
                 {1599.0, 0.99f, 1.0f},   {1600.0, 1.0f, 1.0f},   {-1.0, 1.0f, 1.0f},   {224.0, 0.25f, 1.0f}};
    for (const auto& c : cases) {
        const float level = ui::glowLevelAt(c.age);
        EXPECT_GE(level, c.low - 1.0e-5f) << c.age;
        EXPECT_LE(level, c.high + 1.0e-5f) << c.age;
    }
    // An ease-out: a quarter into the rise, 1 - 0.75² of it is done.
    EXPECT_NEAR(ui::glowLevelAt(112.0), 0.25 + (1.0 - 0.5625) * 0.75, 1.0e-5);

    look_tests::ManualClock clock(50000.0);
    ui::glowState()["a"] = 50000.0;
    EXPECT_TRUE(ui::anyGlowing());
    EXPECT_FLOAT_EQ(ui::glowLevel("a"), 0.25f);
    EXPECT_FLOAT_EQ(ui::glowLevel("none"), 1.0f);
    // Under reduced motion the card is shown at full level although its glow is still within its
    // 1600 ms. The hook is global and must be taken off again, or the checks after it would run
    // under it.
    reducedMotionHook() = [] { return true; };
    EXPECT_FLOAT_EQ(ui::glowLevel("a"), 1.0f);
    reducedMotionHook() = nullptr;
    clock.advance(1600.0);
    EXPECT_FALSE(ui::anyGlowing());
    ui::glowState().clear();
}

TEST(ShellTick, AMoveOfInstalledPluginsSaysItsOutcome) {
    TickRig rig;
    rig.take(threeProducts(0));
    rig.progress([](InstallProgress& p) {
        p.subject = "folders";
        p.text = french(ui::Text::installerMoving);
        p.busy = true;
    });
    rig.tick();
    rig.end(true, french(ui::Text::installerMovedOne));
    EXPECT_EQ(rig.toastText(), appearance::translate(french(ui::Text::installerMovedOne)));

    // Held by a DAW, the move waits for it to close: the toast and the
    // move's button name the product whose copy it held, until a move ends well.
    const juce::String key = ui::pressed::folderMove({});
    const auto moveStarts = [&rig](const char* operation) {
        rig.progress([operation](InstallProgress& p) {
            p = InstallProgress{};
            p.subject = "folders";
            p.busy = true;
            p.operation = operation;
        });
        rig.tick();
    };
    moveStarts("op-move-held");
    // With heldBy set to b, the failure is worded from that product's name, B, and the plain
    // reason of the DAW. The same sentence is kept under the move's key, and the next move that
    // succeeds removes it.
    rig.end(false, french(ui::Text::installerCloseDaw), [](InstallProgress& p) {
        p.dawRetry = true;
        p.heldBy = "b";
    });
    const juce::String named =
        ui::textWith(ui::Text::foldersNotMoved, {{"name", "B"}, {"why", ui::text(ui::Text::installerCloseDaw)}});
    EXPECT_EQ(rig.toastText(), named);
    EXPECT_EQ(rig.shell->actions.failureOf(key), named);
    moveStarts("op-move-again");
    rig.end(true, french(ui::Text::installerMovedOne));
    EXPECT_TRUE(rig.shell->actions.failureOf(key).isEmpty());
}

// A promotion of product "a" ending at `end` (whole seconds of the wall clock).
ui::Session promotionEnding(std::int64_t end) {
    auto session = threeProducts(0);
    auto* record = session.products[0].product.getDynamicObject();
    record->setProperty("buyPath", "/products/a/acheter");
    record->setProperty("price", "29 €");
    auto* promo = new juce::DynamicObject();
    // Milliseconds in, seconds out: the division drops any fraction, so an end that is not a whole
    // second would come out earlier in the text than the test expects.
    const std::time_t seconds = static_cast<std::time_t>(end / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    promo->setProperty("endsAt", juce::String(text));
    promo->setProperty("regularPrice", "49 €");
    promo->setProperty("percent", 40);
    record->setProperty("promo", juce::var(promo));
    session.products[0].inLibrary = false;
    return session;
}

TEST(ShellTick, TheTickRestsOnlyWhileNothingRunsWaitsOrIsDueSoon) {
    TickRig rig;
    rig.take(threeProducts(0));
    rig.tick();
    EXPECT_GT(rig.shell->wantedTickMs(), ui::Shell::restingTickMs) << "idle";

    rig.shell->actions.sync();
    EXPECT_EQ(rig.shell->wantedTickMs(), ui::Shell::tickMs) << "the refresh button rests";
    rig.counter.advance(5000);
    rig.tick();
    EXPECT_GT(rig.shell->wantedTickMs(), ui::Shell::restingTickMs);

    // No tick comes between this and the check: wantedTickMs looks at the installer's progress
    // itself and does not wait for the shell to have noticed the operation.
    rig.progress([](InstallProgress& p) {
        p.subject = "c";
        p.operation = "op-elsewhere";
        p.busy = true;
    });
    EXPECT_EQ(rig.shell->wantedTickMs(), ui::Shell::tickMs) << "an operation another thread started";
    rig.end(true, french(ui::Text::installDone));
    EXPECT_EQ(rig.shell->wantedTickMs(), ui::Shell::tickMs) << "a success the inventory has not confirmed";
    // 45 s is when an unconfirmed success is let go, and with it the last reason for the fast
    // tick.
    rig.advance(45000);
    rig.tick();
    EXPECT_GT(rig.shell->wantedTickMs(), ui::Shell::restingTickMs);

    rig.shell->actions.install("a");
    pump(5);
    EXPECT_EQ(rig.shell->wantedTickMs(), ui::Shell::tickMs) << "an install of the shell's own";
    rig.tick();
    rig.end(false, "Échec");
    rig.advance(1);
    rig.tick();
    EXPECT_GT(rig.shell->wantedTickMs(), ui::Shell::restingTickMs) << "a failure leaves nothing to follow";

    // A promotion's end is the next tick, when it comes before the resting one.
    const std::int64_t end = (*rig.clock / 1000 + 2) * 1000;
    *rig.clock = end - 300;
    // The end is a whole second, as the promotion's text has no fraction, more than 1 and at most
    // 2 s ahead. With a clock at 5400 the end is 7000 and the clock moves on to 6700, 300 ms
    // before it, so it does not go back in time.
    rig.take(promotionEnding(end));
    rig.tick();
    EXPECT_EQ(rig.shell->wantedTickMs(), 300);
    rig.take(promotionEnding(end + 20000));
    rig.tick();
    EXPECT_EQ(rig.shell->wantedTickMs(), 20300) << "a promotion's end further off";
    ui::glowState().clear();
}

// Resting, the tick waits for the minute's leftovers pass, no longer, and
// comes at its moment.
TEST(ShellTick, TheRestingTickComesForTheMinutesLeftoversPass) {
    TickRig rig;
    rig.take(threeProducts(0));
    rig.tick();
    const int passes = rig.inventory->passes;
    const int wait = rig.shell->wantedTickMs();
    ASSERT_GT(wait, ui::Shell::restingTickMs);
    ASSERT_LE(wait, ui::Shell::longRestMs);
    // One millisecond short: no pass, and the shell asks for a tick in 1 ms rather than a full
    // rest from now. The time left is counted down to the pass, not started over by a tick.
    rig.counter.advance(wait - 1);
    rig.tick();
    EXPECT_EQ(rig.inventory->passes, passes) << "not before its minute";
    EXPECT_EQ(rig.shell->wantedTickMs(), 1);
    rig.counter.advance(1);
    rig.tick();
    EXPECT_EQ(rig.inventory->passes, passes + 1) << "at its minute";
    EXPECT_EQ(rig.shell->wantedTickMs(), ui::Shell::longRestMs) << "the next minute";
}

// What the inventory's pass and the migration engine publish on their
// threads is seen at once by a resting shell, not at its next tick.
TEST(ShellTick, ARestingTickIsWokenByTheInventoryAndTheMigrationEngine) {
    ShellRig rig;
    rig.take(threeProducts(0));
    // The shell's own timer runs here. It must be at rest first: at its quick pace an ordinary
    // tick could bring the news in and the wakes would prove nothing.
    ASSERT_TRUE(look_tests::pumpUntil([&rig] { return rig.shell->getTimerInterval() > ui::Shell::restingTickMs; }, 2000));
    ASSERT_TRUE(rig.inventory->wake) << "the shell gives the inventory its wake";
    ASSERT_TRUE(rig.engine->host.changed) << "the shell gives the engine its wake";

    ui::InstalledCopy copy;
    copy.productId = "b";
    copy.buildId = "b-2";
    copy.version = "2.0";
    copy.format = "vst3";
    copy.path = "C:\\Program Files\\Common Files\\VST3\\b.vst3";
    copy.placed = true;
    rig.inventory->installed.copies.push_back(copy);
    ++rig.inventory->installed.revision;
    const auto inventoryWake = rig.inventory->wake;
    // Called from another thread, as the pass would, and joined before pumping, so the wake has
    // been given in full before the shell gets its turn.
    std::thread([inventoryWake] { inventoryWake(); }).join();
    // Much shorter than a resting interval, so only the wake can explain what the shell has seen.
    pump(30);
    EXPECT_EQ(rig.shell->currentSession().installed.revision, rig.inventory->installed.revision)
        << "a pass's findings are seen when it ends";

    rig.engine->snapshot.state = 7;
    ++rig.engine->snapshot.revision;
    const auto engineWake = rig.engine->host.changed;
    std::thread([engineWake] { engineWake(); }).join();
    pump(30);
    EXPECT_EQ(rig.shell->currentSession().migration.revision, rig.engine->snapshot.revision)
        << "the engine's news is seen when it is published";
}

TEST(ShellTick, AWokenRestingTickShowsAnOperationAtOnceAndAPromotionsEndAtItsTime) {
    ShellRig rig;
    rig.take(threeProducts(0));
    ASSERT_TRUE(look_tests::pumpUntil([&rig] { return rig.shell->getTimerInterval() > ui::Shell::restingTickMs; }, 2000));
    std::function<void()> wake;
    {
        // Copied out under the mutex that guards the installer's fields, then called outside it,
        // so the wake does not run with the mutex held.
        std::lock_guard<std::mutex> lock(rig.installer->mutex);
        wake = rig.installer->wake;
    }
    ASSERT_TRUE(wake) << "the shell gives the installer its wake";

    // The migration's thread starts an install: the installer wakes the shell.
    {
        std::lock_guard<std::mutex> lock(rig.installer->mutex);
        rig.installer->progress.subject = "b";
        rig.installer->progress.operation = "op-migration";
        rig.installer->progress.busy = true;
    }
    std::thread([wake] { wake(); }).join();
    pump(30);
    EXPECT_TRUE(shellWorking.load()) << "seen at once, not at the next resting tick";
    EXPECT_EQ(rig.shell->getTimerInterval(), ui::Shell::tickMs);
    {
        std::lock_guard<std::mutex> lock(rig.installer->mutex);
        rig.installer->progress.busy = false;
        rig.installer->progress.succeeded = true;
        rig.installer->progress.text = french(ui::Text::installDone);
        rig.installer->progress.percent = 100;
    }
    std::thread([wake] { wake(); }).join();
    pump(30);
    EXPECT_EQ(rig.toastText(), ui::text(ui::Text::installDone)) << "the end is said as soon as it is read";
    EXPECT_FALSE(shellWorking.load());

    // Resting again, a promotion ending 400 ms from now is shown then.
    rig.advance(45000);
    // The 45 s let go of b's success, which the inventory has not confirmed; until then the tick
    // would keep its quick pace and this wait would fail.
    ASSERT_TRUE(look_tests::pumpUntil([&rig] { return rig.shell->getTimerInterval() > ui::Shell::restingTickMs; }, 2000));
    // A whole second at least 400 ms away.
    const std::int64_t end = (juce::Time::currentTimeMillis() + 1400) / 1000 * 1000;
    // Adding 1400 before cutting to the second puts the end 401 to 1400 ms ahead: 10600 gives
    // 12000, 10599 gives 11000. The start is then 400 ms before it, still to come in either case.
    const auto wallStart = end - 400;
    while (juce::Time::currentTimeMillis() < wallStart)
        pump(1);
    *rig.clock = juce::Time::currentTimeMillis();
    rig.take(promotionEnding(end));
    const int readsBefore = rig.readsAsked;
    // The rig's wall clock follows the real one from here.
    ASSERT_TRUE(look_tests::pumpUntil(
        [&rig, readsBefore, wallStart] {
            *rig.clock = juce::Time::currentTimeMillis();
            return rig.readsAsked > readsBefore || juce::Time::currentTimeMillis() - wallStart > 900;
        },
        1500));
    EXPECT_GT(rig.readsAsked, readsBefore) << "asked at the end, not at a resting tick after it";
    // The start is 400 ms before the end, so the reading came less than one quick tick after the
    // promotion ended.
    EXPECT_LT(juce::Time::currentTimeMillis() - wallStart, 400 + ui::Shell::tickMs);
    ui::glowState().clear();
}

}  // namespace
}  // namespace shell_testing
