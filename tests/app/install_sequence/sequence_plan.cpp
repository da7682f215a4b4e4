/*
 * Turns a seed into a list of steps by weighted random choice, and words a step for logs. planOf
 * keeps a small model of the world beside the random stream: each round lists the steps the model
 * allows, draws one by weight, applies its expected result to the model and appends it. Nothing is
 * run here, so the model knows only what a step should do. The stream and the order in which steps
 * are offered together fix the plan: changing either gives the known seeds other plans.
 */
#include "tests/app/install_sequence/sequence_plan.h"

#include <utility>

namespace install_sequence {
namespace {

// splitmix64: the same numbers from a seed on every compiler and library.
class Numbers {
public:
    explicit Numbers(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n-1; n must be above 0, since a remainder by zero is undefined.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t state_;
};

// What the plan expects the world to be: enough to offer only steps the
// program offers (a restore only of something set aside, a move back only
// from a chosen folder, never the last ticked format unticked).
struct Model {
    std::array<bool, productCount> installed{};
    // An index into versions, so 0 stands for 2.0.0.
    std::array<int, productCount> version{};
    std::array<int, productCount> former{};  // 0 on disk or never placed, 1 set aside by a migration
    std::array<bool, productCount> restored{};  // put back once: the bell offers to migrate it again
    std::array<int, formatCount> folder{};
    std::array<bool, formatCount> ticked{true, true, true};

    int tickedCount() const {
        int n = 0;
        for (const bool t : ticked) n += t ? 1 : 0;
        return n;
    }
};

}  // namespace

// Any folder but 1 gives the Studio path, so 0, the usual folder, must not be passed. For format
// 0, folder 1 gives D:\Audio\VST3 and folder 2 D:\Studio\Plugins\VST3.
std::string chosenFolder(int format, int folder) {
    static constexpr std::array<const char*, formatCount> names = {"VST3", "CLAP", "VST2"};
    return std::string(folder == 1 ? "D:\\Audio\\" : "D:\\Studio\\Plugins\\") + names[static_cast<std::size_t>(format)];
}

std::vector<Step> planOf(std::uint64_t seed) {
    Numbers numbers(seed);
    Model model;
    std::vector<Step> steps;
    const int length = 8 + numbers.below(5);
    while (static_cast<int>(steps.size()) < length) {
        // Every step offered now, each as often as its weight says.
        std::vector<std::pair<Step, int>> offered;
        for (int p = 0; p < productCount; ++p) {
            // An install stays on offer for an installed product, so the list is never empty and
            // the total below stays above 0.
            offered.push_back({{Kind::install, p}, model.installed[p] ? 1 : 3});
            if (model.version[p] + 1 < static_cast<int>(versions.size())) offered.push_back({{Kind::update, p}, 2});
            if (model.installed[p]) offered.push_back({{Kind::uninstall, p}, 2});
            if (model.former[p] == 0) offered.push_back({{Kind::migrate, p}, model.restored[p] ? 6 : 2});
            if (model.former[p] == 1) offered.push_back({{Kind::restore, p}, 6});
        }
        for (int f = 0; f < formatCount; ++f) {
            for (int c = 1; c < folderCount; ++c)
                if (model.folder[f] != c) offered.push_back({{Kind::moveTo, -1, f, c}, 1});
            if (model.folder[f] != 0) offered.push_back({{Kind::moveBack, -1, f, 0}, 4});
            // Nothing ticks a format again, so a plan holds at most two of these.
            if (model.ticked[f] && model.tickedCount() > 1) offered.push_back({{Kind::untick, -1, f}, 1});
        }
        int total = 0;
        for (const auto& [step, weight] : offered) total += weight;
        // On a fresh model each product weighs 3+2+2 and each format 2+1, 30 in all. A pick of 4
        // passes the first install (4-3 leaves 1) and lands on the first update, whose weight is
        // 2.
        int pick = numbers.below(total);
        Step chosen;
        for (const auto& [step, weight] : offered) {
            if (pick < weight) {
                chosen = step;
                break;
            }
            pick -= weight;
        }
        switch (chosen.kind) {
            case Kind::install: model.installed[chosen.product] = true; break;
            case Kind::update: ++model.version[chosen.product]; break;
            case Kind::uninstall: model.installed[chosen.product] = false; break;
            // A migration also installs the current edition, so an uninstall is on offer
            // afterwards.
            case Kind::migrate:
                model.former[chosen.product] = 1;
                model.installed[chosen.product] = true;
                break;
            case Kind::restore:
                model.former[chosen.product] = 0;
                model.restored[chosen.product] = true;
                break;
            case Kind::moveTo:
            case Kind::moveBack: model.folder[chosen.format] = chosen.folder; break;
            case Kind::untick: model.ticked[chosen.format] = false; break;
        }
        steps.push_back(chosen);
    }
    return steps;
}

std::string describe(const Step& step) {
    // Looked up only when called: a step leaves the index it does not use at -1, which would read
    // outside the array.
    const auto product = [&] { return std::string(productNames[static_cast<std::size_t>(step.product)]); };
    const auto format = [&] { return std::string(formatIds[static_cast<std::size_t>(step.format)]); };
    switch (step.kind) {
        case Kind::install: return "install " + product();
        case Kind::update: return "update " + product();
        case Kind::uninstall: return "uninstall " + product();
        case Kind::migrate: return "migrate the former " + product();
        case Kind::restore: return "restore the former " + product();
        case Kind::moveTo: return "move " + format() + " to " + chosenFolder(step.format, step.folder);
        case Kind::moveBack: return "move " + format() + " back to its usual folder";
        case Kind::untick: return "untick " + format() + " and uninstall it";
    }
    return "?";
}

}  // namespace install_sequence
