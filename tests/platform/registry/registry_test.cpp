/*
 * Exercises the registry through its public calls: a key is created or opened under a root, values
 * are written and read through the returned handle, and failures are compared as Windows error
 * numbers. The earlier cases cover naming, types, buffer sizes, access rights, the two views and
 * user hives. The last ones work on the hive files in the machine's "registry" folder: a forked
 * helper takes the lock, writes a temporary file and stops before the rename, which shows that
 * later calls clear what a dead writer left but wait for a living one.
 */
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/host_state_file.h"
#include "platform/base/machine_standin.h"
#include "platform/files/files.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "support/temp_machine.h"

namespace {

using namespace platform;
using namespace platform::reg;

class RegistryTest : public testing_support::MachineTest {};

// ERROR_NO_MORE_ITEMS, the answer for the first index past the end, on which a loop over an
// enumeration stops.
constexpr WinCode noMoreItems = 259;
// ERROR_KEY_DELETED, the answer of a handle whose key has gone; a name that can't be found gives
// fileNotFound instead.
constexpr WinCode keyDeleted = 1018;

// A failure is recorded and an empty Key returned, so the test runs on. Whether the key existed
// before isn't checked.
Key created(Root root, const std::string& path, std::uint32_t access = allAccess) {
    auto k = createKey(root, path, access);
    EXPECT_TRUE(k) << path << " " << k.error();
    return k ? k->key : Key{};
}

// Takes ints so that character literals and numbers can stand in one list without casts; each is
// cut to eight bits.
std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<std::uint8_t> out;
    for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

TEST_F(RegistryTest, KeysAndValueNamesIgnoreCaseAndKeepTheirSpelling) {
    auto first = createKey(Root::localMachine, "SOFTWARE\\Harbelle\\Nexory", allAccess);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->existed);
    auto again = createKey(Root::localMachine, "software\\HARBELLE\\nexory", allAccess);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->existed);
    // The handle carries the spelling of the first creation, not the one used in this call.
    EXPECT_EQ(again->key.path, (std::vector<std::string>{"SOFTWARE", "Harbelle", "Nexory"}));

    ASSERT_EQ(setString(first->key, "DisplayVersion", "1.0.0"), 0u);
    ASSERT_EQ(setString(again->key, "displayversion", "2.0.0"), 0u);  // same value, replaced in place
    auto e = enumValue(first->key, 0);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, "DisplayVersion");
    EXPECT_EQ(*getString(first->key, "DISPLAYVERSION", 100), "2.0.0");
    // Nothing at index 1 shows that the write under the other spelling added no second value.
    EXPECT_EQ(enumValue(first->key, 1).error(), noMoreItems);

    EXPECT_EQ(openKey(Root::localMachine, "SOFTWARE\\Harbelle\\Missing", readAccess).error(), winerr::fileNotFound);
    EXPECT_EQ(deleteValue(first->key, "nothing"), winerr::fileNotFound);
    EXPECT_EQ(getValue(first->key, "nothing", rrfAny, 100).error, winerr::fileNotFound);
}

