// Placing the new build through the placement's answer, taking it out again
// after a failure, and the gesture and log line of every step.
#include "tests/app/install/windows/world_fixture.h"

#include "app/install/updater_requests.h"
#include "app/core/gesture.h"
#include "app/core/program_log.h"

namespace world_testing {
namespace {

using platform::EntryKind;

const std::string grantRefused =
    "Cette op\xC3\xA9ration n\xE2\x80\x99" "est pas autoris\xC3\xA9" "e pour votre compte. Actualisez le catalogue puis "
    "r\xC3\xA9" "essayez.";

class WorldPlace : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        gestureHook() = [this](const Gesture& g) { gestures.push_back(g); };
        ASSERT_EQ(platform::createFolders("C:\\Chosen"), 0u);
    }
    void TearDown() override { gestureHook() = nullptr; }

    // A World whose vst3 target is opened as the fetch step leaves it.
    WinWorld opened(bool chosen) {
        ground.chosenFolders.clear();
        if (chosen) ground.chosenFolders = {{"vst3", "C:\\Chosen"}};
        auto w = world({"vst3"});
        w.targets({});
        auto& target = w.targetFolders.at("vst3");
        target.entryName = "Sonwick.vst3";
        target.content = {'n', 'e', 'w'};
        target.place = in(target.folder, "Sonwick.vst3");
        return w;
    }
    std::string placeWith(const std::string& answer, bool chosen) {
        ground.placement = [answer](const plugins::PluginFormat&, const std::string&, bool, bool,
                                    const updates::PluginBinary&, bool) { return answer; };
        auto w = opened(chosen);
        const auto result = w.place({}, "vst3");
        if (result.done) return "done";
        return result.step.cause + " / " + result.step.detail + " / " + result.step.place + " / " +
               (result.step.heldByDaw ? "held" : "-");
    }
    std::string logText() {
        const auto text = platform::readTextFile(programLogFile(), 1 << 20);
        return text ? *text : std::string();
    }

    std::vector<Gesture> gestures;
};

TEST_F(WorldPlace, EveryPlacementAnswerHasItsCause) {
    const struct {
        std::string answer;
        bool chosen;
        std::string result;
    } cases[] = {
        {"installed Sonwick 2.0.0", false, "done"},
        {"installed Sonwick 2.0.1", false, "system-refused / installed Sonwick 2.0.1 / computer / -"},
        {"installed Sonwick 2.0.0 ", false, "system-refused / installed Sonwick 2.0.0  / computer / -"},
        {"rejected busy", false, "daw-holds-file / rejected busy / computer / held"},
        {"rejected busy now", false, "system-refused / rejected busy now / computer / -"},
        {"rejected version", false, "newer-version / rejected version / computer / -"},
        {"rejected unauthorized", false, "not-authorised / rejected unauthorized / computer / -"},
        {"", false, "service / no answer / computer / -"},
        {"rejected absent", false, "system-refused / rejected absent / computer / -"},
        {"rejected foreign", true, "same-name / rejected foreign / chosen / -"},
        {"rejected publisher", false, "security / rejected publisher / computer / -"},
        {"rejected name", false, "security / rejected name / computer / -"},
        {"rejected folder", false, "not-a-folder / rejected folder / computer / -"},
        {"rejected folder", true, "chosen-folder / rejected folder / chosen / -"},
        {"rejected protected", false, "protection / rejected protected / computer / -"},
        {"rejected protected", true, "chosen-folder / rejected protected / chosen / -"},
        {"rejected unprotected", true, "protection / rejected unprotected / chosen / -"},
        {"rejected write", false, "held-or-refused / rejected write / computer / -"},
        {"rejected replace", false, "held-or-refused / rejected replace / computer / -"},
        {"rejected sideways", false, "system-refused / rejected sideways / computer / -"},
        {"nonsense", false, "system-refused / nonsense / computer / -"},
    };
    for (const auto& c : cases) EXPECT_EQ(placeWith(c.answer, c.chosen), c.result) << c.answer;

    // The usual folder turned into a link meanwhile.
    ASSERT_EQ(platform::removeTree(usual("vst3")), 0u);
    ASSERT_EQ(platform::createMountPoint(usual("vst3"), "C:\\Chosen"), 0u);
    ground.placement = [](const plugins::PluginFormat&, const std::string&, bool, bool, const updates::PluginBinary&,
                          bool) { return std::string("rejected folder"); };
    auto w = world({"vst3"});
    w.targetFolders["vst3"] = {plugins::formatById("vst3"), usual("vst3"), in(usual("vst3"), "Sonwick.vst3"), "computer"};
    EXPECT_EQ(w.place({}, "vst3").step.cause, "link");
    EXPECT_THROW(w.place({}, "clap"), std::out_of_range);
}

