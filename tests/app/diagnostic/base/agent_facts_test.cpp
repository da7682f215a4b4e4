/*
 * Checks how agentFactsOf turns a session, the agent's state and the record of blocked installs
 * into the facts a diagnostic run works with. The helpers build small products, copies and
 * migrations, and each test changes one condition and reads the resulting facts. Product facts
 * need a signed-in session with a catalogue, while the agent and migration facts are filled
 * without an account. For each product the installed copies are compared with its record, and then
 * a migration or a block can hold back the waiting update.
 */
#include "app/diagnostic/base/agent_facts.h"

#include <gtest/gtest.h>

#include "tests/app/store/store_test_support.h"

namespace {

using namespace torva::nexory;
using namespace store_testing;

// A product whose record carries an installation of the given formats at version 2.0.
ui::ProductState product(const juce::String& key, const char* formats, const juce::String& productId = {}) {
    // Without a product id the key doubles as the id. Giving a different one, as "byId" does,
    // shows whether a copy or a block is found by the id and not by the key.
    const juce::String id = productId.isEmpty() ? key : productId;
    auto record = json(R"({"version": "2.0"})");
    record.getDynamicObject()->setProperty(
        "installation", descriptorOf(json(R"({"productId": ")" + id.toStdString() + R"(", "formats": )" + formats + "}")));
    record.getDynamicObject()->setProperty("productId", id);
    // The display name is the key plus " name", which the migration item "MIGRATING NAME" relies
    // on to match its product.
    return ui::ProductState{key + " name", key, record, true};
}

// With placed false the copy stands for one that another installer put there; it then does not
// make the product's other formats count as missing.
ui::InstalledCopy copy(const juce::String& productId, const char* format, const char* version, bool placed = true) {
    auto c = copyOf(json(R"({"format": ")" + std::string(format) + R"(", "version": ")" + version + R"("})"));
    c.productId = productId;
    c.placed = placed;
    return c;
}

// The starting point where updates can wait: an account, a known inventory and an https address.
// Tests take these away one at a time to show that each is needed.
ui::Session signedIn() {
    ui::Session s;
    s.account = "alice@example.com";
    s.agentVersion = "1.4.2";
    s.origin = "https://store.nexory.localtest";
    s.installed.known = true;
    return s;
}

// An item waits while its third value is false and its last value is 0. The failures come out as
// the facts' migrationCount.
migration::Snapshot migrationOf(int state, std::vector<migration::Snapshot::Item> items, int failures = 0) {
    migration::Snapshot m;
    m.state = state;
    m.items = std::move(items);
    m.failuresInARow = failures;
    m.count = 7;  // the products ready: not what the facts count
    return m;
}

// Throws on an unknown key, so a missing product fails the test instead of passing on default
// values. The reference points into the facts given: with a temporary, as in
// factsOf(agentFactsOf(...), "older").updateWaiting, it may be used only within the same
// statement.
const diagnostic::ProductFacts& factsOf(const diagnostic::AgentFacts& facts, const std::string& key) {
    for (const auto& p : facts.products)
        if (p.key == key) return p;
    throw std::runtime_error("no facts of " + key);
}

// Both halves give no products, for different reasons: first there is no account, then there is an
// account but no catalogue. connected tells the two apart.
TEST(AgentFacts, SignedOutOrWithoutCatalogue) {
    ui::Session s;
    s.agentVersion = "1.4.2";
    s.products = {product("a", R"(["vst3"])")};
    s.migration = migrationOf(2, {{"sonwick", "Sonwick", false, false, 0}, {"calvenor", "Calvenor", true, false, 0},
                                  {"quorvel", "Quorvel", false, false, 3}},
                              5);
    auto facts = agentFactsOf(s, true, true, "1.1.0", true, nullptr);
    EXPECT_FALSE(facts.connected);
    EXPECT_TRUE(facts.known);
    EXPECT_TRUE(facts.agentReached);
    EXPECT_TRUE(facts.agentAsked);
    EXPECT_EQ(facts.agentVersion, "1.4.2");
    EXPECT_EQ(facts.latestVersion, "1.1.0");
    EXPECT_TRUE(facts.products.empty());
    EXPECT_TRUE(facts.versions.empty());
    EXPECT_EQ(facts.migrationWaiting, std::vector<std::string>{"Sonwick"});  // the done and the skipped item do not wait
    EXPECT_EQ(facts.migrationCount, 5);

    // Replaces the whole session, so the migration from the first half is gone as well.
    s = signedIn();
    s.products = {product("a", R"(["vst3"])")};
    s.catalogueAvailable = false;
    facts = agentFactsOf(s, false, true, {}, true, nullptr);
    EXPECT_TRUE(facts.connected);
    EXPECT_FALSE(facts.agentReached);
    EXPECT_TRUE(facts.products.empty());
    EXPECT_TRUE(facts.versions.empty());

    EXPECT_FALSE(diagnostic::AgentFacts{}.known);  // no provider: unset
}

// Waiting items are listed in states 2, 4 and 7 and in no other state of the table. State 4 comes
// twice because the cause matters there: 8 reports the service as missing, 2 does not, and the
// item waits either way.
TEST(AgentFacts, MigrationMembers) {
    const struct {
        int state;
        int cause;
        bool serviceMissing;
        bool waitingListed;
    } cases[] = {{0, 0, false, false}, {2, 0, false, true}, {3, 0, false, false}, {4, 8, true, true},
                 {4, 2, false, true},  {5, 0, false, false}, {6, 0, false, false}, {7, 0, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        ui::Session s;
        s.migration = migrationOf(c.state, {{"sonwick", "Sonwick", false, false, 0}}, 3);
        s.migration.cause = c.cause;
        const auto facts = agentFactsOf(s, true, true, {}, true, nullptr);
        EXPECT_EQ(facts.migrationServiceMissing, c.serviceMissing);
        EXPECT_EQ(facts.migrationWaiting.size(), c.waitingListed ? 1u : 0u);
        // The count follows the list: 3 failures are reported only where something waits,
        // otherwise 0.
        EXPECT_EQ(facts.migrationCount, c.waitingListed ? 3 : 0);
    }
    ui::Session none;
    none.migration = migrationOf(2, {{"sonwick", "Sonwick", true, false, 0}}, 3);
    EXPECT_EQ(agentFactsOf(none, true, true, {}, true, nullptr).migrationCount, 0);  // nothing waits: no count
}

// Each product stands for one rule and is named after it. The records are at version 2.0, so a
// copy at 1.0 is behind and one at 2.0 is current, unless a migration or a block steps in.
TEST(AgentFacts, Products) {
    auto s = signedIn();
    s.products = {product("older", R"(["vst3"])"),           product("partly", R"(["vst3", "clap"])"),
                  product("foreign", R"(["vst3", "clap"])"), product("migrating", R"(["vst3", "clap"])"),
                  product("held", R"(["vst3"])"),            product("odd", R"(["vst3"])"),
                  product("full", R"(["vst3"])"),            product("byId", R"(["vst3"])", "store-id-9")};
    s.products.push_back(ui::ProductState{"Bare", "bare", json(R"({"version": 3})"), true});  // no installation
    // "partly" has its vst3 but no clap copy, which makes clap its missing format. The last copy
    // carries the product id "store-id-9", not the key "byId".
    s.installed.copies = {copy("older", "vst3", "1.0"),   copy("partly", "vst3", "2.0"),
                          copy("foreign", "vst3", "2.0", false), copy("migrating", "vst3", "1.0"),
                          copy("held", "vst3", "1.0"),    copy("odd", "vst3", "1.0"),
                          copy("full", "vst3", "1.0"),    copy("store-id-9", "vst3", "1.0")};
    s.migration = migrationOf(2, {{"x", "MIGRATING NAME", false, false, 0}});
    // A product listed here is left to the migration: its 1.0 copy and its missing clap are not
    // reported as an update or a missing format.
    s.migration.products = {"migrating"};
    // The text holds a cause word and an optional format, followed by the number of tries and, if
    // there is one, the failure's own words. "chosen-folder clap" with 4 gives cause
    // chosen-folder, format clap and 4 tries; "disk-full" leaves the format empty.
    const BlockedInstalls blocked = {{"held", {"held-or-refused vst3", 3, "what the failure said"}},
                                     {"odd", {"not-a-cause vst2", 2}},
                                     {"full", {"disk-full", 1}},
                                     {"store-id-9", {"chosen-folder clap", 4}},
                                     {"partly", {"", 9}}};  // an empty text blocks nothing

    const auto facts = agentFactsOf(s, true, true, "1.1.0", true, &blocked);
    // The bare product gets facts too, so the count is 9. The ASSERT guards the indexing below.
    ASSERT_EQ(facts.products.size(), s.products.size());
    EXPECT_EQ(facts.products[0].key, "older");  // catalogue order
    EXPECT_EQ(facts.products[0].name, "older name");

    EXPECT_TRUE(factsOf(facts, "older").updateWaiting);
    EXPECT_TRUE(factsOf(facts, "older").missingFormats.empty());
    EXPECT_FALSE(factsOf(facts, "partly").updateWaiting);
    EXPECT_EQ(factsOf(facts, "partly").missingFormats, std::vector<std::string>{"clap"});
    EXPECT_EQ(factsOf(facts, "partly").blockCause, "");
    EXPECT_TRUE(factsOf(facts, "foreign").missingFormats.empty());  // only other installers' copies

    const auto& migrating = factsOf(facts, "migrating");
    EXPECT_FALSE(migrating.updateWaiting);  // the migration lists it
    EXPECT_TRUE(migrating.missingFormats.empty());
    EXPECT_TRUE(migrating.migrationPending);  // its item waits, named without regard to case
    EXPECT_FALSE(factsOf(facts, "older").migrationPending);

    const auto& held = factsOf(facts, "held");
    EXPECT_EQ(held.blockCause, "held-or-refused");
    EXPECT_EQ(held.blockFormat, "vst3");
    EXPECT_EQ(held.blockTries, 3);
    EXPECT_EQ(held.blockSaid, "what the failure said");
    // The copy is at 1.0 and would be waiting for 2.0, but a blocked install is not reported as
    // waiting.
    EXPECT_FALSE(held.updateWaiting);
    const auto& odd = factsOf(facts, "odd");
    // A word that is no known cause is dropped, while the format and the tries beside it are kept,
    // and the block still holds the update back.
    EXPECT_EQ(odd.blockCause, "");
    EXPECT_EQ(odd.blockFormat, "vst2");
    EXPECT_EQ(odd.blockTries, 2);
    EXPECT_FALSE(odd.updateWaiting);
    const auto& full = factsOf(facts, "full");
    EXPECT_EQ(full.blockCause, "disk-full");
    EXPECT_EQ(full.blockFormat, "");
    const auto& byId = factsOf(facts, "byId");  // found by the record's product id
    EXPECT_EQ(byId.blockCause, "chosen-folder");
    EXPECT_EQ(byId.blockFormat, "clap");
    EXPECT_EQ(byId.blockTries, 4);

    EXPECT_EQ(facts.versions.size(), 8u);  // the bare product's version is no text
    EXPECT_EQ(facts.versions.at("older"), "2.0");
    // count is used because at would throw for the missing key.
    EXPECT_EQ(facts.versions.count("bare"), 0u);

    // Installs that cannot run, or a store address that is not allowed, wait for nothing.
    EXPECT_FALSE(factsOf(agentFactsOf(s, true, true, {}, false, nullptr), "older").updateWaiting);
    // Plain http is enough to stop updates from waiting; the address is set back below so that the
    // later checks don't fail for this reason.
    s.origin = "http://store.nexory.localtest";
    EXPECT_FALSE(factsOf(agentFactsOf(s, true, true, {}, true, nullptr), "older").updateWaiting);
    // Without the record, nothing is blocked.
    s.origin = "https://store.nexory.localtest";
    EXPECT_EQ(factsOf(agentFactsOf(s, true, true, {}, true, nullptr), "held").blockCause, "");
    // The same session without the blocks: held now waits for its update, so the block alone had
    // kept it back.
    EXPECT_TRUE(factsOf(agentFactsOf(s, true, true, {}, true, nullptr), "held").updateWaiting);
    // A migration that is done leaves nothing pending.
    s.migration.state = 6;
    EXPECT_FALSE(factsOf(agentFactsOf(s, true, true, {}, true, nullptr), "migrating").migrationPending);
}

// A product is damaged where the installation says it is installed and a
// copy of it no longer passes its signature check.
TEST(AgentFacts, DamagedCopiesOfInstalledProducts) {
    // One damaged copy is enough: broken has a sound vst3 and a damaged clap. The copies are at
    // 2.0 like the records, so no update plays a part.
    auto s = signedIn();
    s.products = {product("broken", R"(["vst3", "clap"])"), product("sound", R"(["vst3"])"),
                  product("excluded", R"(["vst3"])"), product("byId", R"(["vst3"])", "store-id-9")};
    auto damagedCopy = [](const juce::String& id, const char* format) {
        auto c = copy(id, format, "2.0");
        c.damaged = true;
        return c;
    };
    s.installed.copies = {copy("broken", "vst3", "2.0"), damagedCopy("broken", "clap"), copy("sound", "vst3", "2.0"),
                          damagedCopy("excluded", "vst3"), damagedCopy("store-id-9", "vst3")};
    // Index 3 is the copy of "excluded" in the list above; the two have to be changed together.
    s.installed.copies[3].excluded = true;
    const auto facts = agentFactsOf(s, true, true, {}, true, nullptr);
    EXPECT_TRUE(factsOf(facts, "broken").damaged);
    EXPECT_FALSE(factsOf(facts, "sound").damaged);
    EXPECT_FALSE(factsOf(facts, "excluded").damaged);  // never an installation of the product
    EXPECT_TRUE(factsOf(facts, "byId").damaged);       // by the installation's product id
    // Before the inventory has looked nothing is installed, so nothing is damaged.
    s.installed.known = false;
    EXPECT_FALSE(factsOf(agentFactsOf(s, true, true, {}, true, nullptr), "broken").damaged);
}

// The key is looked up first, then the product id. When the key's entry gives no cause, the id's
// entry is taken whole: format vst3 and 5 tries, not the vst2 and 1 of the first.
TEST(AgentFacts, TheFirstLookupWithACauseWins) {
    auto s = signedIn();
    s.products = {product("key", R"(["vst3"])", "id")};
    // By key: no cause word, so the entry of the product id may still give one.
    const BlockedInstalls blocked = {{"key", {"nonsense vst2", 1}}, {"id", {"link vst3", 5}}};
    const auto facts = agentFactsOf(s, true, true, {}, true, &blocked);
    EXPECT_EQ(facts.products[0].blockCause, "link");
    EXPECT_EQ(facts.products[0].blockFormat, "vst3");
    EXPECT_EQ(facts.products[0].blockTries, 5);
    // Now both entries name a cause, and the one under the key is used.
    const BlockedInstalls both = {{"key", {"security vst2", 1}}, {"id", {"link vst3", 5}}};
    EXPECT_EQ(agentFactsOf(s, true, true, {}, true, &both).products[0].blockCause, "security");
}

}  // namespace