TEST_F(RegistryTest, ValuesKeepTypeOrderAndExactBytes) {
    const Key key = created(Root::localMachine, "SOFTWARE\\Test");
    const auto odd = bytes({1, 2, 3});
    const auto unterminated = bytes({'a', 0, 'b', 0});  // a REG_SZ written without its NUL
    ASSERT_EQ(setValueBytes(key, "Zeta", typeBinary, odd), 0u);
    ASSERT_EQ(setDword(key, "Alpha", 0x01020304), 0u);
    ASSERT_EQ(setValueBytes(key, "Raw", typeSz, unterminated), 0u);
    ASSERT_EQ(setMultiString(key, "List", {"one", "two"}), 0u);
    // The empty name is the key's default value; it is enumerated in its turn like the others.
    ASSERT_EQ(setString(key, "", "default value"), 0u);
    ASSERT_EQ(setString(key, "Zeta", "now text"), 0u);  // keeps its place, takes the new type

    const std::vector<std::pair<std::string, std::uint32_t>> order = {
        {"Zeta", typeSz}, {"Alpha", typeDword}, {"Raw", typeSz}, {"List", typeMultiSz}, {"", typeSz}};
    // Values are numbered in the order they were first written, not by name, so the rewritten
    // "Zeta" still has index 0.
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        auto v = enumValue(key, i);
        ASSERT_TRUE(v) << i;
        EXPECT_EQ(v->name, order[i].first);
        EXPECT_EQ(v->type, order[i].second);
    }
    // A DWORD is stored little-endian, so 0x01020304 reads back as 4, 3, 2, 1.
    EXPECT_EQ(queryValue(key, "Alpha", 4).data, bytes({4, 3, 2, 1}));
    EXPECT_EQ(queryValue(key, "Raw", 100).data, unterminated);  // stored bytes as they were
    EXPECT_EQ(getValue(key, "Raw", rrfSz, 100).data, bytes({'a', 0, 'b', 0, 0, 0}));  // RegGetValue terminates
    // Each string ends with a two-byte NUL and the list with one more: 6 + 2 + 6 + 2 + 2 = 18
    // bytes.
    EXPECT_EQ(getValue(key, "List", rrfMultiSz, 100).data,
              bytes({'o', 0, 'n', 0, 'e', 0, 0, 0, 't', 0, 'w', 0, 'o', 0, 0, 0, 0, 0}));
    EXPECT_EQ(*getString(key, "", 100), "default value");

    // Text round trip beyond ASCII, as UTF-16LE.
    ASSERT_EQ(setString(key, "Desc", "Installe les mises à jour 🎵"), 0u);
    EXPECT_EQ(*getString(key, "Desc", 200), "Installe les mises à jour 🎵");
    // The size counts bytes of UTF-16 with the NUL. The note lies outside the basic plane and
    // takes two units, so counting characters would come out two bytes short.
    EXPECT_EQ(queryValue(key, "Desc", 200).size, (utf16Length("Installe les mises à jour 🎵") + 1) * 2);
}

TEST_F(RegistryTest, ReadsBranchOnBufferSizesAndTypes) {
    const Key key = created(Root::localMachine, "SOFTWARE\\Sizes");
    ASSERT_EQ(setString(key, "V62", std::string(62, 'x')), 0u);
    ASSERT_EQ(setString(key, "V63", std::string(63, 'x')), 0u);
    ASSERT_EQ(setValueBytes(key, "ShortDword", typeDword, bytes({1, 2})), 0u);
    ASSERT_EQ(setDword(key, "Number", 7), 0u);

    // One getValue call and its expected answer; buffer and size are in bytes.
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::uint32_t buffer;
        WinCode error;
        std::uint32_t size;
    };
    // 1630 is ERROR_UNSUPPORTED_TYPE: the stored type isn't among those the flags allow. 1629 is
    // ERROR_DATATYPE_MISMATCH: the type is allowed, but the data has the wrong length for it.
    const Case cases[] = {
        {"V62", rrfSz, 126, 0, 126},                // 62 characters and the NUL fill 126 bytes
        {"V63", rrfSz, 126, winerr::moreData, 128}, // one more: 234 with the size needed
        {"V62", rrfDword, 126, 1630, 0},            // not a type the flags allow
        {"Number", rrfSz, 126, 1630, 0},
        {"Number", rrfDword, 4, 0, 4},
        {"ShortDword", rrfDword, 4, 1629, 0},        // a REG_DWORD of 2 bytes
        {"V62", rrfExpandSz, 126, winerr::invalidParameter, 0},  // expandable asked for without rrfNoExpand
    };
    for (const Case& c : cases) {
        const ValueRead r = getValue(key, c.name, c.flags, c.buffer);
        EXPECT_EQ(r.error, c.error) << c.name << " " << c.flags;
        // The size means something only on success or when the buffer was too small; the zeros in
        // the other rows aren't compared.
        if (c.error == 0 || c.error == winerr::moreData) {
            EXPECT_EQ(r.size, c.size) << c.name;
        }
        // A value that doesn't fit is reported with the size it needs and no partial data, so a
        // caller can retry with a larger buffer.
        if (c.error == winerr::moreData) {
            EXPECT_TRUE(r.data.empty());
        }
    }
    // The size reported is that of the whole value, (63 + 1) * 2 = 128, however small the buffer
    // was.
    const ValueRead raw = queryValue(key, "V63", 10);
    EXPECT_EQ(raw.error, winerr::moreData);
    EXPECT_EQ(raw.size, 128u);
}

