// Page switches as the shell makes them: the chrome's pages (home, the
// plug-ins catalogue, software, creators, the library, settings) each
// built, laid out at the width of a 1690 × 1000 window and painted whole
// over the window's backdrop, with the store double's sample catalogue, its
// pictures, two grouped updates and a beta access; the first visit of each
// page and the later ones, against a minimal JUCE page flip (a plain
// component made, laid out and painted over a plain fill at that size) in
// the same run. Times are medians.
// The window's backdrop is painted once before the first switch, as the
// window paints it when it opens.
// A return is a later switch to a page after another one has rested there
// for 5 s and for 60 s (the loader's and the home page's clocks moved on as
// far, and their timers' work done): what the page needs must still be at
// hand, or be made again from the files. The bench's resident size (from
// /proc/self/status) after the later switches and after the returns.
//   build/bench/page_switch_bench [--rounds N] [--page NAME]
// --page measures that page alone (to profile it).
#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/picture_decoder.h"
#include "app/look/device_copy.h"
#include "app/look/drawing.h"
#include "app/look/palette_picture.h"
#include "app/look/theme_palettes.h"
#include "app/core/user_files.h"
#include "app/look/tokens.h"
#include "app/pages/account/account_screens.h"
#include "app/pages/catalogue/catalogue_screens.h"
#include "app/pages/home/home_page.h"
#include "app/pages/pictures/releasable_picture.h"
#include "bench_figures.h"
#include "support/temp_machine.h"
#include "tests/app/pages/catalogue_rig.h"

