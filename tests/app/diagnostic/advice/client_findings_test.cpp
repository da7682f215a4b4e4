// The client findings over synthetic reports and agent facts: each rule,
// the choice filter, the pick of three and the DAWs offered.
#include <gtest/gtest.h>

#include <string>

#include "app/diagnostic/advice/client_advice.h"
#include "app/diagnostic/base/options.h"

namespace {

namespace d = torva::nexory::diagnostic;

// The sections text becomes the value of the "sections" member as it stands. If it doesn't parse,
// juce::JSON::parse gives back a void var and raises no error, so a typo in a case that expects ""
// would go unnoticed.
juce::var report(const std::string& sections) {
    return juce::JSON::parse(juce::String::fromUTF8(("{\"sections\": " + sections + "}").c_str()));
}

// Flattens the advice into one string, so a single comparison checks content, order and the lack
// of extras. An advice with a product id reads "plugin-damaged/quorvel", one with only a product
// name "logic-place=Logic", and one with neither just its code name. The id wins when both are
// set.
std::string names(const d::Findings& findings) {
    std::string joined;
    for (const auto& advice : findings.clientAdvice)
        joined += (joined.empty() ? "" : " ") + std::string(d::clientAdviceName(advice.code)) +
                  (advice.productId.empty() ? "" : "/" + advice.productId) + (advice.product.empty() || !advice.productId.empty() ? "" : "=" + advice.product);
    return joined;
}

// Sets just the key and the name, so each test switches on the one fact its rule needs and leaves
// the others at their defaults.
d::ProductFacts product(const char* key, const char* name) {
    d::ProductFacts facts;
    facts.key = key;
    facts.name = name;
    return facts;
}

// The product key is written to both product and productId; tests that must tell the two apart set
// them afterwards. agentFacts is optional and has to be emplaced before its members are written,
// while a plain d::Options{} stands for a run without any agent facts.
d::Options withFacts(int choice = 0, const char* productKey = "") {
    d::Options options;
    options.choice = choice;
    options.product = productKey;
    options.productId = productKey;
    options.agentFacts.emplace();
    options.agentFacts->known = true;
    return options;
}

// The table pins the limits from both sides. A clock offset of 60.0 seconds gives nothing while
// -61 and 100 give "clock", so the sign does not matter; 3.0 GB free gives nothing while 2.9 gives
// "disk-full". Since names keeps the order, "firewall clock" also fixes which advice comes first.
TEST(ClientFindings, RulesOfTheApplicationNetworkAndComputer) {
    // Sets agentAsked but not agentReached, which is the difference the agent rows turn on;
    // answeredBefore is the copy that has both.
    d::Options reached = withFacts();
    reached.agentFacts->agentAsked = true;
    // The version the report's app version is compared with: 1.0.64 gives "nexory-old", 1.0.65
    // gives nothing.
    reached.agentFacts->latestVersion = "1.0.65";
    // The last request reached the agent, which has stopped since.
    d::Options answeredBefore = reached;
    answeredBefore.agentFacts->agentReached = true;
    struct Case {
        const char* sections;
        // A reference member, so rows can share the two named options without copying them. The
        // d::Options{} temporaries in other rows live as long as the array, because brace
        // initialization of an aggregate extends their lifetime; building a Case with parentheses
        // or in a function would not.
        const d::Options& options;
        const char* expected;
    } cases[] = {
        {R"({"nexory": {"app": {"present": false}, "agent": {"stale": true}}})", reached, "nexory-damaged"},
        {R"({"nexory": {"app": {"version": "1.0.65"}, "agent": {"stale": true}}})", reached, "agent-stale"},
        {R"({"nexory": {"app": {"version": "1.0.65"}, "agent": {"running": false}}})", reached, "agent-stopped"},
        {R"({"nexory": {"agent": {"running": false}}})", d::Options{}, ""},
        {R"({"nexory": {"app": {"version": "1.0.65"}, "agent": {"running": false}}})", answeredBefore, "agent-stopped"},
        {R"({"nexory": {"app": {"version": "1.0.65"}, "agent": {"running": true}}})", answeredBefore, ""},
        // A process of the agent's name runs (another copy's), its service is stopped.
        {R"({"nexory": {"app": {"version": "1.0.65"}, "agent": {"running": true, "state": "stopped"}}})", answeredBefore,
         "agent-stopped"},
        {R"({"nexory": {"app": {"version": "1.0.65"}, "agent": {"running": true, "state": "running"}}})", answeredBefore, ""},
        {R"({"nexory": {"app": {"version": "1.0.64"}}})", reached, "nexory-old"},
        {R"({"nexory": {"app": {"version": "1.0.65"}, "service": {"state": "service-installed",
             "background": "requires-approval"}}})", reached, "service-off"},
        {R"({"network": {"dns": {"resolved": true}, "https": {"error": "timeout"}}})", d::Options{}, "offline"},
        {R"({"network": {"https": {"error": "certificate"}}})", d::Options{}, ""},
        {R"({"network": {"dns": {"localAddress": true, "resolved": false}}})", d::Options{}, ""},
        {R"({"network": {"clockOffsetSeconds": 60.0}})", d::Options{}, ""},
        {R"({"network": {"clockOffsetSeconds": -61, "firewall": {"blocksNexory": true}}})", d::Options{}, "firewall clock"},
        {R"({"computer": {"diskFreeGb": 3.0}})", d::Options{}, ""},
        {R"({"computer": {"diskFreeGb": 2.9}})", d::Options{}, "disk-full"},
        {R"({"daws": {"installed": [{"id": "logic", "place": "desktop", "running": true}]}})", d::Options{}, "logic-place=Logic"},
        {R"({"daws": {"installed": [{"id": "garageband", "place": "trash"}]}})", d::Options{}, ""},
        {R"({"daws": {"installed": [{"id": "garageband", "place": "downloads"}, {"id": "logic", "place": "applications"}]}})",
         d::Options{}, ""},
        // Five candidates: the three lowest codes.
        {R"({"nexory": {"app": {"present": false}}, "computer": {"diskFreeGb": 1},
             "network": {"https": {"error": "timeout"}, "clockOffsetSeconds": 100}})",
         d::Options{}, "nexory-damaged offline clock"},
    };
    // The sections text is printed on failure, since the rows have no names of their own.
    for (const auto& c : cases) EXPECT_EQ(names(d::clientFindings(report(c.sections), c.options)), c.expected) << c.sections;

    // A free space below zero still counts as a full disk, but the amount shown to the client
    // stops at 0.
    const auto disk = d::clientFindings(report(R"({"computer": {"diskFreeGb": -1}})"), d::Options{});
    // Has to be an ASSERT: with an EXPECT the test would go on and index an empty vector.
    ASSERT_EQ(disk.clientAdvice.size(), 1u);
    EXPECT_EQ(disk.clientAdvice[0].freeGb, 0);
    // The amount is cut, not rounded: 2.9 becomes 2. Rounding would tell the client 3, the very
    // amount at which no advice is given.
    EXPECT_EQ(d::clientFindings(report(R"({"computer": {"diskFreeGb": 2.9}})"), {}).clientAdvice[0].freeGb, 2);
}

