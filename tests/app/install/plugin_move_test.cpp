// The move of a format's installed copies into the folder now in force, on
// fresh machines: the account's own roads (a chosen folder, a usual folder
// the account may write), the refusals, the held copies and the cancel.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/core/data_folders.h"
#include "app/core/gesture.h"
#include "app/install/plugin_installer.h"
#include "app/install/placement_journal.h"
#include "app/install/plugin_move.h"
#include "app/store/folders/folder_verdicts.h"
#include "common/plugin_engine/plugin_engine.h"
#include "platform/base/known_folders.h"
#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "support/pe_image_writer.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"
#include "tests/app/install/temporary_folders.h"

namespace {

using namespace torva::nexory;
namespace ts = testing_support;

const std::string chosenClap = "D:\\Audio\\CLAP";
// The folder is known to the settings but switched off, which makes it a place to move copies out
// of.
const std::string remembered = "D:\\Old\\CLAP";

class MoveTest : public ts::MachineTest {
protected:
    void SetUp() override {
        // The plug-in images are signed with a test certificate, so its root has to be trusted
        // before a placement can accept them.
        ts::trustTestRoots();
        for (const char* format : {"vst3", "vst2", "clap"})
            ASSERT_EQ(platform::createFolders(plugins::usualFolders(format)), 0u);
        platform::addDrive('D');
        ASSERT_EQ(platform::createFolders(chosenClap), 0u);
        ASSERT_EQ(platform::createFolders(remembered), 0u);
        Gesture::useFolder(userDataFolder());
        gestureHook() = [this](const Gesture& gesture) {
            if (gesture.kind != "relocate") return;
            std::function<void(const Gesture&)> then;
            {
                std::lock_guard lock(mutex);
                lines.push_back(gesture.step + "/" + gesture.result + " " + gesture.place);
                // The callback is copied under the lock and called after it is released. It may
                // block for long, and a test calling seen() meanwhile would otherwise wait for it.
                then = onGesture;
            }
            if (then) then(gesture);
        };
    }
    void TearDown() override {
        // The hook captures this fixture and is shared by the whole process, so it has to go
        // before the fixture does.
        gestureHook() = nullptr;
        Gesture::useFolder("");
    }

    std::string signedPlugin(const std::string& product, const std::string& format) {
        // The counter gives a new file name on each call, so a test that makes several plug-ins
        // does not overwrite one with another. Signing works on a real host file, whose bytes are
        // then read back.
        const auto file = machine.root() / ("signing-" + std::to_string(fixtures++) + ".bin");
        const auto image = ts::pluginImage(product, "2.0.0", "b2", format);
        ts::writeHostFile(file, std::string(image.begin(), image.end()));
        EXPECT_TRUE(ts::signWithTestSigner(file, "maker-signer"));
        return ts::readHostFile(file);
    }
    // The product is written inside the signed image, independently of the file name. The returned
    // path is the Windows one, while the writing goes to the host file behind it.
    std::string putClap(const std::string& folder, const std::string& product, const std::string& name) {
        const std::string path = platform::joinPath(folder, name);
        ts::writeHostFile(machine.host(path), signedPlugin(product, "CLAP"));
        return path;
    }
    // A usual folder any account may write is no service place: the account moves into and out of it.
    void openToEveryone(const std::string& folder) {
        ASSERT_EQ(::chmod(machine.host(folder).c_str(), 0777), 0);
    }
    static folders::Settings chosenOn(const std::string& folder) {
        folders::Settings settings;
        settings.enabled = true;
        settings.folders["clap"] = juce::String(folder);
        return settings;
    }
    // Custom folders are left off while the path stays filled in: the usual folder is then the one
    // in force and the remembered one a possible source.
    static folders::Settings rememberedOff() {
        folders::Settings settings;
        settings.folders["clap"] = juce::String(remembered);
        return settings;
    }
    // Polls for 3000 sleeps of 5 ms, at least 15 seconds. If the move is still busy by then, that
    // progress is returned as it is and the caller's assertions fail.
    InstallProgress finished(PluginInstaller& installer) {
        for (int i = 0; i < 3000 && installer.progress().busy; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return installer.progress();
    }
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex);
        return lines;
    }
    // The reserve is laid out as one folder per stamp with numbered entries inside, and those
    // entries are counted. A reserve that does not exist counts as 0.
    std::size_t reserveEntries() const {
        std::size_t count = 0;
        const std::string reserve = platform::joinPath(userDataFolder(), "Anciennes versions\\account");
        if (const auto stamps = platform::listFolder(reserve))
            for (const auto& stamp : *stamps)
                if (const auto numbers = platform::listFolder(platform::joinPath(reserve, stamp.name)))
                    count += numbers->size();
        return count;
    }
    std::vector<std::string> temporaryFolders() const { return install_testing::temporaryFolders(); }
    static platform::EntryKind kind(const std::string& path) { return platform::entryKind(path); }

