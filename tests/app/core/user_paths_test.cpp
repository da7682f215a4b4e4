/*
 * Compares the whole text that redactUserPaths returns with the expected one: the reader's own
 * profile folder becomes "~", another user's becomes "~other", and Public and Shared stay as they
 * are. The table passes the home folder as an argument. The fixture test leaves it out, so the
 * function itself has to find the folder of the account in force.
 */
#include "app/core/user_paths.h"

#include <gtest/gtest.h>


#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

using torva::nexory::redactUserPaths;

TEST(RedactUserPaths, Table) {
    const std::string home = "C:\\Users\\alice";
    struct Case {
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"C:\\Users\\Bob\\x", "~other\\x"},
        {"C:\\Users\\Public\\x", "C:\\Users\\Public\\x"},
        {"C:\\Users\\Shared\\x", "C:\\Users\\Shared\\x"},
        {"C:\\Users\\alice\\Music\\a.wav", "~\\Music\\a.wav"},
        {"c:\\USERS\\Alice\\Music", "~\\Music"},                          // own home, any case
        {"see C:\\Users\\Bob\\a and C:\\Users\\Carol\\y", "see ~other\\a and ~other\\y"},
        {"C:\\Users\\John Smith\\x", "~other\\x"},                       // names may hold blanks
        {"C:\\Users\\Bob", "~other"},
        // A name never runs past a line break or a quote into the next path.
        {"C:\\Users\\Bob\nC:\\Users\\Carol\\x", "~other\n~other\\x"},
        {"\"C:\\Users\\Bob\" \"C:\\Users\\Carol\"", "\"~other\" \"~other\""},
        {"/Users/bob/Library/x", "~other/Library/x"},
        {"/Users/Shared/x /Users/dave", "/Users/Shared/x ~other"},
        {"C:/Users/Bob/x", "C:~other/x"},                                // "/Users/" is looked for first
        {"C:\\Users\\Public\\C:\\Users\\Eve", "C:\\Users\\Public\\~other"},
        {"c:\\users\\bob\\x", "c:\\users\\bob\\x"},                      // other users' prefixes are exact case
        {"nothing here", "nothing here"},
    };
    for (const Case& c : cases) EXPECT_EQ(redactUserPaths(c.text, home), c.result) << c.text;
}

// A home as short as "C:\" would match the start of every path on that drive and turn "C:\x" into
// "~x".
TEST(RedactUserPaths, ShortHomeFolderIsNotReplaced) {
    EXPECT_EQ(redactUserPaths("C:\\x and c:\\y", "C:\\"), "C:\\x and c:\\y");
}

class RedactCurrentUser : public testing_support::MachineTest {};

TEST_F(RedactCurrentUser, UsesTheCurrentProfileFolder) {
    // The account has to be in force before the call, which names no home folder.
    const testing_support::ScopedAccount alice("alice");
    EXPECT_EQ(redactUserPaths("C:\\USERS\\ALICE\\Documents and C:\\Users\\Bob"), "~\\Documents and ~other");
}

}  // namespace