// The report and the facts stay the same through the table and hold findings about four products,
// so a changed result comes from the choice and the product alone. With choice 0 no product advice
// appears, with 2 it comes without a product being named, and with 1 it is limited to the named
// product; "offline" belongs to no product and passes each time.
TEST(ClientFindings, ProductRulesAndTheChoiceFilter) {
    // The names here differ in case from those in the facts: "PELLIMAR" still matches pellimar,
    // and "calvenor" comes out as "Calvenor". The roots entry shares format and place with the
    // PELLIMAR entry, which is how that advice gets its folder.
    const char* sections = R"({
        "nexory": {"migration": [{"name": "calvenor", "state": "aside"}]},
        "plugins": {
            "duplicates": [{"product": "sonwick", "formerAndHarbelle": true, "copies": [{"edition": "former"}]}],
            "ours": [{"edition": "harbelle", "product": "quorvel", "signature": "invalid"}],
            "others": {"listAll": [{"name": "PELLIMAR", "format": "vst3", "place": "system-folder"}]},
            "roots": [{"format": "vst3", "place": "system-folder", "folder": "C:\\VST3"}]},
        "network": {"https": {"error": "timeout"}}})";
    d::Options options = withFacts();
    options.agentFacts->connected = true;
    auto sonwick = product("sonwick", "Sonwick");
    sonwick.migrationPending = true;
    auto quorvel = product("quorvel", "Quorvel");
    quorvel.damaged = true;
    // Both facts are set on purpose: while damaged holds, "plugin-old" must stay out of the
    // result.
    quorvel.updateWaiting = true;
    auto calvenor = product("calvenor", "Calvenor");
    calvenor.blockCause = "disk-full";
    calvenor.blockFormat = "vst2";
    calvenor.blockSaid = "what the failure said";
    auto pellimar = product("pellimar", "Pellimar");
    // Two formats are missing, but the report shows another's file for vst3 only, so the advice
    // has to name vst3 and not clap.
    pellimar.missingFormats = {"vst3", "clap"};
    // The order matters further down, where products[1] is taken to be quorvel.
    options.agentFacts->products = {sonwick, quorvel, calvenor, pellimar};

    struct Case {
        int choice;
        const char* product;
        const char* expected;
    } cases[] = {
        {0, "", "offline"},
        {2, "", "offline former-there/sonwick migration-unfinished=Calvenor"},
        {1, "quorvel", "offline plugin-damaged/quorvel"},
        {1, "calvenor", "offline migration-unfinished=Calvenor install-blocked/calvenor"},
        {1, "pellimar", "offline format-taken/pellimar"},
    };
    for (const auto& c : cases) {
        options.choice = c.choice;
        options.product = c.product;
        // All three fields are written on each pass because options is shared; a leftover product
        // from the row before would change the filter.
        options.productId = c.product;
        EXPECT_EQ(names(d::clientFindings(report(sections), options)), c.expected) << c.choice << " " << c.product;
    }

    options.choice = 1;
    options.product = options.productId = "pellimar";
    // back() picks the product advice, which follows "offline" in the list. The copy is needed, as
    // the findings it comes from are a temporary that ends with this statement.
    const auto taken = d::clientFindings(report(sections), options).clientAdvice.back();
    EXPECT_EQ(taken.format, "vst3");
    EXPECT_EQ(taken.place, "system-folder");
    // Both literals mean C:\VST3: here C++ undoes the doubled backslash, in the raw string above
    // the JSON parser does.
    EXPECT_EQ(taken.folder, "C:\\VST3");

    // A blocked install's tip carries what its failure said, for the tip to say it again.
    options.product = options.productId = "calvenor";
    const auto blocked = d::clientFindings(report(sections), options).clientAdvice.back();
    EXPECT_EQ(d::clientAdviceName(blocked.code), std::string("install-blocked"));
    EXPECT_EQ(blocked.said, "what the failure said");

    // A damaged plug-in takes the place of its own "old" advice; the next candidate fills it.
    options.product = options.productId = "quorvel";
    // Only the fact is cleared; the report still lists quorvel's signature as invalid. That the
    // advice turns into "plugin-old" shows the fact decides, not the report entry.
    options.agentFacts->products[1].damaged = false;
    EXPECT_EQ(names(d::clientFindings(report(sections), options)), "offline plugin-old/quorvel");
}