TEST_F(RegistryTest, ExpandableStringsExpandUnlessAskedNotTo) {
    const Key key = created(Root::localMachine, "SOFTWARE\\Expand");
    ASSERT_EQ(setString(key, "Path", "%SystemDrive%\\Users\\alice %NoSuchVariable% 100%", typeExpandSz), 0u);
    // rrfSz alone accepts an expandable value, because it is expanded first and then reported as a
    // plain REG_SZ.
    const ValueRead expanded = getValue(key, "Path", rrfSz, 1000);
    ASSERT_EQ(expanded.error, 0u);
    EXPECT_EQ(expanded.type, typeSz);
    // A variable that isn't set keeps its percent signs, and a single percent sign is ordinary
    // text.
    EXPECT_EQ(textFromData(expanded.data), "C:\\Users\\alice %NoSuchVariable% 100%");
    const ValueRead kept = getValue(key, "Path", rrfSz | rrfExpandSz | rrfNoExpand, 1000);
    EXPECT_EQ(kept.type, typeExpandSz);
    EXPECT_EQ(textFromData(kept.data), "%SystemDrive%\\Users\\alice %NoSuchVariable% 100%");
    EXPECT_EQ(getValue(key, "Path", rrfSz | rrfNoExpand, 1000).error, 1630u);  // REG_SZ only, unexpanded
    EXPECT_EQ(expandEnvironmentStrings("%windir%\\System32"), "C:\\Windows\\System32");
    EXPECT_EQ(expandEnvironmentStrings("%ProgramFiles%"), "C:\\Program Files");
}

TEST_F(RegistryTest, EnumerationAndKeyInformation) {
    const Key parent = created(Root::localMachine, "SOFTWARE\\Enum");
    for (const char* name : {"beta", "Alpha", "gamma-longest"}) created(Root::localMachine, std::string("SOFTWARE\\Enum\\") + name);
    ASSERT_EQ(setString(parent, "LongerName", "abc"), 0u);
    ASSERT_EQ(setValueBytes(parent, "B", typeBinary, std::vector<std::uint8_t>(40, 9)), 0u);

    std::vector<std::string> names;
    for (std::uint32_t i = 0;; ++i) {
        auto n = enumKey(parent, i);
        if (!n) {
            EXPECT_EQ(n.error(), noMoreItems);
            break;
        }
        names.push_back(*n);
    }
    // Subkeys come sorted by name, unlike values: "beta" was created first but follows "Alpha".
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "gamma-longest"}));
    EXPECT_EQ(enumKey(parent, 2, 13).error(), winerr::moreData);  // 13 characters need 14 with the NUL
    EXPECT_EQ(*enumKey(parent, 2, 14), "gamma-longest");

    auto info = queryKeyInfo(parent);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->subKeys, 3u);
    EXPECT_EQ(info->maxSubKeyLength, 13u);
    EXPECT_EQ(info->values, 2u);
    // Name lengths are in characters without the NUL: "LongerName" has 10.
    EXPECT_EQ(info->maxValueNameLength, 10u);
    // Data lengths are in bytes: "abc" takes (3 + 1) * 2 = 8, so the 40 binary bytes are the
    // longest.
    EXPECT_EQ(info->maxValueDataLength, 40u);

    // Deleting: only keys without subkeys; an open handle of a deleted key says so.
    const Key alpha = *openKey(parent, "ALPHA", allAccess);
    // "Enum" still has its three subkeys here, so deleting it is refused and the steps below find
    // it whole.
    EXPECT_EQ(deleteKey(*openKey(Root::localMachine, "SOFTWARE", allAccess), "Enum"), winerr::accessDenied);
    EXPECT_EQ(deleteKey(parent, "alpha"), 0u);
    EXPECT_EQ(deleteKey(parent, "alpha"), winerr::fileNotFound);
    // This handle was opened before the deletion, which is what makes the answer keyDeleted rather
    // than fileNotFound.
    EXPECT_EQ(setString(alpha, "x", "y"), keyDeleted);
    EXPECT_EQ(queryKeyInfo(parent)->subKeys, 2u);
}