    std::mutex mutex;
    std::vector<std::string> lines;
    // Called after the gesture's line is recorded, so a callback can already find that line in
    // seen().
    std::function<void(const Gesture&)> onGesture;
    int fixtures = 0;
    const std::string usualClap = plugins::usualFolders("clap");
};

TEST_F(MoveTest, RefusedStartsChangeNothing) {
    PluginInstaller installer;
    // The upper-case "VST3" is refused, so the name must match exactly. A refused start returns
    // false and leaves no text and no gesture behind.
    for (const char* format : {"aax", "VST3", "", "au"}) EXPECT_FALSE(installer.relocate(format)) << format;
    EXPECT_FALSE(installer.progress().busy);
    EXPECT_TRUE(installer.progress().text.isEmpty());
    EXPECT_TRUE(seen().empty());

    // While a move runs, a second one is refused and the first goes on.
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    // Blocking in the "start" gesture holds the move at its first step, so the checks on the
    // running progress cannot race with its end.
    onGesture = [&](const Gesture& gesture) {
        if (gesture.step != "start") return;
        std::unique_lock lock(gate);
        opened.wait(lock, [&] { return open; });
    };
    // The watcher is woken once the operation began and once its end is published.
    std::mutex woken;
    std::vector<bool> busyWhenWoken;
    // Called from the operation's side, so its results have a mutex of their own. The progress is
    // read before that mutex is taken, which keeps the two locks from nesting.
    installer.setWake([&] {
        const bool busy = installer.progress().busy;
        std::lock_guard lock(woken);
        busyWhenWoken.push_back(busy);
    });
    ASSERT_TRUE(installer.relocate("clap"));
    const InstallProgress running = installer.progress();
    EXPECT_TRUE(running.busy);
    EXPECT_EQ(running.subject, "folders");
    EXPECT_EQ(running.text.toStdString(), "Déplacement…");
    EXPECT_EQ(running.percent, 0);
    // A different format is refused as well: the limit is one operation for the installer, not one
    // for each format.
    EXPECT_FALSE(installer.relocate("vst3"));
    {
        std::lock_guard lock(gate);
        open = true;
    }
    opened.notify_all();
    const InstallProgress ended = finished(installer);
    EXPECT_FALSE(ended.succeeded);
    EXPECT_EQ(ended.text.toStdString(), "Aucun plugin du Harbelle à déplacer.");
    // The end is published before the watcher is woken, so finished() can return ahead of the
    // second wake. This waits for it, for about two seconds at least.
    for (int i = 0; i < 400; ++i) {
        {
            std::lock_guard lock(woken);
            if (busyWhenWoken.size() >= 2) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard lock(woken);
    // Exactly two wakes are expected, the first seeing the operation busy and the second seeing it
    // over.
    EXPECT_EQ(busyWhenWoken, (std::vector<bool>{true, false}));
}

TEST_F(MoveTest, AnInaccessibleChosenFolderStopsBeforeAnythingIsRead) {
    // The copy could be moved from here, so the folder that does not exist is the one thing that
    // stops the move.
    openToEveryone(usualClap);
    const std::string copy = putClap(usualClap, "sonwick", "Sonwick.clap");
    PluginInstaller installer;
    installer.setFolders(chosenOn("D:\\Audio\\Gone"));
    ASSERT_TRUE(installer.relocate("clap"));
    const InstallProgress ended = finished(installer);
    EXPECT_FALSE(ended.succeeded);
    EXPECT_EQ(ended.text.toStdString(),
              "Le dossier choisi n’est pas accessible. Vérifiez-le dans Mon compte → Installation. Aucun plugin remplacé.");
    // No "place" line stands between the start and the end: the move gives up before it tries a
    // copy.
    EXPECT_EQ(seen(), (std::vector<std::string>{"start/started to the chosen folder", "end/failed to the chosen folder"}));
    EXPECT_EQ(kind(copy), platform::EntryKind::file);
}

TEST_F(MoveTest, CopiesTheAccountCannotMoveLeaveNothingToMove) {
    // The preparation is a function run inside the loop, not when the table is built, so the first
    // case still finds no copy at all. The cases share one machine and their order matters.
    struct Case {
        const char* name;
        std::function<folders::Settings()> prepare;
    };
    const std::vector<Case> cases = {
        {"no copy outside the folder in force", [&] { return chosenOn(chosenClap); }},
        {"the copy stands in the protected usual folder",
         [&] {
             putClap(usualClap, "sonwick", "Sonwick.clap");
             return chosenOn(chosenClap);
         }},
        {"custom folders off and no copy in the remembered folder",
         [&] {
             putClap(usualClap, "sonwick", "Sonwick.clap");
             return rememberedOff();
         }},
    };
    for (const auto& c : cases) {
        // The usual folder is not opened to everyone in this test, so the account may not take the
        // copy out of it. Such a copy gives the same answer as having none.
        PluginInstaller installer;
        installer.setFolders(c.prepare());
        ASSERT_TRUE(installer.relocate("clap")) << c.name;
        const InstallProgress ended = finished(installer);
        EXPECT_FALSE(ended.succeeded) << c.name;
        EXPECT_EQ(ended.text.toStdString(), "Aucun plugin du Harbelle à déplacer.") << c.name;
    }
    EXPECT_EQ(reserveEntries(), 0u);
    EXPECT_EQ(kind(usualClap + "\\Sonwick.clap"), platform::EntryKind::file);
}

TEST_F(MoveTest, TwoCopiesMoveIntoTheChosenFolderEachSetAsideAfterItsPlacement) {
    openToEveryone(usualClap);
    const std::string first = putClap(usualClap, "sonwick", "Sonwick.clap");
    const std::string second = putClap(usualClap, "velmora", "Velmora.clap");
    PluginInstaller installer;
    installer.setFolders(chosenOn(chosenClap));
    ASSERT_TRUE(installer.relocate("clap"));
    const InstallProgress ended = finished(installer);
    EXPECT_TRUE(ended.succeeded) << ended.text;
    EXPECT_EQ(ended.text.toStdString(), "Plugins déplacés. Ouvrez votre DAW et actualisez ses plugins.");
    EXPECT_EQ(ended.percent, 100);
    EXPECT_FALSE(ended.dawRetry);
    EXPECT_EQ(kind(chosenClap + "\\Sonwick.clap"), platform::EntryKind::file);
    EXPECT_EQ(kind(chosenClap + "\\Velmora.clap"), platform::EntryKind::file);
    EXPECT_EQ(kind(first), platform::EntryKind::missing);
    EXPECT_EQ(kind(second), platform::EntryKind::missing);
    EXPECT_EQ(reserveEntries(), 2u) << "moved, never deleted";
    EXPECT_TRUE(temporaryFolders().empty());
    const std::string to = " to the chosen folder";
    // One copy is placed and set aside before the next is touched. A move cut short between copies
    // therefore leaves the finished ones complete and the others where they were.
    EXPECT_EQ(seen(), (std::vector<std::string>{"start/started" + to, "place/installed sonwick 2.0.0" + to,
                                                "set-aside/done" + to, "place/installed velmora 2.0.0" + to,
                                                "set-aside/done" + to, "end/done" + to}));
}

TEST_F(MoveTest, OneCopyGoesBackToAUsualFolderTheAccountMayWrite) {
    openToEveryone(usualClap);
    const std::string copy = putClap(remembered, "sonwick", "Sonwick.clap");
    PluginInstaller installer;
    // The copy lies in the switched-off folder and the usual one is writable, so this move runs in
    // the opposite direction from the chosen-folder tests.
    installer.setFolders(rememberedOff());
    ASSERT_TRUE(installer.relocate("clap"));
    const InstallProgress ended = finished(installer);
    EXPECT_TRUE(ended.succeeded) << ended.text;
    // The sentence is in the singular for one moved copy; two copies give the plural one.
    EXPECT_EQ(ended.text.toStdString(), "Plugin déplacé. Ouvrez votre DAW et actualisez ses plugins.");
    EXPECT_EQ(kind(usualClap + "\\Sonwick.clap"), platform::EntryKind::file);
    EXPECT_EQ(kind(copy), platform::EntryKind::missing);
    EXPECT_EQ(reserveEntries(), 1u);
    EXPECT_EQ(seen().back(), "end/done back to the usual folder");
}

TEST_F(MoveTest, AChosenFolderOnlyTheServiceWritesIsRefusedAsTheChosenFolder) {
    openToEveryone(usualClap);
    const std::string copy = putClap(usualClap, "sonwick", "Sonwick.clap");
    // Lies under Program Files and is not opened to everyone, so the account can see the folder
    // but not write in it. The message must then blame the choice of folder.
    const std::string serviceOnly = platform::programFilesFolder() + "\\Audio\\CLAP";
    ASSERT_EQ(platform::createFolders(serviceOnly), 0u);
    PluginInstaller installer;
    installer.setFolders(chosenOn(serviceOnly));
    ASSERT_TRUE(installer.relocate("clap"));
    const InstallProgress ended = finished(installer);
    EXPECT_EQ(ended.text.toStdString(),
              "Harbelle Nexory ne peut pas écrire dans le dossier choisi. Choisissez-en un autre dans Mon compte → Installation.");
    EXPECT_EQ(kind(copy), platform::EntryKind::file) << "a copy whose placement failed is never set aside";
    EXPECT_EQ(reserveEntries(), 0u);
}

TEST_F(MoveTest, ACopyHeldOpenIsMovedAgainOnceTheDawLetsItGo) {
    openToEveryone(usualClap);
    const std::string copy = putClap(usualClap, "sonwick", "Sonwick.clap");
    PluginInstaller installer;
    installer.setFolders(chosenOn(chosenClap));
    {
        // Others may read the file but not delete or move it. Placement can thus copy it into the
        // chosen folder, and the refusal comes when the old one is to be set aside.
        auto held = platform::openFile(copy, platform::accessRead, platform::shareRead,
                                       platform::Disposition::openExisting);
        ASSERT_TRUE(held);
        ASSERT_TRUE(installer.relocate("clap"));
        const InstallProgress ended = finished(installer);
        EXPECT_FALSE(ended.succeeded);
        EXPECT_TRUE(ended.dawRetry);
        EXPECT_EQ(ended.heldBy, "sonwick") << "the copy the DAW holds is named";
        EXPECT_EQ(ended.text.toStdString(), "Votre DAW utilise ce plugin : ce sera terminé à sa fermeture.");
        // Placed, not set aside: two copies until the retry.
        EXPECT_EQ(kind(chosenClap + "\\Sonwick.clap"), platform::EntryKind::file);
        EXPECT_EQ(kind(copy), platform::EntryKind::file);
        // The third line, after "start" and "place": the placement had already succeeded when the
        // old copy was refused.
        EXPECT_EQ(seen()[2], "set-aside/refused to the chosen folder");
    }
    // The handle closed with the block above. The same request now meets a copy of equal version
    // in the chosen folder, and must still finish by setting the old one aside.
    ASSERT_TRUE(installer.relocate("clap"));
    const InstallProgress retried = finished(installer);
    EXPECT_TRUE(retried.succeeded) << retried.text;
    EXPECT_FALSE(retried.dawRetry);
    EXPECT_TRUE(retried.heldBy.isEmpty());
    EXPECT_EQ(kind(copy), platform::EntryKind::missing);
    EXPECT_EQ(kind(chosenClap + "\\Sonwick.clap"), platform::EntryKind::file);
}

// Root may remove any file here, so access denied is shown on the rule alone.
TEST(MoveAnswers, ASetAsideRefusalIsHeldByADawForSharingLockOrDeniedWithADaw) {
    struct Case {
        int error;
        bool daw;
        bool held;
    };
    // Errors 32 and 33 mean held even without a DAW, 5 means held only with one running, and 2 or
    // 17 do not count even when a DAW runs. The DAW question is passed as a function.
    for (const Case c : {Case{32, false, true}, Case{33, false, true}, Case{5, true, true}, Case{5, false, false},
                         Case{2, true, false}, Case{17, true, false}})
        EXPECT_EQ(setAsideHeldByDaw(c.error, [&] { return c.daw; }), c.held) << c.error << " " << c.daw;
}

TEST_F(MoveTest, ACancelBetweenCopiesKeepsTheFirstMoved) {
    openToEveryone(usualClap);
    putClap(usualClap, "sonwick", "Sonwick.clap");
    const std::string second = putClap(usualClap, "velmora", "Velmora.clap");
    PluginInstaller installer;
    installer.setFolders(chosenOn(chosenClap));
    // The cancel arrives while the first copy's "set-aside" gesture is being reported. That copy
    // stays moved, and the cancel takes effect before the second is placed.
    onGesture = [&](const Gesture& gesture) {
        if (gesture.step == "set-aside") installer.cancel();
    };
    ASSERT_TRUE(installer.relocate("clap"));
    const InstallProgress ended = finished(installer);
    EXPECT_FALSE(ended.succeeded);
    EXPECT_FALSE(ended.dawRetry);
    EXPECT_EQ(ended.text.toStdString(), "Installation annulée. Aucun plugin remplacé.");
    EXPECT_EQ(kind(chosenClap + "\\Sonwick.clap"), platform::EntryKind::file);
    EXPECT_EQ(kind(second), platform::EntryKind::file);
    EXPECT_EQ(reserveEntries(), 1u);

    // A DAW holding a copy after a cancel asks for no retry.
    ASSERT_EQ(platform::deleteFile(chosenClap + "\\Sonwick.clap"), 0u);
    // The second copy is still in the usual folder. Holding it open makes its setting aside fail
    // after its placement.
    auto held = platform::openFile(second, platform::accessRead, platform::shareRead,
                                   platform::Disposition::openExisting);
    ASSERT_TRUE(held);
    onGesture = [&](const Gesture& gesture) {
        // This cancel comes between the placement and the setting aside of the same copy. The DAW
        // sentence is then shown in preference to the cancelled one, but no retry is asked for.
        if (gesture.step == "place") installer.cancel();
    };
    ASSERT_TRUE(installer.relocate("clap"));
    const InstallProgress heldEnd = finished(installer);
    EXPECT_EQ(heldEnd.text.toStdString(), "Votre DAW utilise ce plugin : ce sera terminé à sa fermeture.");
    EXPECT_FALSE(heldEnd.dawRetry);
}

TEST_F(MoveTest, PluginFilesUpTo128MiBAreHandedToThePlacement) {
    openToEveryone(usualClap);
    // The identity stays readable at the start; the padding breaks the
    // signature, so a file the size check lets through is refused by the
    // placement instead, which is all this shows.
    const struct {
        // 128 MiB is 128 * 1024 * 1024 = 134217728 bytes, the largest size let through. One byte
        // more ends the move before a placement, which shows in the lines: start, place and end
        // against start and end.
        std::uintmax_t size;
        const char* text;
        std::size_t lines;
    } cases[] = {
        {134217728, "Le fichier téléchargé n’est pas un plugin Harbelle valide. Aucun fichier installé.", 3},
        {134217729, "Déplacement impossible. Vérifiez l’espace disque et les droits de vos dossiers de plugins.", 2},
    };
    const std::string copy = putClap(usualClap, "sonwick", "Sonwick.clap");
    for (const auto& c : cases) {
        // The same copy serves both cases, since neither moves it: it is padded to the limit first
        // and then grown by one byte.
        std::filesystem::resize_file(machine.host(copy), c.size);
        {
            std::lock_guard lock(mutex);
            // Emptied so that the count below covers this case's gestures alone.
            lines.clear();
        }
        PluginInstaller installer;
        installer.setFolders(chosenOn(chosenClap));
        ASSERT_TRUE(installer.relocate("clap"));
        const InstallProgress ended = finished(installer);
        EXPECT_EQ(ended.text.toStdString(), c.text) << c.size;
        EXPECT_EQ(seen().size(), c.lines) << c.size << ": placed only within the limit";
        EXPECT_EQ(kind(chosenClap + "\\Sonwick.clap"), platform::EntryKind::missing);
        EXPECT_EQ(kind(copy), platform::EntryKind::file);
    }
}

TEST(MoveAnswers, EveryRefusedAnswerHasItsSentence) {
    // The answer needs "rejected" in front: a bare "busy" gets the general sentence, as do an
    // empty answer and a rejection that gives no reason.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"rejected busy", "Votre DAW utilise ce plugin : ce sera terminé à sa fermeture."},
        {"rejected foreign", "Un autre plugin porte ce nom. Aucun fichier remplacé."},
        {"rejected version", "Une version plus récente est déjà installée. Aucun plugin remplacé."},
        {"rejected publisher", "Le fichier téléchargé n’est pas un plugin Harbelle valide. Aucun fichier installé."},
        {"rejected name", "Le fichier téléchargé n’est pas un plugin Harbelle valide. Aucun fichier installé."},
        {"rejected unauthorized",
         "Cette opération n’est pas autorisée pour votre compte. Actualisez le catalogue puis réessayez."},
        {"rejected protected", "Installation impossible. Réessayez, ou réinstallez Harbelle Nexory."},
        {"rejected", "Installation impossible. Réessayez, ou réinstallez Harbelle Nexory."},
        {"", "Installation impossible. Réessayez, ou réinstallez Harbelle Nexory."},
        {"busy", "Installation impossible. Réessayez, ou réinstallez Harbelle Nexory."},
    };
    for (const auto& [answer, text] : cases) EXPECT_EQ(heldByDawOutcome(answer).toStdString(), text) << answer;
}

TEST(MoveAnswers, TheFolderOfACopysAddress) {
    // Trailing separators are dropped before the last name is cut off, and both kinds of slash are
    // accepted. A root such as "\" is its own folder, and a bare file name has none, which gives
    // an empty text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"D:\\Audio\\CLAP\\Sonwick.clap", "D:\\Audio\\CLAP"},
        {"D:\\Audio\\VST3\\Sonwick.vst3\\\\", "D:\\Audio\\VST3"},
        {"D:/Audio/Sonwick.clap", "D:/Audio"},
        {"\\Sonwick.clap", "\\"},
        {"Sonwick.clap", ""},
        {"\\", "\\"},
    };
    for (const auto& [address, folder] : cases) EXPECT_EQ(moveParentOf(address), folder) << address;
}

}  // namespace