TEST_F(WorldPlace, ThrownTextsAreTheGrantsOrTheServices) {
    for (const auto& [text, cause] : {std::pair{grantRefused, "not-authorised"}, std::pair{std::string("x"), "service"}}) {
        ground.placement = [text](const plugins::PluginFormat&, const std::string&, bool, bool,
                                  const updates::PluginBinary&, bool) -> std::string {
            if (text == grantRefused) throw GrantRefused();
            throw std::runtime_error(text);
        };
        auto w = opened(false);
        const auto result = w.place({}, "vst3");
        EXPECT_EQ(result.step.cause, cause);
        EXPECT_EQ(result.step.detail, text);
        // The bytes stay for another attempt.
        EXPECT_EQ(w.targetFolders.at("vst3").content.size(), 3u);
    }
}

TEST_F(WorldPlace, APlacedFormatIsTakenOutAgainUnlessItReplacedACopy) {
    // The account's placement writes the binary into the chosen folder.
    ground.placement = [this](const plugins::PluginFormat& format, const std::string& folder, bool viaService,
                              bool intoFolder, const updates::PluginBinary& binary, bool older) {
        EXPECT_FALSE(viaService);
        EXPECT_TRUE(intoFolder);
        EXPECT_TRUE(older);
        placePlugin(folder, binary.fileName, std::string(format.id), Bytes(binary.bytes.begin(), binary.bytes.end()));
        return std::string("installed Sonwick 2.0.0");
    };
    replace::Request request;
    request.wayBack = true;
    request.from = "queue";
    request.productId = "Sonwick";
    request.version = "2.0.0";

    // What an interrupted placement left at the place is no copy of its own.
    put("C:\\Chosen\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3.harbelle-new-0123456789abcdef-1", {'o'});
    auto w = opened(true);
    ASSERT_TRUE(w.place(request, "vst3").done);
    const auto& target = w.targetFolders.at("vst3");
    EXPECT_TRUE(target.placed);
    EXPECT_FALSE(target.hadCopy);
    EXPECT_TRUE(target.content.empty());
    w.takeOut(request, "vst3");
    EXPECT_FALSE(target.placed);
    EXPECT_EQ(platform::entryKind("C:\\Chosen\\Sonwick.vst3"), EntryKind::missing);
    ASSERT_EQ(gestures.size(), 1u);
    EXPECT_EQ(gestures[0].kind, "replace");
    EXPECT_EQ(gestures[0].step, "take-out-again");
    EXPECT_EQ(gestures[0].result, "done");
    EXPECT_EQ(gestures[0].formats, "vst3");
    EXPECT_EQ(gestures[0].place, "chosen");
    EXPECT_EQ(gestures[0].from, "queue");
    EXPECT_EQ(gestures[0].detail, "done");

    // A placement over a copy that stood there is not taken out.
    gestures.clear();
    placePlugin("C:\\Chosen", "Sonwick.vst3", "vst3", unknownBuild());
    auto again = opened(true);
    ASSERT_TRUE(again.place(request, "vst3").done);
    EXPECT_TRUE(again.targetFolders.at("vst3").hadCopy);
    again.takeOut(request, "vst3");
    again.takeOut(request, "vst3");
    EXPECT_TRUE(gestures.empty());
    EXPECT_EQ(platform::entryKind("C:\\Chosen\\Sonwick.vst3"), EntryKind::folder);
}

TEST_F(WorldPlace, TheServiceTakesOutWhatItPlacedAndFailuresAreLogged) {
    ground.placement = [](const plugins::PluginFormat&, const std::string&, bool viaService, bool,
                          const updates::PluginBinary&, bool) {
        EXPECT_TRUE(viaService);
        return std::string("installed Sonwick 2.0.0");
    };
    serviceAnswer = [](const std::string&) { return "done 20250314-101502"; };
    auto w = opened(false);
    ASSERT_TRUE(w.place({}, "vst3").done);
    w.takeOut({}, "vst3");
    EXPECT_EQ(asked, (std::vector<std::string>{"legacy-put-aside-usual-vst3-Sonwick.vst3"}));
    ASSERT_EQ(gestures.size(), 1u);
    EXPECT_EQ(gestures[0].result, "done");

    ground.serviceCallback = nullptr;
    auto lost = opened(false);
    ASSERT_TRUE(lost.place({}, "vst3").done);
    lost.takeOut({}, "vst3");
    ASSERT_EQ(gestures.size(), 2u);
    EXPECT_EQ(gestures[1].result, "failed");
    EXPECT_EQ(gestures[1].cause, "system-refused");
    EXPECT_EQ(gestures[1].detail, "no service");
    EXPECT_NE(logText().find("installer: take-out-again of vst3 failed (system-refused, 0)\n"), std::string::npos);

    // The limits of a run are not reported; a failed step without a subject names the installation.
    replace::Step step;
    step.cause = "newer-version";
    lost.report({}, "start", "", "started", step);
    lost.report({}, "end", "", "failed", step);
    EXPECT_EQ(gestures.size(), 2u);
    step.code = 5;
    lost.report({}, "place", "", "failed", step);
    EXPECT_NE(logText().find("installer: place of the installation failed (newer-version, 5)\n"), std::string::npos);
    EXPECT_TRUE(isEmptyOutcome({3, {"kept-by-answer"}}));
    EXPECT_FALSE(isEmptyOutcome({2, {"kept-by-answer"}}));
}