TEST_F(RegistryTest, AccessFlagsOfTheHandleAreEnforced) {
    created(Root::localMachine, "SOFTWARE\\Rights");
    // The rights asked for at opening bind the handle, even though the key itself was created with
    // full access.
    const Key reader = *openKey(Root::localMachine, "SOFTWARE\\Rights", keyQueryValue);
    EXPECT_EQ(setString(reader, "x", "y"), winerr::accessDenied);
    // The right to query values doesn't include listing subkeys.
    EXPECT_EQ(enumKey(reader, 0).error(), winerr::accessDenied);
    const Key writer = *openKey(Root::localMachine, "SOFTWARE\\Rights", keySetValue);
    EXPECT_EQ(setString(writer, "x", "y"), 0u);
    // Being able to write a value doesn't allow reading it back, while deleting it below needs
    // only the right to set.
    EXPECT_EQ(getValue(writer, "x", rrfSz, 10).error, winerr::accessDenied);
    EXPECT_EQ(deleteValue(writer, "x"), 0u);
}

TEST_F(RegistryTest, TheTwoViewsOfTheLocalMachine) {
    const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Old";
    const Key k32 = created(Root::localMachine, uninstall, allAccess | wow64Key32);
    ASSERT_EQ(setString(k32, "DisplayName", "32-bit"), 0u);
    // The same path is absent from the 64-bit view, since each view has its own SOFTWARE tree.
    EXPECT_EQ(openKey(Root::localMachine, uninstall, readAccess | wow64Key64).error(), winerr::fileNotFound);
    // The 64-bit view sees the 32-bit keys under WOW6432Node.
    auto seen = openKey(Root::localMachine, "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Old",
                        readAccess | wow64Key64);
    ASSERT_TRUE(seen);
    EXPECT_EQ(*getString(*seen, "DisplayName", 100), "32-bit");
    // Relative opens from the root follow the view too.
    const Key lm32 = *openKey(Root::localMachine, "", readAccess | wow64Key32);
    EXPECT_TRUE(openKey(lm32, uninstall, readAccess | wow64Key32));
    // Both views now hold a key of the same path with different data, so the reads below show
    // which view answered.
    const Key k64 = created(Root::localMachine, uninstall, allAccess | wow64Key64);
    ASSERT_EQ(setString(k64, "DisplayName", "64-bit"), 0u);
    EXPECT_EQ(*getString(*openKey(Root::localMachine, uninstall, readAccess | wow64Key32), "DisplayName", 100), "32-bit");
    // Without a view flag the 64-bit view is read.
    EXPECT_EQ(*getString(*openKey(Root::localMachine, uninstall, readAccess), "DisplayName", 100), "64-bit");
}

TEST_F(RegistryTest, UserHivesUnderUsersAndTheCurrentUser) {
    auto alice = addInteractiveUser("alice");
    auto bob = addInteractiveUser("bob");
    ASSERT_TRUE(alice && bob);
    const Key usersRoot = *openKey(Root::users, "", readAccess);
    // Having accounts isn't enough: a user's hive appears under this root only once it is loaded.
    EXPECT_EQ(enumKey(usersRoot, 0).error(), noMoreItems);
    EXPECT_EQ(openKey(Root::users, alice->sid, readAccess).error(), winerr::fileNotFound);  // not signed in

    ASSERT_EQ(loadUserHive(alice->sid), 0u);
    ASSERT_EQ(loadUserHive(bob->sid), 0u);
    ASSERT_EQ(loadUserHive(bob->sid + "_Classes"), 0u);
    // A "_Classes" hive counts as a subkey of its own: alice, bob and bob's classes make 3.
    EXPECT_EQ(queryKeyInfo(usersRoot)->subKeys, 3u);
    const std::string run = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const Key aliceRun = created(Root::users, alice->sid + run);
    ASSERT_EQ(setString(aliceRun, "Harbelle Nexory", "alice's"), 0u);

    // HKCU is the hive of the account the process runs as.
    const char* previous = std::getenv(accountVariable);
    // Copied before the first setenv, which may invalidate the pointer that getenv returned.
    const std::string saved = previous ? previous : "";
    ::setenv(accountVariable, alice->fullName().c_str(), 1);
    // The account is looked up when the key is opened. The handle goes on naming alice's hive
    // after the variable changes, as the read below shows.
    auto current = openKey(Root::currentUser, run.substr(1), readAccess);
    ::setenv(accountVariable, bob->fullName().c_str(), 1);
    auto bobs = openKey(Root::currentUser, run.substr(1), readAccess);
    // Restored before the assertions, because a failing ASSERT leaves the test at once and later
    // tests would run as the wrong account.
    if (previous) ::setenv(accountVariable, saved.c_str(), 1); else ::unsetenv(accountVariable);
    ASSERT_TRUE(current);
    EXPECT_EQ(*getString(*current, "harbelle nexory", 100), "alice's");
    // Bob's hive is loaded, but no Run key was created in it.
    EXPECT_EQ(bobs.error(), winerr::fileNotFound);

    // Unloaded, the hive is out of reach but kept.
    ASSERT_EQ(unloadUserHive(alice->sid), 0u);
    EXPECT_EQ(openKey(Root::users, alice->sid + run, readAccess).error(), winerr::fileNotFound);
    ASSERT_EQ(loadUserHive(alice->sid), 0u);
    EXPECT_EQ(*getString(*openKey(Root::users, alice->sid + run, readAccess), "Harbelle Nexory", 100), "alice's");
    // Creating a key can't bring a hive into being: with none loaded for this SID, even createKey
    // finds nothing.
    EXPECT_EQ(createKey(Root::users, "S-1-5-21-1-2-3-4444\\Software", allAccess).error(), winerr::fileNotFound);
}

