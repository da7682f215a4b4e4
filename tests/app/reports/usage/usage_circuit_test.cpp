// The circuit the stored counts belong to and the anonymous pseudonym.
#include "tests/app/reports/usage/usage_test_support.h"

namespace usage_testing {
namespace {

// Checks how the sender ties the stored counts to one circuit, whose name it keeps in
// usage-account, and how it draws and renews the anonymous pseudonym. circuit() compares the name
// it is given with the stored one and erases the former circuit's files when they differ. It
// returns 0 when settled, 1 when the erasing failed and 2 when the stored name cannot be read. The
// tests hold the sender's state mutex while calling circuit() and pseudonym() directly, and do any
// signing in before taking it.
class UsageCircuit : public UsageMachine {
protected:
    // Puts back all four files a switch may erase, so each switch has something to act on. The
    // identifier files hold filler, as only their presence is checked.
    void storeSomething() {
        write(dataPath("usage-days.json"), R"({"v":1,"days":{}})");
        write(dataPath("usage-queue.json"), R"({"v":1,"days":{}})");
        write(dataPath("usage-id"), "account id file");
        write(dataPath("usage-id-anonymous"), "pseudonym file");
    }
};

TEST_F(UsageCircuit, ASwitchOfCircuitErasesWhatTheFormerOneKept) {
    auto sender = makeSender();
    const std::string account = "assist " + ada();
    std::lock_guard lock(sender->stateMutex());
    // Nothing is stored yet, so the first call simply records the name.
    EXPECT_EQ(sender->circuit(account, true), 0);
    EXPECT_EQ(read(dataPath("usage-account")), account);
    storeSomething();
    EXPECT_EQ(sender->circuit(account, true), 0);  // unchanged: nothing erased
    EXPECT_TRUE(exists(dataPath("usage-days.json")));

    EXPECT_EQ(sender->circuit("anonymous", false), 0);
    EXPECT_FALSE(exists(dataPath("usage-days.json")));
    EXPECT_FALSE(exists(dataPath("usage-queue.json")));
    // A switch spares the identifier of the circuit it enters: the account's goes here and the
    // pseudonym stays, and the switch back below does the reverse.
    EXPECT_FALSE(exists(dataPath("usage-id")));
    EXPECT_TRUE(exists(dataPath("usage-id-anonymous")));
    EXPECT_TRUE(log->has("usage: another circuit (anonymous), the counters and the queue erased"));
    EXPECT_EQ(read(dataPath("usage-account")), "anonymous");

    storeSomething();
    EXPECT_EQ(sender->circuit(account, true), 0);
    EXPECT_FALSE(exists(dataPath("usage-id-anonymous")));
    EXPECT_TRUE(exists(dataPath("usage-id")));
    // The log names only the word before the space, not the account identifier after it.
    EXPECT_TRUE(log->has("usage: another circuit (assist), the counters and the queue erased"));

    // No circuit: the file goes with the data.
    EXPECT_EQ(sender->circuit("", false), 0);
    EXPECT_FALSE(exists(dataPath("usage-account")));
}

TEST_F(UsageCircuit, AnUnfinishedPurgeErasesBothIdentifiersEvenOnAnUnchangedCircuit) {
    write(privacyPath("purge-pending"), "");
    // The stored name equals the one asked for, so only the pending marker can cause the erasing.
    write(dataPath("usage-account"), "anonymous");
    storeSomething();
    auto sender = makeSender();
    std::lock_guard lock(sender->stateMutex());
    EXPECT_EQ(sender->circuit("anonymous", false), 0);
    EXPECT_FALSE(exists(dataPath("usage-id")));
    EXPECT_FALSE(exists(dataPath("usage-id-anonymous")));
    // The marker goes once the purge is done; left behind, it would cause another.
    EXPECT_FALSE(exists(privacyPath("purge-pending")));
    EXPECT_EQ(read(dataPath("usage-account")), "anonymous");
}

TEST_F(UsageCircuit, AnUnreadableCircuitFileHoldsTheCounts) {
    write(dataPath("usage-account"), std::string(200, 'a'));
    storeSomething();
    auto sender = makeSender();
    std::lock_guard lock(sender->stateMutex());
    EXPECT_EQ(sender->circuit("anonymous", false), 2);
    EXPECT_TRUE(exists(dataPath("usage-days.json")));

    // A purge that fails keeps the former circuit's files: not settled.
    std::filesystem::remove(machine.host(dataPath("usage-account")));
    // A readable name of another circuit, so the next call gets past reading and tries to erase.
    write(dataPath("usage-account"), "assist " + ada());
    // Makes a folder with something in it and gives it the name of the counts file, so that
    // deleting that file fails. The real file must go first, as it holds the name.
    write(dataPath("usage-days.json.held") + "\\x", "");
    std::filesystem::remove(machine.host(dataPath("usage-days.json")));
    std::filesystem::rename(machine.host(dataPath("usage-days.json.held")), machine.host(dataPath("usage-days.json")));
    EXPECT_EQ(sender->circuit("anonymous", false), 1);
    EXPECT_TRUE(log->has("usage: another circuit held, what the former one kept is not erased yet"));
}

TEST_F(UsageCircuit, ThePseudonymLives395DaysFromItsDrawing) {
    auto sender = makeSender();
    signIn(*sender, true);
    std::lock_guard lock(sender->stateMutex());
    const std::string first = sender->pseudonym(march20noon);
    EXPECT_TRUE(isUsageId(first));
    EXPECT_EQ(read(dataPath("usage-id-anonymous")), first + " " + std::to_string(march20noon));
    // Use does not renew the pseudonym: at 394 days it is unchanged, and at 395 days from the
    // first drawing it is replaced.
    EXPECT_EQ(sender->pseudonym(march20noon + 394 * day), first);

    const std::string later = sender->pseudonym(march20noon + 395 * day);
    EXPECT_NE(later, first);
    EXPECT_TRUE(log->has("usage: usage-id-anonymous drawn again"));

    write(dataPath("usage-id-anonymous"), first + " " + std::to_string(march20noon + 2 * day));  // drawn in the future
    EXPECT_NE(sender->pseudonym(march20noon), first);
}

TEST_F(UsageCircuit, APseudonymEqualToAnAccountsUsageIdIsDrawnAgain) {
    auto sender = makeSender();
    signIn(*sender, true);
    const std::string taken = sender->records().at(ada()).usageId;
    // The drawing time is recent and the identifier well formed, so only the clash with the
    // account's identifier can force a new one.
    write(dataPath("usage-id-anonymous"), taken + " " + std::to_string(march20noon));
    std::lock_guard lock(sender->stateMutex());
    const std::string drawn = sender->pseudonym(march20noon + 60);
    EXPECT_NE(drawn, taken);
    EXPECT_TRUE(isUsageId(drawn));
    EXPECT_NE(sender->newUsageId(), drawn);
}

}  // namespace
}  // namespace usage_testing