namespace {

using namespace torva::nexory;
constexpr int windowWidth = 1690, windowHeight = 1000, topBar = 66;

// What the minimal flip shows: a plain component with a line of text.
class PlainPage : public juce::Component {
public:
    void paint(juce::Graphics& g) override {
        g.setColour(juce::Colours::white);
        g.setFont(18.0f);
        g.drawText("Page", getLocalBounds().reduced(40), juce::Justification::topLeft);
    }
};

long residentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// What the message thread decoded, copied at device pixels and expanded of
// the backdrop's rows during the switches so far.
struct OnMessageThread {
    long decodes = 0, copies = 0, rows = 0;
};
OnMessageThread workSoFar() {
    return {picturesDecodedOnMessageThread(), ui::deviceCopiesMadeOnMessageThread(), ui::PalettePicture::rowsDrawn()};
}
OnMessageThread tally;

// One switch: the window's backdrop, then the page made, laid out and painted.
double switchTo(const std::function<std::unique_ptr<juce::Component>()>& make, juce::Image& window) {
    const OnMessageThread before = workSoFar();
    struct Count {
        OnMessageThread before;
        ~Count() {
            const OnMessageThread after = workSoFar();
            tally.decodes += after.decodes - before.decodes;
            tally.copies += after.copies - before.copies;
            tally.rows += after.rows - before.rows;
        }
    } count{before};
    return bench::microsOf([&] {
        juce::Graphics g(window);
        g.fillAll(appearance::colours().app);
        ui::paintBackdrop(g, {0.0f, 0.0f, static_cast<float>(windowWidth), static_cast<float>(windowHeight)});
        auto page = make();
        g.setOrigin(0, topBar);
        page->paintEntireComponent(g, false);
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::string only;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (i + 1 < argc && std::string(argv[i]) == "--page") only = argv[++i];
        else rest.push_back(argv[i]);
    }
    const bench::Options options = bench::parseOptions(static_cast<int>(rest.size()), rest.data(), 8);
    testing_support::TempMachine machine;
    look_tests::startGui();
    appearance::applyStudioTheme(true);
    console::LookAndFeel::current()->applyColours();
    appearance::currentLanguage = appearance::Language::english;
    catalogue_testing::Rig rig;
    rig.session.displayName = "Ana Lind";
    for (auto& p : catalogue_testing::sampleProducts()) rig.add(p);
    rig.installed("aurelia-verb", "0.9.0");
    rig.installed("dune-delay", "0.9.0");
    // The application's loader over the sample pictures, kept in an
    // account folder as it keeps them, on a clock the returns move on.
    std::uint32_t pictureTime = 1000;
    const auto images = std::make_shared<ui::CatalogueImages>([] {}, [] {}, 100663296,
                                                              catalogue_testing::pictureFiles(),
                                                              [&pictureTime] { return pictureTime; });
    images->compactHeap = [] {};
    images->reset(rig.session.origin);
    rig.session.account = "ana@example.test";
    images->setAccount(userFile("visuals"), rig.session);
    rig.session.images = images;
    {
        juce::StringArray paths;
        int n = 0;
        for (const auto& p : rig.session.products)
            for (const juce::var& object : {p.product, p.product["creator"]})
                for (const char* member : {"coverPath", "logoPath"})
                    if (const juce::String path = object[member].toString(); path.isNotEmpty()) {
                        images->assignName(path, "picture-" + juce::String(++n));
                        paths.addIfNotAlreadyThere(path);
                    }
        for (const auto& path : paths) images->request(path);
        // Until each is decoded and its file whole (it can let go of its pixels).
        look_tests::pumpUntil([&] {
            for (const auto& path : paths) {
                auto* picture = ui::ReleasablePicture::of(images->request(path));
                if (images->stateOf(path) == ui::CatalogueImages::queued || picture == nullptr ||
                    !picture->releasable())
                    return false;
            }
            return true;
        }, 20000);
    }
    // Another page shown and rested there for `ms`: the loader's timer runs
    // as it would meanwhile, and the home page's pictures are trimmed as the
    // window trims them on its own clock (once no home page showed for the
    // loader's minimum age).
    const auto restFor = [&](std::uint32_t ms, bool homeBefore) {
        images->pageShown();
        pictureTime += ms;
        images->releaseIdle();
        if (!homeBefore && ms >= ui::CatalogueImages::minimumAgeMs) ui::HomePage::keepShownSlideOnly();
    };

    const auto screen = [&](std::function<std::unique_ptr<ui::Screen>()> make) {
        return [make] {
            std::unique_ptr<ui::Screen> page = make();
            page->setSize(windowWidth, windowHeight - topBar);
            page->setSize(windowWidth, std::max(page->arrange(windowWidth), windowHeight - topBar));
            return std::unique_ptr<juce::Component>(std::move(page));
        };
    };
    const auto catalogue = [&](ui::Page page) {
        return screen([&rig, page] { return ui::catalogueScreen(page, {}, rig.actions, rig.session, rig.searchHook()); });
    };
    struct PageSwitch {
        std::string name;
        std::function<std::unique_ptr<juce::Component>()> make;
        double first = 0;
        std::vector<double> later, rested5, rested60;
        OnMessageThread firstWork, laterWork, restedWork;
    };
    std::vector<PageSwitch> pages = {
        {"home", screen([&] { return std::make_unique<ui::HomePage>(rig.actions, rig.session); }), 0, {}},
        {"plug-ins catalogue", catalogue(ui::Page::plugins), 0, {}},
        {"software", catalogue(ui::Page::software), 0, {}},
        {"creators", catalogue(ui::Page::creators), 0, {}},
        {"library", catalogue(ui::Page::library), 0, {}},
        {"settings", screen([&] { return ui::accountScreen({}, rig.actions, rig.session, [](bool) {}); }), 0, {}},
    };
    if (!only.empty())
        pages.erase(std::remove_if(pages.begin(), pages.end(), [&](const PageSwitch& p) { return p.name != only; }),
                    pages.end());
    PageSwitch flip{"minimal JUCE page flip", [] {
                        auto page = std::make_unique<PlainPage>();
                        page->setSize(windowWidth, windowHeight - topBar);
                        return std::unique_ptr<juce::Component>(std::move(page));
                    }, 0, {}};
    juce::Image window(juce::Image::RGB, windowWidth, windowHeight, true, juce::SoftwareImageType());
    const auto plainSwitch = [&] {
        return bench::microsOf([&] {
            juce::Graphics g(window);
            g.fillAll(appearance::colours().app);
            auto page = flip.make();
            g.setOrigin(0, topBar);
            page->paintEntireComponent(g, false);
        });
    };
    {
        juce::Graphics g(window);
        ui::paintBackdrop(g, {0.0f, 0.0f, static_cast<float>(windowWidth), static_cast<float>(windowHeight)});
    }
    flip.first = plainSwitch();
    const auto counted = [](OnMessageThread& into, const std::function<void()>& step) {
        tally = {};
        step();
        into.decodes += tally.decodes;
        into.copies += tally.copies;
        into.rows += tally.rows;
    };
    for (auto& page : pages) counted(page.firstWork, [&] { page.first = switchTo(page.make, window); });
    for (int round = 0; round < options.rounds; ++round) {
        flip.later.push_back(plainSwitch());
        for (auto& page : pages) counted(page.laterWork, [&] { page.later.push_back(switchTo(page.make, window)); });
    }
    const long laterKb = residentKb();
    for (int round = 0; round < options.rounds; ++round)
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const bool homeBefore = pages[(i + pages.size() - 1) % pages.size()].name == "home";
            restFor(5000, homeBefore);
            counted(pages[i].restedWork, [&] { pages[i].rested5.push_back(switchTo(pages[i].make, window)); });
            restFor(60000, homeBefore);
            counted(pages[i].restedWork, [&] { pages[i].rested60.push_back(switchTo(pages[i].make, window)); });
        }
    const long returnsKb = residentKb();
    const double floor = bench::median(flip.later);
    std::printf("%-44s median %8.1f ms\n", flip.name.c_str(), floor / 1000);
    for (const auto& page : pages)
        std::printf("%-44s first %8.1f ms, later median %8.1f ms   ratio %.2f first, %.2f later against the flip\n",
                    ("switch to " + page.name).c_str(), page.first / 1000, bench::median(page.later) / 1000,
                    page.first / floor, bench::median(page.later) / floor);
    for (const auto& page : pages)
        std::printf("%-44s after 5 s %8.1f ms, after 60 s %8.1f ms   ratio %.2f, %.2f against the flip\n",
                    ("return to " + page.name).c_str(), bench::median(page.rested5) / 1000,
                    bench::median(page.rested60) / 1000, bench::median(page.rested5) / floor,
                    bench::median(page.rested60) / floor);
    std::printf("%-44s %8ld kB after the later switches, %ld kB after the returns\n", "resident", laterKb, returnsKb);
    // What ran on the message thread, per switch: none of it should.
    const auto perSwitch = [](const OnMessageThread& w, std::size_t n) {
        const double k = n > 0 ? static_cast<double>(n) : 1.0;
        return juce::String::formatted("%.1f decodes, %.1f copies, %.0f backdrop rows", w.decodes / k, w.copies / k,
                                       w.rows / k);
    };
    for (const auto& page : pages)
        std::printf("%-44s first %s; later %s; returns %s\n", ("on the message thread, " + page.name).c_str(),
                    perSwitch(page.firstWork, 1).toRawUTF8(), perSwitch(page.laterWork, page.later.size()).toRawUTF8(),
                    perSwitch(page.restedWork, page.rested5.size() + page.rested60.size()).toRawUTF8());
    return 0;
}