TEST_F(WorldPlace, FormatsPlacedInOneRunAreAnsweredInTheirTurnAndGoOutAfterAFailure) {
    std::vector<std::string> handed;
    int alone = 0;
    ground.placement = [&alone](const plugins::PluginFormat&, const std::string&, bool, bool,
                                const updates::PluginBinary&, bool) {
        ++alone;
        return std::string("installed Sonwick 2.0.0");
    };
    serviceAnswer = [](const std::string&) { return "done 20250314-101502"; };
    const auto twoFormats = [this, &handed](std::map<std::string, std::string> answers, std::string refused = "") {
        ground.placementTogether = [&, answers, refused](const std::vector<Placing>& placings) {
            std::vector<PlacingAnswer> out(placings.size());
            for (std::size_t i = 0; i < placings.size(); ++i) {
                const std::string id(placings[i].format->id);
                handed.push_back(id + ":" + placings[i].binary->fileName + ":" + std::to_string(placings[i].binary->bytes.size()));
                out[i].handed = true;
                if (id == refused) {
                    out[i].failure = std::make_exception_ptr(GrantRefused());
                    break;
                }
                out[i].answer = answers.at(id);
            }
            return out;
        };
        auto w = world({"vst3", "clap"});
        w.targets({});
        for (const char* id : {"vst3", "clap"}) {
            auto& target = w.targetFolders.at(id);
            target.entryName = std::string("Sonwick") + plugins::formatById(id)->extension.data();
            target.content = {'n', 'e', 'w'};
            target.place = in(target.folder, target.entryName);
        }
        w.placeTogether({}, {"vst3", "clap"});
        return w;
    };
    const std::string installed = "installed Sonwick 2.0.0";

    // Both answered by the one hand-over, none placed alone; the bytes come back until placed.
    auto both = twoFormats({{"vst3", installed}, {"clap", installed}});
    EXPECT_EQ(handed, (std::vector<std::string>{"vst3:Sonwick.vst3:3", "clap:Sonwick.clap:3"}));
    EXPECT_EQ(both.targetFolders.at("clap").content.size(), 3u);
    EXPECT_TRUE(both.place({}, "vst3").done);
    EXPECT_TRUE(both.place({}, "clap").done);
    EXPECT_EQ(alone, 0);
    EXPECT_TRUE(asked.empty());

    // The first refused by the service: its own cause, and the second, placed in the same run, goes out.
    auto first = twoFormats({{"vst3", "rejected write"}, {"clap", installed}});
    const auto failed = first.place({}, "vst3");
    EXPECT_EQ(failed.step.cause, "held-or-refused");
    EXPECT_EQ(failed.step.format, "vst3");
    EXPECT_EQ(asked, (std::vector<std::string>{"legacy-put-aside-usual-clap-Sonwick.clap"}));
    EXPECT_TRUE(first.placedTogether.empty());

    // The second's grant refused: said for it when its turn comes, nothing else taken out by the world.
    asked.clear();
    auto second = twoFormats({{"vst3", installed}, {"clap", installed}}, "clap");
    EXPECT_TRUE(second.place({}, "vst3").done);
    const auto refused = second.place({}, "clap");
    EXPECT_EQ(refused.step.cause, "not-authorised");
    EXPECT_EQ(refused.step.format, "clap");
    EXPECT_EQ(second.targetFolders.at("clap").content.size(), 3u);
    EXPECT_TRUE(asked.empty()) << "the run itself takes out the VST3 it was told of";
    EXPECT_EQ(alone, 0);

    // A single format, or no hook, is placed alone.
    ground.placementTogether = nullptr;
    auto none = world({"vst3", "clap"});
    none.placeTogether({}, {"vst3", "clap"});
    EXPECT_TRUE(none.placedTogether.empty());
}

}  // namespace
}  // namespace world_testing