TEST_F(RegistryTest, ProfilesAreRegisteredWithExpandablePaths) {
    auto alice = addInteractiveUser("alice");
    ASSERT_TRUE(alice);
    ASSERT_EQ(registerUserProfile(alice->sid, "alice"), 0u);
    auto key = openKey(Root::localMachine, std::string(profileListKey) + "\\" + alice->sid, readAccess | wow64Key64);
    ASSERT_TRUE(key);
    // The stored text keeps the variable; without rrfNoExpand the read would give the expanded
    // path.
    EXPECT_EQ(*getString(*key, "ProfileImagePath", 2046, rrfSz | rrfExpandSz | rrfNoExpand), "%SystemDrive%\\Users\\alice");
    EXPECT_TRUE(folderExists("C:\\Users\\alice"));
}

TEST_F(RegistryTest, HiveWritesAreAtomicAndSurviveConcurrentWriters) {
    const Key key = created(Root::localMachine, "SOFTWARE\\Busy");
    std::vector<std::thread> writers;
    // The names are distinct across threads, so an update lost between two writers would leave
    // fewer than 4 * 25 = 100 values.
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) EXPECT_EQ(setDword(key, "w" + std::to_string(t) + "-" + std::to_string(i), i), 0u);
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(queryKeyInfo(key)->values, 100u);
    // No temporary file is left beside the hive, and a damaged hive is refused, not emptied.
    const auto folder = machine.root() / "registry";
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    testing_support::writeHostFile(folder / "HKLM.hive", "garbage");
    // 1009 is ERROR_BADDB. The file must keep its contents, since starting afresh with an empty
    // hive would wipe out the machine's keys.
    EXPECT_EQ(openKey(Root::localMachine, "SOFTWARE", readAccess).error(), 1009u);
    EXPECT_EQ(testing_support::readHostFile(folder / "HKLM.hive"), "garbage");
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// A writer of a registry file as the registry itself writes one: under the
// lock of what it writes (the machine's registry lock, or a user's hive
// itself), into "<file>.tmp<pid>". It stops before the rename, says so on
// `ready`, and goes on when it reads a byte from `go` (or dies there).
struct StoppedWriter {
    // Stays or becomes -1 when the child couldn't be set up. Tests assert that it is positive
    // before going on, because kill(-1) signals every process the user may signal.
    pid_t pid = -1;
    // The write end of the pipe on which the child waits.
    int go = -1;
    fs::path temporary;

