#include <gtest/gtest.h>

#include "app/core/gesture.h"
#include "app/store/catalogue/beta_choices.h"
#include "app/store/catalogue/beta_release.h"
#include "common/catalogue/catalogue_product.h"
#include "platform/files/files.h"
#include "support/as_account.h"
#include "tests/app/store/store_test_support.h"

namespace {

using namespace torva::nexory;
using namespace store_testing;

// A launched product in the library with its public build and, when given, a beta release.
ui::ProductState betaProduct(const juce::var& c) {
    auto* record = new juce::DynamicObject();
    record->setProperty("productId", "p");
    record->setProperty("stage", text(c, "stage", "launched"));
    if (!flagOf(c, "noBuild", false))
        record->setProperty("installation", descriptorOf(json(R"({"formats": ["vst3"], "version": ")" +
                                                              text(c, "public", "2.0").toStdString() + "\"}")));
    if (c.hasProperty("latest")) record->setProperty("latestVersion", c["latest"]);
    if (c.hasProperty("beta")) record->setProperty("betaRelease", json(R"({"version": ")" + c["beta"].toString().toStdString() + "\"}"));
    return productOf("p", juce::var(record), flagOf(c, "inLibrary", true));
}

class BetaChoicesFile : public testing_support::MachineTest {
protected:
    void SetUp() override {
        gestureHook() = [this](const Gesture& g) { gestures.push_back(g); };
        choices.setPath(betaChoicesFile());
    }
    void TearDown() override { gestureHook() = {}; }
    void put(const std::string& bytes) const { testing_support::writeHostFile(machine.host(betaChoicesFile()), bytes); }
    std::string written() const { return testing_support::readHostFile(machine.host(betaChoicesFile())); }

    testing_support::ScopedAccount alice_{"alice"};
    BetaChoices choices;
    std::vector<Gesture> gestures;
};

TEST_F(BetaChoicesFile, BetaStagesOfTheFixture) {
    const juce::var cases = fixture("beta-stages.json")["cases"];
    for (const auto& c : *cases.getArray()) {
        SCOPED_TRACE(c["name"].toString().toStdString());
        BetaChoices local;
        if (flagOf(c, "chosen", false)) local.update("p", true);
        ui::Session session;
        session.installed.known = flagOf(c, "known", true);
        if (c.hasProperty("installed"))
            session.installed.copies.push_back(copyOf(json(R"({"format": "vst3", "build": "b-x", "version": ")" +
                                                            c["installed"].toString().toStdString() + "\"}")));
        session.products = {betaProduct(c)};
        const ui::BetaStage got = ui::betaStage(session, session.products[0], local);
        const juce::var expect = c["expect"];
        EXPECT_EQ(got.state, static_cast<int>(expect["state"]));
        for (const char* member : {"betaVersion", "publicVersion", "installedVersion"}) {
            if (!expect.hasProperty(member)) continue;
            const juce::String value = std::string(member) == "betaVersion"     ? got.betaVersion
                                       : std::string(member) == "publicVersion" ? got.publicVersion
                                                                                : got.installedVersion;
            EXPECT_EQ(value, expect[member].toString()) << member;
        }
    }
}

TEST_F(BetaChoicesFile, ReadingIsLenient) {
    const std::string long64(64, 'a');
    put(R"({"beta": ["dune-delay", "with space", 7, ")" + long64 + R"(", ")" + long64 + R"(b", "-dash"]})");
    EXPECT_EQ(choices.all(), (std::set<juce::String>{"dune-delay", juce::String(long64)}));

    const struct {
        const char* name;
        std::string bytes;
        bool chosen;
    } files[] = {
        {"no beta member", R"({"choices": ["dune-delay"]})", false},
        {"beta is no list", R"({"beta": "dune-delay"})", false},
        {"not JSON", R"({"beta": ["dune-delay"])", false},
        {"a byte order mark first", "\xEF\xBB\xBF{\"beta\": [\"dune-delay\"]}", true},
        {"70000 bytes", R"({"beta": ["dune-delay"]})" + std::string(70000, ' '), false},
        {"65536 bytes", R"({"beta": ["dune-delay"]})" + std::string(65536 - 24, ' '), true},
    };
    for (const auto& f : files) {
        put(f.bytes);
        BetaChoices fresh;
        fresh.setPath(betaChoicesFile());
        EXPECT_EQ(fresh.isChosen("dune-delay"), f.chosen) << f.name;
    }
}