namespace {

// The move's process killed (SIGKILL) the moment it has set the old copy
// aside: the journal already tells where the copy is kept, so the restore
// finds it again.
TEST_F(MoveTest, AMoveKilledAfterSettingTheOldCopyAsideHasJournalledIt) {
    openToEveryone(usualClap);
    const std::string first = putClap(usualClap, "sonwick", "Sonwick.clap");
    // The child shares the files prepared above but has its own memory. The installer is created
    // after the fork, because threads started before it would not exist in the child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        onGesture = [](const Gesture& gesture) {
            // SIGKILL runs no destructor and flushes nothing, so whatever the parent reads
            // afterwards was already written when this gesture was reported.
            if (gesture.step == "set-aside") ::kill(::getpid(), SIGKILL);
        };
        PluginInstaller installer;
        installer.setFolders(chosenOn(chosenClap));
        // Reaching the exit below means the kill did not happen; the parent then sees a normal
        // exit and fails. _exit also keeps the child from running the rest of the test program.
        if (installer.relocate("clap")) finished(installer);
        ::_exit(0);
    }
    int status = 0;
    // Waiting for the child to end comes before any look at the disk, so the parent does not read
    // a move in progress.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed after setting aside, status " << status;
    ASSERT_EQ(kind(first), platform::EntryKind::missing);
    ASSERT_EQ(reserveEntries(), 1u);

    const migration::Journal journal = migration::readJournal(userDataFolder());
    ASSERT_EQ(journal.records.size(), 1u) << "the copy set aside is in the journal";
    const migration::Record& record = journal.records[0];
    EXPECT_EQ(record.path.toStdString(), first);
    EXPECT_EQ(record.product, "sonwick");
    EXPECT_EQ(record.format, "clap");
    EXPECT_EQ(record.where, "account");
    // Either state is accepted, as both let the restore find the copy. What matters is that the
    // record exists and its token leads to a file.
    EXPECT_TRUE(record.state == "aside" || record.state == "installed") << record.state;
    EXPECT_EQ(kind(record.token.toStdString()), platform::EntryKind::file) << "the token leads to the kept copy";
}

// A move that ends well leaves the copy it set aside journalled as kept.
TEST_F(MoveTest, AFinishedMoveJournalsTheCopyItKept) {
    openToEveryone(usualClap);
    const std::string first = putClap(usualClap, "sonwick", "Sonwick.clap");
    PluginInstaller installer;
    installer.setFolders(chosenOn(chosenClap));
    ASSERT_TRUE(installer.relocate("clap"));
    ASSERT_TRUE(finished(installer).succeeded);
    const migration::Journal journal = migration::readJournal(userDataFolder());
    ASSERT_EQ(journal.records.size(), 1u);
    // After a complete move the record reads "installed" and stays in the journal. Its path still
    // names the place the copy came from, and its token the file kept in the reserve.
    EXPECT_EQ(journal.records[0].state, "installed");
    EXPECT_EQ(journal.records[0].path.toStdString(), first);
    EXPECT_EQ(kind(journal.records[0].token.toStdString()), platform::EntryKind::file);
}

}  // namespace
