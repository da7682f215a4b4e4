// The status a pass's posts leave: busy and the two failure flags derived
// from the phase and the message, the failure kind given or read from the
// message, and the version kept across posts that carry none.
#include <gtest/gtest.h>

#include "app/update/update_status.h"

namespace {

using namespace torva::nexory;
using namespace torva::nexory::updates;
using Phase = AppUpdatePhase;

// Each row makes one post on a fresh status. A given kind counts only when the phase is failed:
// "ignored" on an installing post ends as an empty errorKind, while "downloadFailed" on a failed
// one is kept.
TEST(UpdateStatus, FlagsAndKindsFromTheMessage) {
    struct Row {
        Phase phase;
        const char* message;
        const char* kind;
        bool busy, afterOffer, refused;
        // With no kind given, a failed post takes it from its message: notInstalled gives "other",
        // while cannotCheck and unknown text give an empty kind and neither flag.
        const char* errorKind;
    };
    const Row rows[] = {
        {Phase::downloading, texts::updating, nullptr, true, false, false, ""},
        {Phase::installing, texts::installing, "ignored", true, false, false, ""},
        {Phase::waiting, texts::waitDaw, nullptr, false, false, false, ""},
        {Phase::failed, texts::notInstalled, "downloadFailed", false, true, false, "downloadFailed"},
        {Phase::failed, texts::notInstalled, nullptr, false, true, false, "other"},
        {Phase::failed, texts::newerUnusable, nullptr, false, true, true, "newerUnusable"},
        {Phase::failed, texts::untrusted, nullptr, false, false, true, "feedSignature"},
        {Phase::failed, texts::wrongInstall, nullptr, false, false, true, "wrongInstallation"},
        {Phase::failed, texts::cannotCheck, nullptr, false, false, false, ""},
        {Phase::failed, "Serveur injoignable", nullptr, false, false, false, ""},
    };
    for (const auto& row : rows) {
        AppUpdateStatus status;
        // Rows expecting an empty kind pass only if setStatus clears what an earlier post left
        // here.
        status.errorKind = "stale";
        setStatus(status, row.phase, row.message, 0.5, row.kind);
        EXPECT_EQ(status.busy, row.busy) << row.message;
        EXPECT_EQ(status.failedAfterOffer, row.afterOffer) << row.message;
        EXPECT_EQ(status.refused, row.refused) << row.message;
        EXPECT_EQ(status.errorKind, row.errorKind) << row.message;
        EXPECT_EQ(status.progress, 0.5);
    }
}

// The posts build on one status, so their order matters.
TEST(UpdateStatus, TheVersionAcrossPosts) {
    AppUpdateStatus status;
    applyPost(status, {Phase::downloading, texts::updating, 0.0, "1.0.65", nullptr, true});
    EXPECT_EQ(status.version, "1.0.65");
    EXPECT_TRUE(status.agentUpdated);
    // An empty version means the post carries none and the old one stays. agentUpdated is not kept
    // that way: false here clears the true of the first post.
    applyPost(status, {Phase::downloading, texts::downloading, 0.4, "", nullptr, false});
    EXPECT_EQ(status.version, "1.0.65") << "a progress post keeps the version";
    EXPECT_FALSE(status.agentUpdated);
    applyPost(status, {Phase::failed, texts::notInstalled, -1.0, "", "downloadFailed", false});
    EXPECT_EQ(status.version, "1.0.65") << "a failure keeps it";
    // An upToDate post clears the version even though this one carries "1.0.66".
    applyPost(status, {Phase::upToDate, texts::upToDate, 1.0, "1.0.66", nullptr, false});
    EXPECT_TRUE(status.version.empty());
}

// The words are C strings, so EXPECT_STREQ compares their characters; EXPECT_EQ would compare
// pointers.
TEST(UpdateStatus, StoppedWords) {
    EXPECT_STREQ(stoppedWord(texts::cannotCheck), "cannot check");
    EXPECT_STREQ(stoppedWord(texts::untrusted), "untrusted feed");
    EXPECT_STREQ(stoppedWord(texts::wrongInstall), "update for another installation");
    EXPECT_STREQ(stoppedWord(texts::newerUnusable), "newer version left out of the feed");
    EXPECT_STREQ(stoppedWord(texts::notInstalled), "not installed");
}

}  // namespace