TEST_F(BetaChoicesFile, AtMost500IdsAreLoaded) {
    juce::Array<juce::var> ids;
    for (int i = 0; i < 520; ++i) ids.add("p" + juce::String(i).paddedLeft('0', 3));
    auto* object = new juce::DynamicObject();
    object->setProperty("beta", ids);
    put(juce::JSON::toString(juce::var(object)).toStdString());
    EXPECT_EQ(choices.all().size(), 500u);
    EXPECT_TRUE(choices.isChosen("p499"));
    EXPECT_FALSE(choices.isChosen("p500"));
}

TEST_F(BetaChoicesFile, SavingWritesOnlyChangesWithAGesture) {
    choices.saveChoice("zeta", true);
    choices.saveChoice("alpha", true);
    EXPECT_EQ(written(), "{\r\n  \"beta\": [\r\n    \"alpha\",\r\n    \"zeta\"\r\n  ]\r\n}\r\n");
    EXPECT_FALSE(platform::fileExists(betaChoicesFile() + ".tmp"));
    ASSERT_EQ(gestures.size(), 2u);
    EXPECT_EQ(gestures[1].kind, "setting");
    EXPECT_EQ(gestures[1].from, "product-page");
    EXPECT_EQ(gestures[1].step, "beta-channel");
    EXPECT_EQ(gestures[1].product, "alpha");
    EXPECT_EQ(gestures[1].result, "saved");
    EXPECT_EQ(gestures[1].detail, "beta chosen");

    choices.saveChoice("alpha", true);  // already chosen: no write, no gesture
    EXPECT_EQ(gestures.size(), 2u);
    choices.saveChoice("zeta", false);
    EXPECT_EQ(gestures.back().detail, "public version chosen");
    BetaChoices reread;
    reread.setPath(betaChoicesFile());
    EXPECT_EQ(reread.all(), std::set<juce::String>{"alpha"});

    // A new path forgets what the old one held.
    choices.setPath(betaChoicesFile() + "-other");
    EXPECT_FALSE(choices.isChosen("alpha"));
}

TEST_F(BetaChoicesFile, AChoiceThatCannotBeSavedHoldsForTheLaunch) {
    // A file where the settings folder should be.
    testing_support::writeHostFile(machine.host("C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory"), "x");
    choices.saveChoice("dune-delay", true);
    ASSERT_EQ(gestures.size(), 1u);
    EXPECT_EQ(gestures[0].result, "not-saved");
    EXPECT_TRUE(choices.isChosen("dune-delay"));
    EXPECT_TRUE(beta::isChosen("never-chosen") == false);
}

TEST_F(BetaChoicesFile, LaunchSetsAndPublicAsked) {
    choices.update("a", true);
    EXPECT_TRUE(choices.contains("a"));
    EXPECT_FALSE(choices.isChosen("a"));  // not persisted
    EXPECT_EQ(choices.all(), std::set<juce::String>{"a"});
    choices.update("a", false);
    EXPECT_FALSE(choices.contains("a"));
    choices.updatePublicAsked("b", true);
    EXPECT_TRUE(choices.publicAsked("b"));
    choices.updatePublicAsked("b", false);
    EXPECT_FALSE(choices.publicAsked("b"));
    EXPECT_TRUE(gestures.empty());
}

// A product record as the catalogue check leaves it, with a beta release of 2.1.
juce::var checkedRecord(const char* extra = "") {
    const std::string source = std::string(R"({"productId": "p", "stage": "launched", "latestVersion": "2.0",
        "installation": {"schemaVersion": 1, "productId": "p", "buildId": "b-2", "version": "2.0",
          "artifacts": [{"format": "vst3", "sha256": ")") + std::string(64, 'a') + R"(", "size": 10,
          "path": "/api/nexory/download/)" + std::string(40, 'd') + R"("}]},
        "betaRelease": {"version": "2.1", "notes": "  New reverb tails  ", "formats": ["VST3"]})" + extra + "}";
    juce::String issue;
    return parseCatalogProduct(json(source), "https://download.nexory.localtest", issue);
}

