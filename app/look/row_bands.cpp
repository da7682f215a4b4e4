#include "app/look/row_bands.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace torva::nexory::ui {
namespace {

std::atomic<int> handedOff{0};  // a seam tests read

}  // namespace

void drawInRowBands(int rows, int bands, const std::function<void(int top, int bottom)>& draw, int rowsAtLeast) {
    if (rows <= 0) return;
    const int count = std::clamp(rows / std::max(rowsAtLeast, 1), 1, std::max(bands, 1));
    const auto band = [rows, count](int i) { return rows * i / count; };
    std::vector<std::thread> others;
    others.reserve(static_cast<std::size_t>(count - 1));
    std::vector<int> leftToCaller;
    for (int i = 1; i < count; ++i) {
        try {
            others.emplace_back([&draw, top = band(i), bottom = band(i + 1)] { draw(top, bottom); });
            handedOff.fetch_add(1, std::memory_order_relaxed);
        } catch (const std::system_error&) {
            leftToCaller.push_back(i);
        }
    }
    draw(band(0), band(1));
    for (const int i : leftToCaller) draw(band(i), band(i + 1));
    for (auto& thread : others) thread.join();
}

int rowBandsHandedOff() { return handedOff.load(std::memory_order_relaxed); }

}  // namespace torva::nexory::ui
