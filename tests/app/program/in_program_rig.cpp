/*
 * Runs one gtest test in two processes. Outside, SetUp builds the machine, the store double and
 * the X server and installs this very test binary as the desktop application; ranInside then
 * starts it as alice, filtered to the same test, and judges its exit and output. Inside, an
 * environment variable tells the fixture which half it is, and the test body drives a
 * NexoryApplication held in app_. The halves share the store's control port and a folder of ask
 * and done files, through which the inside has administrator's work done. Inside, startProgram
 * comes before signIn, and both before panel and shell are of use.
 */
#include "tests/app/program/in_program_rig.h"

#include <execinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "app/core/data_folders.h"
#include "app/core/user_files.h"
#include "app/panel/nexory_panel.h"
#include "app/program/main_window.h"
#include "app/program/nexory_application.h"
#include "app/shell/shell.h"
#include "app/support/inbox_engine.h"
#include "common/names/names.h"
#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "platform/processes/process.h"
#include "support/test_pki.h"
#include "tests/app/look/gui_environment.h"

namespace program_tests {

namespace fs = std::filesystem;
namespace ts = testing_support;
using namespace std::chrono_literals;
using torva::nexory::NexoryApplication;
using torva::nexory::NexoryPanel;

namespace {

// runInside sets this variable and the two below for the program it starts. inside() reads this
// one, SetUp the port and administrator() the folder.
constexpr const char* insideVariable = "NEXORY_TEST_INSIDE_PROGRAM";
constexpr const char* controlVariable = "NEXORY_TEST_STORE_CONTROL";
// A folder where the inside asks the outside for the administrator's work
// (the inside runs as alice, who may not stop or kill services).
constexpr const char* asksVariable = "NEXORY_TEST_ADMINISTRATOR_ASKS";
const std::string desktopProgram = std::string("C:\\Program Files\\TORVA\\Nexory\\") +
                                   torva::nexory::names::applicationProgram;

// nexory-machine as the machine's administrator; its outcome.
platform::ChildOutcome machineTool(const std::string& display, const std::vector<std::string>& arguments,
                                   std::chrono::milliseconds within,
                                   std::vector<std::pair<std::string, std::string>> environment = {}) {
    // The caller's pairs are appended after the account and the display, so the tool gets both
    // sets. The output is limited to 4u << 20 = 4194304 bytes, room for a whole test log with
    // stacks.
    platform::ChildOptions options;
    options.program = (ts::buildDir() / "tools" / "nexory-machine").string();
    options.arguments = arguments;
    options.environment = {{"NEXORY_ACCOUNT", "LocalSystem"}, {"DISPLAY", display}};
    for (auto& pair : environment) options.environment.push_back(std::move(pair));
    options.timeout = within;
    options.outputLimit = 4u << 20;
    return platform::runChild(options);
}

// The inside ending on a fault says so on its output, with the faulting
// thread's stack, before it ends on the same signal: the outside's outcome
// is the same, and its failure message holds where it went wrong.
void writeAll(const char* text, std::size_t size) {
    // write may take just part of the text, hence the loop; an error or a zero ends it quietly. It
    // is called from a signal handler, where stdio and its locks may not be used.
    while (size > 0) {
        const auto wrote = ::write(STDERR_FILENO, text, size);
        if (wrote <= 0) return;
        text += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
}

// Prints a number without printf, which a signal handler may not call. Digits fill the buffer from
// its end: for -42, '2' lands at 23, '4' at 22 and '-' at 21, and the three bytes from 21 are
// written.
void writeNumber(long value) {
    char digits[24];
    int at = sizeof digits;
    const bool negative = value < 0;
    // Negated as unsigned, because -value would overflow for the smallest long.
    unsigned long rest = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    // The body runs once even for 0, which so prints as "0". Stopping at 1 keeps a place free for
    // the sign.
    do {
        digits[--at] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0 && at > 1);
    if (negative) digits[--at] = '-';
    writeAll(digits + at, sizeof digits - static_cast<std::size_t>(at));
}

// A race shows in the other threads as much as in the faulting one: where
// a debugger is at hand, it prints every thread's stack while this one waits.
constexpr const char* debugger = "/usr/bin/gdb";

// Runs inside the fault handler, so the process id is turned into text by hand. Without an
// executable debugger it does nothing, and the faulting thread's own stack has been written by
// then.
void everyThreadsStack() {
    if (::access(debugger, X_OK) != 0) return;
    char process[24];
    int at = sizeof process - 1;
    process[at] = '\0';
    // For process 305 this puts '5', '0', '3' at 22, 21 and 20, before the terminator at 23;
    // process + at then points to "305".
    for (long rest = static_cast<long>(::getpid()); rest != 0 || at == sizeof process - 1; rest /= 10)
        process[--at] = static_cast<char>('0' + rest % 10);
    // Between fork and exec the child makes nothing but plain system calls, since another thread
    // may have held a lock at the fork. _exit ends a child whose exec failed without running the
    // parent's exit handlers or flushing its copied buffers.
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::execl(debugger, "gdb", "-nx", "-batch", "-p", process + at, "-ex", "thread apply all bt 40",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The debugger attaches to this process, which must therefore stay alive until it has printed;
    // there is no time limit here other than the outside's own on the whole run.
    if (child > 0) ::waitpid(child, nullptr, 0);
}

// The cheap facts come first (signal, thread, process, address), then this thread's stack, then
// the debugger: should a later step fail, what came before is already out.
void faultStack(int number, siginfo_t* info, void*) {
    const char* name = number == SIGSEGV ? "SIGSEGV" : number == SIGABRT ? "SIGABRT" : number == SIGBUS ? "SIGBUS"
                       : number == SIGFPE ? "SIGFPE" : "SIGILL";
    const char* head = "\n*** the program inside ended on ";
    writeAll(head, std::strlen(head));
    writeAll(name, std::strlen(name));
    writeAll(" in thread ", 11);
    writeNumber(static_cast<long>(::syscall(SYS_gettid)));
    writeAll(" (process ", 10);
    writeNumber(static_cast<long>(::getpid()));
    writeAll("), address ", 11);
    // "0x" and sixteen hex digits, filled from the lowest: 0x1f puts 'f' at 17, '1' at 16 and
    // zeros before them. There is no terminator, so the array is written by its size.
    char address[2 + 16];
    auto at = reinterpret_cast<std::uintptr_t>(info != nullptr ? info->si_addr : nullptr);
    address[0] = '0';
    address[1] = 'x';
    for (int i = 17; i >= 2; --i, at >>= 4) address[i] = "0123456789abcdef"[at & 15];
    writeAll(address, sizeof address);
    writeAll("\n", 1);
    // backtrace_symbols_fd writes straight to the descriptor, where backtrace_symbols would call
    // malloc, perhaps in the middle of a broken heap.
    void* frames[64];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
    writeAll("***\n", 4);
    everyThreadsStack();
    // The handler was reset: the same signal now ends the process.
    ::raise(number);
}

void sayFaultsWithTheirStack() {
    // backtrace loads its unwinder on first use: done here, not in the handler.
    void* warm[2];
    ::backtrace(warm, 2);
    // A thread that has overflowed its stack has no room left for a handler, so the handler gets a
    // stack of its own. It is static because the kernel uses it after this function returns.
    // sigaltstack holds for the calling thread; the others run the handler on their own stacks.
    static char altStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = sizeof altStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action{};
    action.sa_sigaction = faultStack;
    // SA_SIGINFO brings the fault's address, SA_ONSTACK uses the stack above, and SA_RESETHAND
    // restores the default action on entry. Without the last, the raise at the handler's end would
    // start the handler again instead of ending the process.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) ::sigaction(number, &action, nullptr);
}

// Gives "Suite.Name", the form --gtest_filter takes. Call it while a test runs: outside one gtest
// has no current test and the pointer is null.
std::string currentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

}  // namespace

bool InProgramTest::inside() {
    const char* flag = std::getenv(insideVariable);
    return flag != nullptr && std::string(flag) == "1";
}

// signIn later types the address and password of this same account, so the double must know it
// before the program starts.
void InProgramTest::startStore() {
    store.emplace();
    store->addAccount(account);
}

// Inside, the machine, display and store already exist in the outside process, so there is nothing
// to build: store, machine and display stay empty there, and the store is reached through its
// control port.
void InProgramTest::SetUp() {
    if (inside()) {
        // A static's initialiser runs once per process, so the handlers are installed a single
        // time however many tests SetUp serves.
        static const bool said = (sayFaultsWithTheirStack(), true);
        (void)said;
        if (const char* port = std::getenv(controlVariable)) controlPort_ = static_cast<std::uint16_t>(std::atoi(port));
        return;
    }
    // The display comes first because each call of the machine tool is given its name. A skip here
    // returns with no machine made, which TearDown allows for.
    display.emplace(1600, 1000);
    if (!display->ok()) GTEST_SKIP() << "no Xvfb";
    machine.emplace();
    // The machine's accounts must reach into the root.
    ::chmod(machine->root().c_str(), 0755);
    startStore();
    // An ASSERT that fails in startStore returns from startStore alone; without this check SetUp
    // would go on to ask a missing store for its port.
    if (HasFatalFailure()) return;
    controlPort_ = store->controlPort();
    const fs::path build = ts::buildDir();
    // The EXPECT prints the tool's output on a failure, and the ASSERT around each call then stops
    // SetUp, as the later steps build on the earlier ones.
    const auto tool = [&](const std::vector<std::string>& arguments) {
        const auto outcome = machineTool(display->name(), arguments, 60s);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        return outcome.exitCode;
    };
    ASSERT_EQ(tool({"trust-root", "maker-root", (build / "test-pki" / "maker-root.cert.pem").string()}), 0);
    ASSERT_EQ(tool({"install-agent", (build / "TorvaNexoryAgent").string()}), 0);
    // This test program, placed and signed as the desktop application.
    ASSERT_EQ(tool({"install-desktop", fs::read_symlink("/proc/self/exe").string(), "alice"}), 0);
    // Signing comes after install-desktop, since it is the placed file that is signed, not the
    // binary in the build folder.
    ASSERT_TRUE(ts::signWithTestSigner(machine->host(desktopProgram), "maker-signer"));
    installServices();
}

// Runs nexory-machine as administrator from either half: directly outside, through the ask folder
// inside. Both ways a code other than 0 fails the test and is returned; -1 means that no answer
// came.
int InProgramTest::administrator(const std::vector<std::string>& arguments) {
    if (!inside()) {
        const auto outcome = machineTool(display->name(), arguments, 60s);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        return outcome.exitCode;
    }
    static int asked = 0;
    const char* folder = std::getenv(asksVariable);
    if (folder == nullptr) {
        ADD_FAILURE() << "no folder for the administrator's work";
        return -1;
    }
    // The process id and the counter keep names apart, also between programs started one after
    // another: process 4242's second ask is "4242-2.ask".
    const fs::path ask = fs::path(folder) / (std::to_string(::getpid()) + "-" + std::to_string(++asked) + ".ask");
    std::string text;
    // One argument a line, as the outside reads them back with getline. An empty argument survives
    // as an empty line; one holding a line break would arrive as two.
    for (const auto& argument : arguments) text += argument + "\n";
    // Written under another extension and then renamed: the outside picks up .ask files alone, and
    // a rename within a folder is atomic, so it cannot read half a list.
    ts::writeHostFile(fs::path(ask).replace_extension(".writing"), text);
    fs::rename(fs::path(ask).replace_extension(".writing"), ask);
    const fs::path done = fs::path(ask).replace_extension(".done");
    if (!pumpUntil([&] { return fs::exists(done); }, 60000)) {
        ADD_FAILURE() << "the administrator did not answer";
        return -1;
    }
    const std::string answer = ts::readHostFile(done);
    // The answer is the exit code, a line break, then the output. atoi stops at the break, so
    // "1\nno such service" gives 1, and the whole text serves as the failure message.
    const int code = std::atoi(answer.c_str());
    EXPECT_EQ(code, 0) << answer;
    return code;
}

// gtest calls this after a skipped or failed SetUp too, hence the checks on app_, display and
// machine before use.
void InProgramTest::TearDown() {
    if (inside()) {
        if (app_) {
            app_->shutdown();
            app_.reset();
            look_tests::pump(50);
        }
        return;
    }
    if (display && display->ok() && machine) machineTool(display->name(), {"shutdown"}, 60s);
}

// A test opens with "if (ranInside()) return;". Outside, this runs the inside to its end and
// returns true, so the body is left; inside it returns false at once and the body runs.
bool InProgramTest::ranInside(std::chrono::seconds within) {
    if (inside()) return false;
    const auto outcome = runInside(within);
    EXPECT_FALSE(outcome.killed) << "the program did not end within " << within.count() << " s\n" << outcome.output;
    EXPECT_EQ(outcome.exitCode, 0) << endedBy(outcome) << outcome.output;
    // An exit code of 0 is not enough: gtest also ends with 0 when the filter matches no test or
    // the test was skipped, and then reports 0 tests passed.
    EXPECT_NE(outcome.output.find("[  PASSED  ] 1 test"), std::string::npos) << outcome.output;
    return true;
}

// The time limit is named first, because a killed child may carry a signal as well. Signal 11
// reads "ended on signal 11 (Segmentation fault)"; a number without a description gets "?".
std::string endedBy(const platform::ChildOutcome& outcome) {
    if (outcome.killed) return "the program inside was killed at its time limit\n";
    if (outcome.signalNumber != 0) {
        const char* name = ::sigdescr_np(outcome.signalNumber);
        return "the program inside ended on signal " + std::to_string(outcome.signalNumber) + " (" +
               (name != nullptr ? name : "?") + ")\n";
    }
    return "the program inside exited with " + std::to_string(outcome.exitCode) + "\n";
}

platform::ChildOutcome InProgramTest::runInside(std::chrono::seconds within,
                                                std::vector<std::pair<std::string, std::string>> environment) {
    // Each "<n>.ask" (nexory-machine's arguments, one a line) is run as the
    // administrator and answered by "<n>.done" (the exit code, then the output).
    const fs::path asks = machine->root() / "administrator-asks";
    // Alice writes the asks and the administrator's side the answers, so the folder is opened to
    // all accounts.
    fs::create_directories(asks);
    ::chmod(asks.c_str(), 0777);
    std::atomic<bool> ended{false};
    // This thread is blocked in machineTool until the inside ends, so a second one must answer
    // meanwhile, or administrator() would wait out its time. It looks at the folder about every 20
    // ms and takes the asks one after another.
    std::thread answering([&] {
        while (!ended) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(asks, ec)) {
                if (entry.path().extension() != ".ask") continue;
                std::vector<std::string> arguments;
                std::istringstream lines(ts::readHostFile(entry.path()));
                for (std::string line; std::getline(lines, line);) arguments.push_back(line);
                // "fixture ..." is the test's own work on the machine (a mount, a kill).
                platform::ChildOutcome outcome;
                // outsideWork runs on the answering thread, not on the test's own: what it shares
                // with the test body needs care.
                if (!arguments.empty() && arguments.front() == "fixture")
                    outcome.exitCode = outsideWork(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
                else
                    outcome = machineTool(display->name(), arguments, 60s);
                const fs::path done = fs::path(entry.path()).replace_extension(".done");
                // The same write and rename as for the ask: the inside reads the answer as soon as
                // the .done file exists. The ask is then removed, or the next round would run it
                // again.
                ts::writeHostFile(fs::path(done).replace_extension(".writing"),
                                  std::to_string(outcome.exitCode) + "\n" + outcome.output);
                fs::rename(fs::path(done).replace_extension(".writing"), done, ec);
                fs::remove(entry.path(), ec);
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    environment.emplace_back(insideVariable, "1");
    environment.emplace_back(controlVariable, std::to_string(controlPort_));
    environment.emplace_back(asksVariable, asks.string());
    // The filter picks the very test that is running outside. Colour is off because its escape
    // codes would split the "[  PASSED  ] 1 test" that ranInside looks for.
    auto outcome = machineTool(display->name(),
                               {"desktop", "alice", "--gtest_filter=" + currentTestName(), "--gtest_color=no"}, within,
                               std::move(environment));
    // Set before the join, or the loop would not end. The join must come before the return: the
    // thread uses this function's locals by reference, and destroying a std::thread still joinable
    // terminates the process.
    ended = true;
    answering.join();
    return outcome;
}

void InProgramTest::startProgram(const std::string& commandLine, bool firstStart) {
    look_tests::startGui();
    // Unless the test wants a first start, the language and theme choices are on disk before the
    // application is built, so it starts in English and dark whatever the defaults are.
    if (!firstStart) {
        const std::string folder = torva::nexory::userDataFolder();
        ASSERT_EQ(platform::createFolders(folder), platform::winerr::success);
        ASSERT_EQ(platform::writeFileReplacing(torva::nexory::userFile("language"), "en\r\n"), platform::winerr::success);
        ASSERT_EQ(platform::writeFileReplacing(torva::nexory::userFile("studio-theme"), "dark"), platform::winerr::success);
    }
    // JUCE would make its application through this pointer; here the fixture makes and owns it in
    // app_, so the pointer gives none.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    app_ = std::make_unique<NexoryApplication>();
    app_->initialise(commandLine);
    app_->ready(std::nullopt);
    ASSERT_NE(app_->mainWindow(), nullptr);
}

// The old application is shut down and destroyed before the new one is made, as JUCE keeps a
// single application instance per process. The user's files stay, so what the first run stored is
// there for the second.
void InProgramTest::startAgain(const std::string& commandLine) {
    if (app_) {
        app_->shutdown();
        app_.reset();
        look_tests::pump(50);
    }
    startProgram(commandLine);
}

// Needs a started program. A panel of another type throws std::bad_cast here instead of going on
// with a wrong reference.
NexoryPanel& InProgramTest::panel() { return dynamic_cast<NexoryPanel&>(app_->mainWindow()->panel()); }

torva::nexory::ui::Shell& InProgramTest::shell() { return *panel().shellView(); }

// Fills the panel's own editors and signs in by password, without clicks. It waits for the first
// account reading before that, and needs a console where no account is known yet.
void InProgramTest::signIn() {
    auto& p = panel();
    ASSERT_TRUE(pumpUntil([&] { return p.firstReadDone() && !p.busy() && !p.isAccountKnown(); }))
        << "the console after the first account reading";
    p.chooseSignIn("password");
    p.emailEditor.setText(juce::String(account.email));
    p.passwordEditor.setText(juce::String(account.password));
    p.passwordSignIn();
    // shellShown() is asked before shell(), which dereferences the view unchecked.
    ASSERT_TRUE(pumpUntil([&] {
        return p.isAccountKnown() && p.shellShown() && !p.busy() && !shell().currentSession().products.empty();
    })) << "signed in, the catalogue read";
}

bool InProgramTest::pumpUntil(const std::function<bool()>& condition, int ms) {
    return look_tests::pumpUntil(condition, ms);
}

void InProgramTest::pump(int ms) { look_tests::pump(ms); }

// Collects the toasts that appear while waiting. Generations are compared, not texts, so the same
// message shown twice counts twice, and a toast already up at the start is left out. From 3 to 4
// to 5 gives two entries; a jump from 3 to 5 between two looks gives one, the latest.
std::vector<juce::String> InProgramTest::toastsUntil(const std::function<bool()>& condition, int ms) {
    std::vector<juce::String> seen;
    int generation = shell().toastBox().generation();
    pumpUntil(
        [&] {
            // The toast is read before the condition, so one that arrives together with the
            // condition is still collected. Running out of time is not reported: the caller checks
            // the condition itself.
            auto& toast = shell().toastBox();
            if (toast.generation() != generation) {
                generation = toast.generation();
                seen.push_back(toast.message());
            }
            return condition();
        },
        ms);
    return seen;
}

std::string InProgramTest::storeControl(const std::string& method, const std::string& path, const std::string& body) {
    return ts::controlStoreDouble(controlPort_, method, path, body);
}

// The full name is needed: a bare userFile would find this method and call itself without end.
std::string InProgramTest::userFile(const std::string& name) const { return torva::nexory::userFile(name); }

// A path that maps to no host file, a missing file and an empty one all give an empty string.
std::string InProgramTest::machineText(const std::string& winPath) const {
    const auto host = platform::toHostPath(winPath);
    if (!host || !fs::exists(*host)) return {};
    return ts::readHostFile(*host);
}

// A failure at any step, such as a service that is not installed, gives a default status and no
// error.
platform::ServiceStatusProcess serviceStatus(std::string_view serviceName) {
    auto manager = platform::openServiceManager(platform::svc::managerConnect);
    if (!manager) return {};
    auto service = platform::openService(*manager, serviceName, platform::svc::queryStatus);
    if (!service) return {};
    const auto status = platform::queryServiceStatusEx(*service);
    return status ? *status : platform::ServiceStatusProcess{};
}

juce::var sampleCatalogue() {
    const auto path = ts::sourceDir() / "tests" / "servers" / "store" / "catalogue" / "sample-catalogue.json";
    return juce::JSON::parse(juce::String(ts::readHostFile(path)));
}

// The thread is in the store before the program starts, so the first reading of the inbox can find
// it. The id is set into the JSON as it stands and must hold nothing that needs escaping.
void InProgramTest::signInWithOneAnsweredThread(const std::string& threadId) {
    storeControl("POST", "/support",
                 std::string(R"({"threads": [{"id": ")") + threadId +
                     R"(", "title": "Sonwick crackles", "status": "waiting_customer", "messages": [{"id": 1, "at": "2026-12-20T10:00:00Z", "from": "you", "body": "Sonwick crackles at 48 kHz."}, {"id": 2, "at": "2026-12-20T11:00:00Z", "from": "harbelle", "body": "Which buffer size do you use?"}]}]})");
    startProgram();
    signIn();
    auto& box = *torva::nexory::inbox::engineHolder();
    ASSERT_TRUE(pumpUntil([&] { return box.accountKey.isNotEmpty(); }, 20000)) << "the inbox never held the account";
}

// For the outside half: inside, store is empty, since SetUp returns before startStore.
void InProgramTest::serveCatalogue(const juce::var& document) {
    store->setCatalogue(juce::JSON::toString(document, true).toStdString());
}

juce::var catalogueSellingSonwick(const juce::var& delivery, const juce::String& version) {
    juce::var document = sampleCatalogue();
    // The pointer leads into the document's own array, so the product added below is part of the
    // document returned.
    auto* products = document["products"].getArray();
    if (products == nullptr || products->isEmpty()) return {};
    // Copying a juce::var shares its object, so changes would reach the first product as well.
    // Going through text makes a separate object.
    const juce::var sonwick = juce::JSON::parse(juce::JSON::toString((*products)[0]));
    auto* record = sonwick.getDynamicObject();
    if (record == nullptr) return {};
    record->setProperty("productId", "sonwick");
    record->setProperty("name", "Sonwick");
    record->setProperty("pagePath", "/products/sonwick");
    record->setProperty("latestVersion", version);
    record->setProperty("inLibrary", true);
    // Taken over from the copied product, and it would describe that product's beta, not this
    // one's version.
    record->removeProperty("betaRelease");
    record->setProperty("installation", delivery);
    products->add(sonwick);
    return document;
}

}  // namespace program_tests