juce::var betaRecord(const char* productId, const char* version, const char* refusal = nullptr) {
    auto* record = new juce::DynamicObject();
    record->setProperty("installation", descriptorOf(json(std::string(R"({"productId": ")") + productId +
                                                          R"(", "version": ")" + version +
                                                          R"(", "buildId": "b-3", "formats": ["vst3"]})")));
    if (refusal != nullptr) {
        record->setProperty("installation", juce::var());
        record->setProperty("installationRefusal", refusal);
    }
    return juce::var(record);
}

TEST(BetaRelease, TheRecordCheckKeepsOnlyNewerBetasOfLaunchedProducts) {
    const juce::var kept = checkedRecord();
    EXPECT_EQ(ui::betaVersion(productOf("p", kept)), "2.1");
    EXPECT_EQ(ui::betaReleaseNotes(productOf("p", kept)), "New reverb tails");
    const auto releaseOf = [](const std::string& record) { return catalogue::readBetaRelease(json(record)); };
    EXPECT_TRUE(releaseOf(R"({"stage": "launched", "latestVersion": "2.1", "betaRelease": {"version": "2.1"}})").isVoid());
    EXPECT_TRUE(releaseOf(R"({"stage": "beta_public", "betaRelease": {"version": "2.1"}})").isVoid());
    EXPECT_TRUE(releaseOf(R"({"stage": "launched", "latestVersion": "2.0", "beta_release": {"version": "2.0.1"}})").isObject());
    EXPECT_TRUE(releaseOf(R"({"stage": "launched", "betaRelease": {"version": "anything-1"}})").isObject());  // no public version
}

TEST(BetaRelease, MergeOfTheBetaCatalogue) {
    std::vector<ui::ProductState> products = {
        productOf("p", checkedRecord()),                 // chosen, its beta build arrives
        productOf("q", checkedRecord()),                 // not chosen
        productOf("r", checkedRecord()),                 // chosen, the beta record names another product
        productOf("s", checkedRecord()),                 // chosen, refused
        productOf("t", json(R"({"productId": "t"})")),  // chosen, no beta release
    };
    for (auto& product : products) product.product.getDynamicObject()->setProperty("productId", product.productId);
    const juce::var before = products[0].product;
    const std::set<juce::String> chosen = {"p", "r", "s", "t", "u"};
    EXPECT_TRUE(catalogue::anyChosenBetaRelease(products, chosen));
    EXPECT_FALSE(catalogue::anyChosenBetaRelease(products, {"t", "u"}));
    catalogue::applyBetaCatalogue(products, chosen,
                                  {{"p", betaRecord("p", "2.1")}, {"q", betaRecord("q", "2.1")},
                                   {"r", betaRecord("other", "2.1")}, {"s", betaRecord("s", "", "not_beta_tester")},
                                   {"t", betaRecord("t", "2.1")}});

    EXPECT_TRUE(products[0].onBetaBuild());
    EXPECT_EQ(products[0].installation()["version"].toString(), "2.1");
    EXPECT_EQ(products[0].product["publicInstallation"]["version"].toString(), "2.0");
    EXPECT_EQ(ui::publicVersion(products[0]), "2.0");
    EXPECT_FALSE(before.hasProperty("onBetaBuild"));  // a new record, the old one untouched
    EXPECT_FALSE(products[1].onBetaBuild());
    EXPECT_FALSE(products[2].onBetaBuild());
    EXPECT_EQ(products[2].installation()["version"].toString(), "2.0");
    EXPECT_FALSE(products[2].product.hasProperty("betaRefused"));
    EXPECT_TRUE(static_cast<bool>(products[3].product["betaRefused"]));
    EXPECT_FALSE(products[4].onBetaBuild());

    const ui::ProductState back = products[0].withoutBeta();
    EXPECT_FALSE(back.onBetaBuild());
    EXPECT_FALSE(back.product.hasProperty("publicInstallation"));
    EXPECT_EQ(back.installation()["version"].toString(), "2.0");
    EXPECT_TRUE(products[0].onBetaBuild());  // the session's product is not changed by its public form
    EXPECT_TRUE(sameJson(products[1].withoutBeta().product, products[1].product));
}

TEST(BetaRelease, StagesAndBetaUpdates) {
    const struct {
        const char* stage;
        int stageOf;
        bool betaStage;
    } stages[] = {{"launched", 0, false}, {"beta_open", 0, true}, {"beta_public", 2, true},
                  {"beta_closed", 1, true}, {"retired", 0, false}};
    for (const auto& s : stages) {
        const ui::ProductState product = productOf("p", json(std::string(R"({"stage": ")") + s.stage + "\"}"));
        EXPECT_EQ(ui::stageOf(product), s.stageOf) << s.stage;
        EXPECT_EQ(product.isBetaStage(), s.betaStage) << s.stage;
    }

    ui::Session session;
    session.installed.known = true;
    session.installed.copies.push_back(copyOf(json(R"({"format": "vst3", "version": "1.0", "build": "b-1"})")));
    auto* record = new juce::DynamicObject();
    record->setProperty("stage", "beta_public");
    record->setProperty("installation", descriptorOf(json(R"({"formats": ["vst3"]})")));
    ui::ProductState product = productOf("p", juce::var(record));
    EXPECT_TRUE(session.betaUpdateDue(product));
    session.migration.products = {"p"};
    EXPECT_FALSE(session.betaUpdateDue(product));  // the migration takes care of it
    session.migration.products.clear();
    record->setProperty("stage", "launched");
    EXPECT_FALSE(session.betaUpdateDue(product));
    record->setProperty("onBetaBuild", true);
    EXPECT_TRUE(session.betaUpdateDue(product));
}

TEST_F(BetaChoicesFile, OptInAfterAReading) {
    ui::Session session;
    session.account = "ada@example.test";
    session.installed.known = true;
    // a: delivered on its beta build, nobody chose it: back to its public build.
    // b: chosen this launch and now on its beta: the launch's choice is settled.
    // c: persisted, but the store refuses the beta.
    // d: persisted, beta release gone, installed current: refused.
    std::vector<ui::ProductState> products;
    for (const char* id : {"a", "b", "c", "d"}) {
        juce::var record = checkedRecord();
        record.getDynamicObject()->setProperty("productId", id);
        products.push_back(productOf(id, record));
    }
    catalogue::applyBetaCatalogue(products, {"a", "b"}, {{"a", betaRecord("a", "2.1")}, {"b", betaRecord("b", "2.1")}});
    products[2].product.getDynamicObject()->setProperty("betaRefused", true);
    products[3].product.getDynamicObject()->removeProperty("betaRelease");
    session.products = products;
    session.installed.copies.push_back(copyOf(json(R"({"product": "b", "format": "vst3", "build": "b-3", "version": "2.1"})")));
    // d's record keeps the checked record's installation, that of product "p".
    session.installed.copies.push_back(copyOf(json(R"({"product": "p", "format": "vst3", "build": "b-2", "version": "2.0"})")));
    choices.saveChoice("b", true);
    choices.saveChoice("c", true);
    choices.saveChoice("d", true);
    choices.update("b", true);
    gestures.clear();

    EXPECT_TRUE(ui::betaOptIn(session, choices));
    EXPECT_FALSE(session.products[0].onBetaBuild());
    EXPECT_TRUE(session.products[1].onBetaBuild());
    EXPECT_FALSE(choices.contains("b"));
    EXPECT_TRUE(choices.isChosen("b"));
    EXPECT_FALSE(choices.isChosen("c"));
    EXPECT_FALSE(choices.isChosen("d"));
    ASSERT_EQ(gestures.size(), 2u);
    EXPECT_EQ(gestures[0].product, "c");

    EXPECT_FALSE(ui::betaOptIn(session, choices));  // settled
    ui::Session signedOut = session;
    signedOut.account.clear();
    signedOut.products[1].product.getDynamicObject()->setProperty("betaRefused", true);
    EXPECT_FALSE(ui::betaOptIn(signedOut, choices));
    EXPECT_TRUE(choices.isChosen("b"));
}

TEST_F(BetaChoicesFile, RefusedChoices) {
    ui::Session session;
    session.installed.known = true;
    const auto refused = [&](const char* installedVersion, bool betaRelease) {
        juce::var record = checkedRecord();
        if (!betaRelease) record.getDynamicObject()->removeProperty("betaRelease");
        session.installed.copies.clear();
        if (installedVersion != nullptr)
            session.installed.copies.push_back(copyOf(json(std::string(R"({"product": "p", "format": "vst3", "build": "b-x", "version": ")") +
                                                           installedVersion + "\"}")));
        return ui::betaRefused(session, productOf("p", record), choices);
    };
    EXPECT_FALSE(refused("2.1", true));  // not chosen at all
    choices.saveChoice("p", true);
    EXPECT_FALSE(refused("2.1", true));  // on the beta, newer than the public build
    EXPECT_TRUE(refused("2.0", true));   // back on the public version
    EXPECT_FALSE(refused(nullptr, true));  // not installed here (yet): the choice waits
    EXPECT_TRUE(refused("2.0", false));  // the beta is gone, the public build is current
    EXPECT_FALSE(refused("1.0", false)); // an older build, the update will settle it
    EXPECT_FALSE(refused(nullptr, false));  // not installed here (yet)
    session.installed.known = false;
    EXPECT_FALSE(refused("2.0", true));  // nothing known about this computer yet
    choices.update("p", true);
    session.installed.known = true;
    EXPECT_FALSE(refused("2.0", true));  // chosen again during this launch
}

TEST(BetaRelease, NewerVersions) {
    EXPECT_TRUE(ui::isNewerVersion("1.2.10", "1.2.9"));
    EXPECT_FALSE(ui::isNewerVersion("1.2", "1.2.0"));
    EXPECT_FALSE(ui::isNewerVersion("1.2.0", "1.2"));
    EXPECT_FALSE(ui::isNewerVersion("", "1.0"));
    EXPECT_FALSE(ui::isNewerVersion("1.0", ""));
    EXPECT_FALSE(ui::isNewerVersion("2.0-beta", "1.0"));
    EXPECT_TRUE(ui::isNewerVersion("2.0+b7", "1.9"));
}

}  // namespace