// With choice 1 the advice appears only if the product id is among the waiting ones, compared
// without regard to case: "Quorvel" finds "quorvel", "calvenor" finds nothing. With 0 or 2 no
// product is asked about and any waiting migration is enough.
TEST(ClientFindings, PendingMigrationsFollowTheQuestion) {
    d::Options options = withFacts();
    options.agentFacts->migrationWaiting = {"sonwick", "quorvel"};
    // A count below zero is not passed on; the advice carries 0.
    options.agentFacts->migrationCount = -2;
    struct Case {
        int choice;
        const char* productId;
        bool proposed;
    } cases[] = {{2, "", true}, {1, "Quorvel", true}, {1, "calvenor", false}, {0, "", true}};
    for (const auto& c : cases) {
        options.choice = c.choice;
        options.productId = c.productId;
        // Left empty so that the match can come from productId alone.
        options.product = "";
        // An empty report, so the advice can only stem from the agent facts.
        const auto found = d::clientFindings(report("{}"), options);
        EXPECT_EQ(names(found), c.proposed ? "migration-not-done" : "") << c.choice << c.productId;
        if (c.proposed) EXPECT_EQ(found.clientAdvice[0].count, 0);
    }
}

// An unreadable part makes the findings incomplete when it lies in a main section: "crashes" is
// one, "audio" is not.
TEST(ClientFindings, IncompleteWhenAMainSectionMissesAPart) {
    EXPECT_TRUE(d::clientFindings(report(R"({"crashes": {"unreadablePart": {"unreadable": "timeout"}}})"), {}).incomplete);
    EXPECT_FALSE(d::clientFindings(report(R"({"audio": {"unreadablePart": {"unreadable": "timeout"}}})"), {}).incomplete);
}

TEST(ClientFindings, DawChoices) {
    // Joins the ids in the order offered, so an empty string means that there is nothing for the
    // client to choose.
    const auto choices = [](const char* installed) {
        std::string joined;
        for (const auto& choice : d::dawChoices(juce::JSON::parse(juce::String("{\"installed\": ") + installed + "}")))
            joined += (joined.empty() ? "" : ", ") + choice.id;
        return joined;
    };
    // Exactly one DAW is running, which settles the question although two are installed.
    EXPECT_EQ(choices(R"([{"id": "live", "running": true}, {"id": "reaper"}])"), "");
    // None is running, so both are offered, and not in the order of the input.
    EXPECT_EQ(choices(R"([{"id": "reaper"}, {"id": "live"}])"), "live, reaper");
    // The two reaper entries are offered once. As one of them runs and live runs too, no single
    // running DAW settles it, and bitwig is offered as well though it is not running.
    EXPECT_EQ(choices(R"([{"id": "reaper"}, {"id": "reaper", "running": true}, {"id": "live", "running": true},
                          {"id": "bitwig"}])"),
              "live, reaper, bitwig");
    // The unknown id and the copy in the trash drop out first; reaper alone is left, and one DAW
    // is no choice.
    EXPECT_EQ(choices(R"([{"id": "reaper"}, {"id": "unknown"}, {"id": "live", "place": "trash"}])"), "");
    // The numbers are pinned because the pick of three goes by the lowest codes: renumbering
    // changes which advice the client sees.
    EXPECT_STREQ(d::clientAdviceName(20), "disk-full");
    EXPECT_STREQ(d::clientAdviceName(19), "plugin-old");
}

}  // namespace
