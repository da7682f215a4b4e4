#include "tests/app/program/program_window_rig.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/processes/process.h"
#include "tests/app/look/x_display.h"

namespace program_tests {

namespace fs = std::filesystem;
namespace ts = testing_support;

// The condition is asked before the clock is looked at, so it is tried at least once even when
// `within` is zero. Its own running time counts too: a slow condition can carry the wait past the
// deadline, as nothing interrupts it.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds within,
                std::chrono::milliseconds step) {
    const auto end = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

// A failed run is recorded here with the tool's output but doesn't stop the test; callers that
// can't go on without the step assert that the returned code is 0.
int machineTool(const std::string& display, const std::vector<std::string>& arguments) {
    platform::ChildOptions options;
    options.program = (ts::buildDir() / "tools" / "nexory-machine").string();
    options.arguments = arguments;
    options.environment = {{"NEXORY_ACCOUNT", "LocalSystem"}, {"DISPLAY", display}};
    options.timeout = 60s;
    const auto outcome = platform::runChild(options);
    EXPECT_TRUE(outcome.started);
    if (outcome.exitCode != 0) ADD_FAILURE() << "nexory-machine failed: " << outcome.output;
    return outcome.exitCode;
}

pid_t startDesktop(const std::string& display, const std::vector<std::string>& arguments) {
    // Made before the fork: the child only execs.
    const std::string program = (ts::buildDir() / "tools" / "nexory-machine").string();
    std::vector<std::string> words{program, "desktop", "alice"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of `words`, which must not grow or change from here to
    // the exec. The closing null is what execv takes as the end of the list.
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::setenv("NEXORY_ACCOUNT", "LocalSystem", 1);
        ::setenv("DISPLAY", display.c_str(), 1);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return child;
}

// The arguments pass through a shell, so callers quote whatever the shell would otherwise split or
// expand. Error output is dropped, and text printed before a failure is kept with `ok` false.
XdotoolOutput xdotoolOutput(const std::string& display, const std::string& arguments) {
    const std::string command = "DISPLAY=" + display + " xdotool " + arguments + " 2>/dev/null";
    XdotoolOutput result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.text.append(buffer, n);
    result.ok = ::pclose(pipe) == 0;
    return result;
}

// Takes the KEY=value lines in whatever order they come and passes over other keys. "X=100",
// "Y=50", "WIDTH=964", "HEIGHT=728" give {100, 50, 964, 728}.
std::vector<int> parseGeometry(const std::string& shellText) {
    std::vector<int> g(4, 0);
    std::istringstream lines(shellText);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") g[0] = value;
        if (key == "Y") g[1] = value;
        if (key == "WIDTH") g[2] = value;
        if (key == "HEIGHT") g[3] = value;
    }
    return g;
}

// `options_` is declared before `display`, so it is already filled when the display takes its size
// from it; the moved-from parameter is not read again.
ProgramWindowTest::ProgramWindowTest(RigOptions options)
    : options_(std::move(options)), display(options_.width, options_.height) {}

void ProgramWindowTest::SetUp() {
    if (!display.ok()) GTEST_SKIP() << (options_.needsXdotool ? "no Xvfb or xdotool" : "no Xvfb");
    if (options_.needsXdotool && !look_tests::onPath("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
    // The machine's accounts must reach into the root.
    ::chmod(machine.root().c_str(), 0755);
    startStore();
    // A fatal assertion inside a virtual step only returns from that step, so the setup must ask
    // for it here and after `installServices` to stop as well.
    if (HasFatalFailure()) return;
    const fs::path build = ts::buildDir();
    ASSERT_EQ(tool({"trust-root", "maker-root", (build / "test-pki" / "maker-root.cert.pem").string()}), 0);
    ASSERT_EQ(tool({"install-agent", (build / "TorvaNexoryAgent").string()}), 0);
    installServices();
    if (HasFatalFailure()) return;
    ASSERT_EQ(tool({"install-desktop", (build / "TorvaNexory").string(), "alice"}), 0);
}

// Runs after a skipped or half-done setup too, hence the checks. `app` is -1 until the application
// starts and after a failed fork, and kill with -1 would signal every process the user may reach.
void ProgramWindowTest::TearDown() {
    if (app > 0) {
        ::kill(app, SIGKILL);
        ::waitpid(app, nullptr, 0);
    }
    if (display.ok()) tool({"shutdown"});
}

std::string ProgramWindowTest::mainWindow() {
    // The anchors keep out windows whose title merely contains the name. With no match the output
    // is empty, and so is the returned id.
    std::istringstream lines(out("search --onlyvisible --name '^" + windowName + "$'"));
    std::string id, last;
    while (std::getline(lines, id))
        if (!id.empty()) last = id;
    return last;
}

std::vector<int> ProgramWindowTest::geometry() {
    const std::string window = mainWindow();
    if (window.empty()) return std::vector<int>(4, 0);
    return parseGeometry(out("getwindowgeometry --shell " + window));
}

// The point is added to the window's corner: with the window at (100, 50), a click at (252, 306)
// goes to (352, 356) on the screen. Without a window the corner reads as (0, 0), so wait for the
// window first.
void ProgramWindowTest::click(int x, int y) {
    const auto g = geometry();
    ASSERT_TRUE(ts::xdotool(display.name(), "mousemove " + std::to_string(g[0] + x) + " " + std::to_string(g[1] + y) +
                                                " click 1"));
    std::this_thread::sleep_for(300ms);
}

void ProgramWindowTest::doubleClick(int x, int y) {
    const auto g = geometry();
    ASSERT_TRUE(ts::xdotool(display.name(), "mousemove " + std::to_string(g[0] + x) + " " + std::to_string(g[1] + y) +
                                                " click --repeat 2 --delay 80 1"));
    std::this_thread::sleep_for(300ms);
}

// The text stands between single quotes in a shell command, so it must hold none itself. The `--`
// lets it begin with a dash.
void ProgramWindowTest::type(const std::string& text) {
    ASSERT_TRUE(ts::xdotool(display.name(), "windowfocus --sync " + mainWindow() + " type --delay 20 -- '" + text + "'"));
}

void ProgramWindowTest::key(const std::string& name) {
    ASSERT_TRUE(ts::xdotool(display.name(), "windowfocus --sync " + mainWindow() + " key " + name));
    std::this_thread::sleep_for(200ms);
}

fs::path ProgramWindowTest::screenFolder() {
    const fs::path folder = ts::buildDir() / "test-screens";
    fs::create_directories(folder);
    return folder;
}

void ProgramWindowTest::convert(const fs::path& dump, const std::string& name) {
    EXPECT_TRUE(ts::pngOfDump(dump, screenFolder() / (options_.screenPrefix + name + ".png")));
    fs::remove(dump);
}

void ProgramWindowTest::screenshot(const std::string& name) {
    std::this_thread::sleep_for(400ms);  // the last paint on screen
    if (!look_tests::onPath("xwd")) return;
    const fs::path dump = screenFolder() / (options_.screenPrefix + name + ".xwd");
    // -screen reads the root in one request: walking the windows one by one
    // fails on a menu or tooltip that closes meanwhile. Even so a window that
    // goes during the read fails it (BadDrawable): the read is made again.
    const std::string command = "xwd -root -screen -silent -display " + display.name() + " > '" + dump.string() + "'";
    // Starts as a failure so that the loop runs at least once. There are up to four reads with 200
    // ms between them, and the shell's `>` empties the dump before each, so nothing of a failed
    // read remains.
    int read = -1;
    for (int attempt = 0; attempt < 4 && read != 0; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(200ms);
        read = std::system(command.c_str());
    }
    ASSERT_EQ(read, 0);
    convert(dump, name);
}

namespace {

// A digest of the whole screen.
std::string screenSum(const std::string& display) {
    FILE* pipe = ::popen(("xwd -root -screen -silent -display " + display + " | md5sum").c_str(), "r");
    std::string text;
    char buffer[128];
    for (std::size_t n; pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    if (pipe != nullptr) ::pclose(pipe);
    return text;
}

// The whole screen as an X window dump.
std::string screenDump(const std::string& display) {
    FILE* pipe = ::popen(("xwd -root -screen -silent -display " + display).c_str(), "r");
    std::string dump;
    char buffer[65536];
    for (std::size_t n; pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) dump.append(buffer, n);
    if (pipe != nullptr) ::pclose(pipe);
    return dump;
}

// One pixel of a 24 or 32-bit ZPixmap dump (what xwd makes of Xvfb's screen).
std::optional<Pixel> pixelOfDump(const std::string& dump, int x, int y) {
    // The header fields read below are four-byte words, most significant byte first; the last one
    // needed, word 19, ends at byte 80, well within these 100.
    if (dump.size() < 100) return std::nullopt;
    const auto word = [&](std::size_t i) {
        const auto* p = reinterpret_cast<const unsigned char*>(dump.data()) + 4 * i;
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    };
    const std::uint32_t headerSize = word(0), format = word(2), width = word(4), height = word(5);
    const std::uint32_t byteOrder = word(7), bitsPerPixel = word(11), bytesPerLine = word(12), colours = word(19);
    const std::uint32_t masks[3] = {word(14), word(15), word(16)};
    if (format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32) || x < 0 || y < 0 ||
        static_cast<std::uint32_t>(x) >= width || static_cast<std::uint32_t>(y) >= height)
        return std::nullopt;
    const std::size_t step = bitsPerPixel / 8;
    // Pixels follow the header and a colour table of 12 bytes an entry. With a 100-byte header,
    // 256 colours, 7680 bytes a line and 32-bit pixels, point (10, 2) lies at 100 + 3072 + 15360 +
    // 40 = 18572.
    const std::size_t at = std::size_t{headerSize} + std::size_t{colours} * 12 +
                           std::size_t{bytesPerLine} * static_cast<std::size_t>(y) + step * static_cast<std::size_t>(x);
    // The header may promise more than a cut-off dump holds, so the offset is checked against the
    // real size before the bytes are read.
    if (at + step > dump.size()) return std::nullopt;
    std::uint32_t value = 0;
    // Puts the pixel's bytes together with the least significant first: in file order when
    // `byteOrder` is 0, backwards otherwise.
    for (std::size_t i = 0; i < step; ++i)
        value |= std::uint32_t{static_cast<unsigned char>(dump[at + (byteOrder == 0 ? i : step - 1 - i)])} << (8 * i);
    // Shifts the value down by the mask's trailing zero bits and keeps eight: mask 0xff0000 gives
    // shift 16, so 0xffc81e yields 0xff for red.
    const auto channel = [&](std::uint32_t mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1u) == 0) mask >>= 1, ++shift;
        return static_cast<std::uint8_t>((value >> shift) & 0xff);
    };
    return Pixel{channel(masks[0]), channel(masks[1]), channel(masks[2])};
}

}  // namespace

// The window's place and the screen are read one after the other, so the window must not move in
// between.
std::optional<Pixel> ProgramWindowTest::pixel(int x, int y) {
    const auto g = geometry();
    return pixelOfDump(screenDump(display.name()), g[0] + x, g[1] + y);
}

bool ProgramWindowTest::accentShows(int x, int y, std::chrono::milliseconds within) {
    // Calls the free function by its full name because the class's own `eventually` hides it and
    // takes no step. The longer step suits a condition that dumps the whole screen each time.
    return program_tests::eventually(
        [&] {
            const auto p = pixel(x, y);
            // A colour such as (255, 200, 30) passes, while white fails on its blue.
            return p && p->red > 200 && p->green > 150 && p->blue < 120;
        },
        within, 250ms);
}

bool ProgramWindowTest::settled(std::chrono::milliseconds within, std::chrono::milliseconds quiet) {
    // A focused text box's caret blinks between two pictures for ever: a
    // screen that comes back to the one before last has settled too.
    std::string last = screenSum(display.name());
    std::string beforeLast;
    return eventually(
        [&] {
            std::this_thread::sleep_for(quiet);
            const std::string now = screenSum(display.name());
            // With pictures A, B, A the third matches `beforeLast` and counts as settled. In the
            // first round there is no earlier picture yet, so only `last` can match.
            const bool same = now == last || (!beforeLast.empty() && now == beforeLast);
            beforeLast = last;
            last = now;
            return same;
        },
        within);
}

// A missing file reads as empty text, so a test can poll for content before the program has
// written the file.
std::string ProgramWindowTest::hostText(const std::string& winPath) {
    const auto host = machine.host(winPath);
    return fs::exists(host) ? ts::readHostFile(host) : std::string();
}

bool ProgramWindowTest::consoleShown() {
    const auto g = geometry();
    // The 900-wide card with 32 on both sides makes 964; the 660-high card with 20 above and 48
    // below makes 728.
    return g[2] == 964 && g[3] == 728;
}

// The theme chooser of the first start is this wide as well, so this tells the shell apart only
// once the console has been seen.
bool ProgramWindowTest::shellShown() {
    const auto g = geometry();
    return g[2] >= 1100 && !consoleShown();
}

void ProgramWindowTest::signInAtFirstStart() {
    startApplication();
    ASSERT_TRUE(eventually([&] { return !mainWindow().empty(); })) << "the main window appears";
    ts::focusNewestWindow(display.name(), windowName);
    ASSERT_EQ(geometry()[2], 504) << "the first start's language card";
    // English. A card still being laid out when the first click comes
    // (the agent's first answer rebuilds it) lets that click go: press again.
    click(252, 306);
    // Presses again only if the width hasn't changed after 4 s, since a second click on the next
    // screen would make a choice there.
    if (!eventually([&] { return geometry()[2] >= 1100; }, 4s)) click(252, 306);
    ASSERT_TRUE(eventually([&] { return geometry()[2] >= 1100; }));
    const auto chooser = geometry();
    // Dark; the chooser may still be taking its new size when the first click
    // comes, as the language card may: press again.
    click(chooser[2] * 3 / 4, chooser[3] / 2);
    if (!eventually([&] { return consoleShown(); }, 4s)) click(chooser[2] * 3 / 4, chooser[3] / 2);
    // The console must show before the sign-in goes on: the clicks and keys below are meant for
    // its card.
    ASSERT_TRUE(eventually([&] { return consoleShown(); }));
    click(280, 455);  // the password method
    type(account.email);
    key("Tab");
    type(account.password);
    key("Return");
    ASSERT_TRUE(eventually([&] { return shellShown(); })) << "signed in: the shell";
}

}  // namespace program_tests