    explicit StoppedWriter(const fs::path& file) {
        int ready[2], proceed[2];
        if (::pipe(ready) != 0 || ::pipe(proceed) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            // Held until the child ends, so it covers the rename too. _exit runs no destructors;
            // the lock goes with the process.
            hoststate::MachineStateLock lock("registry");
            bool held = lock.held();
            // A user's hive is locked through the hive file itself, which is created here if need
            // be.
            if (file.parent_path().filename() == "users") {
                const int hive = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
                // Zeroed on purpose: l_len 0 locks to the end of the file however it grows, and
                // F_OFD_SETLK requires l_pid to be 0.
                struct ::flock whole {};
                whole.l_type = F_WRLCK;
                whole.l_whence = SEEK_SET;
                held = hive >= 0 && ::fcntl(hive, F_OFD_SETLK, &whole) == 0;
            }
            const std::string temp = file.string() + ".tmp" + std::to_string(::getpid());
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            char c = 1;
            // The ready byte goes last, so the parent learns of the child only when the lock is
            // held and the temporary file is written. If a step fails, the exit closes the pipe
            // and the parent reads nothing.
            if (!held || fd < 0 || ::write(fd, "NXREG1\n", 7) != 7 || ::write(ready[1], &c, 1) != 1) ::_exit(1);
            ::close(fd);
            // Stops here with the lock still held, until finish sends a byte.
            if (::read(proceed[0], &c, 1) == 1 && ::rename(temp.c_str(), file.c_str()) == 0) ::_exit(0);
            ::_exit(2);
        }
        ::close(ready[1]);
        ::close(proceed[0]);
        char c = 0;
        // Blocks until the child is ready. End of file means it failed, which shows only because
        // the parent has closed its own write end above.
        if (::read(ready[0], &c, 1) != 1) pid = -1;
        ::close(ready[0]);
        go = proceed[1];
        temporary = file.string() + ".tmp" + std::to_string(pid);
    }
    // Lets it finish; its exit status.
    int finish() {
        // 0 means the file was moved into place, 2 that it wasn't; -1 stands for a byte that
        // couldn't be sent or a child ended by a signal.
        const char c = 1;
        if (::write(go, &c, 1) != 1) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // SIGKILL leaves the child no chance to remove its file. Waiting for its end makes sure that
    // the lock is free before the test goes on.
    void kill() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // Doesn't wait for the child, so a test ends it with finish or kill first.
    ~StoppedWriter() {
        if (go >= 0) ::close(go);
    }
};

TEST_F(RegistryTest, TemporaryFilesOfKilledWritersAreClearedUnderTheLock) {
    const fs::path folder = machine.root() / "registry";
    // Made by hand because the writers below put files there before the registry has been called.
    fs::create_directories(folder / "users");
    std::vector<fs::path> left;
    for (const fs::path& file : {folder / "HKLM.hive", folder / "loaded-hives.txt", folder / "users" / "s-1-5-21-1.hive"}) {
        StoppedWriter writer(file);
        ASSERT_GT(writer.pid, 0);
        writer.kill();
        ASSERT_TRUE(fs::exists(writer.temporary));
        left.push_back(writer.temporary);
    }
    // Names the registry never writes stay whatever they look like.
    const std::vector<fs::path> others = {folder / "HKLM.hive.tmp", folder / "HKLM.hive.tmp12x", folder / "notes.txt.tmp12",
                                          folder / "users" / ".hive.tmp12"};
    for (const auto& file : others) testing_support::writeHostFile(file, "kept");

    // Each is swept by the next call that holds its lock.
    const Key key = created(Root::localMachine, "SOFTWARE\\After");
    EXPECT_EQ(setDword(key, "v", 7), 0u);
    EXPECT_FALSE(fs::exists(left[0]));
    // Writing to HKLM sweeps only that hive's leftovers; the list of loaded hives and the user's
    // hive wait for the load below.
    EXPECT_TRUE(fs::exists(left[1]));
    EXPECT_TRUE(fs::exists(left[2]));
    EXPECT_EQ(loadUserHive("S-1-5-21-1"), 0u);
    for (const auto& file : left) EXPECT_FALSE(fs::exists(file)) << file;
    for (const auto& file : others) EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(queryValue(key, "v", 4).data, bytes({7, 0, 0, 0}));
}

TEST_F(RegistryTest, AWriteInProgressIsLeftToItsWriter) {
    const fs::path folder = machine.root() / "registry";
    fs::create_directories(folder / "users");
    StoppedWriter writer(folder / "HKLM.hive");
    ASSERT_GT(writer.pid, 0);

    std::atomic<bool> done{false};
    // Runs on its own thread because createKey blocks while the child holds the lock.
    std::thread reader([&] {
        EXPECT_TRUE(createKey(Root::localMachine, "SOFTWARE\\Waited", allAccess));
        done = true;
    });
    // Gives the reader time to reach the lock; without the pause, done could be false merely
    // because the thread hadn't started.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done.load());  // it waits for the lock
    EXPECT_TRUE(fs::exists(writer.temporary));
    // The file moved into place holds only its header line, and the waiting createKey then builds
    // on it as a hive without keys.
    EXPECT_EQ(writer.finish(), 0);
    reader.join();
    EXPECT_FALSE(fs::exists(writer.temporary));  // moved into place by its writer
    EXPECT_TRUE(openKey(Root::localMachine, "SOFTWARE\\Waited", readAccess));
}

}  // namespace
