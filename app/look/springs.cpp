/*
 * Samples one row's fade and spring at a given time, keeping no state between calls. Both start
 * after the row's delay: progress eases out over the duration, while the offset shrinks from the
 * row's x and y to 0.
 */
#include "app/look/springs.h"

#include <algorithm>
#include <cmath>

namespace torva::nexory::ui {
namespace {

struct SpringRow {
    double delay, period, damping, duration, x, y;
};

constexpr SpringRow rows[10] = {
    {0.40, 0.55, 0.86, 0.30, -62, -62}, {0.52, 0.55, 0.86, 0.30, 62, -62},
    {0.64, 0.55, 0.86, 0.30, -62, 62},  {0.76, 0.55, 0.86, 0.30, 62, 62},
    {1.35, 0.65, 1.0, 0.50, 0, 14},     {1.47, 0.65, 1.0, 0.50, 0, 14},
    {1.95, 0.60, 1.0, 0.45, 0, 10},     {2.08, 0.60, 1.0, 0.45, 0, 10},
    {2.55, 0.0, 1.0, 0.70, 0, 0},       {2.65, 0.0, 1.0, 0.70, 0, 0},
};

}  // namespace

CurveSample springCurve(int row, double t, bool reduced) {
    const SpringRow& r = rows[std::clamp(row, 0, 9)];
    // Reduced motion gives every row the same delay and fade and no spring, so offsets stay 0 and
    // the row is done at 0.6 s.
    const double delay = reduced ? 0.1 : r.delay;
    const double duration = reduced ? 0.5 : r.duration;
    const double period = reduced ? 0.0 : r.period;
    const double settle = period > 0.0 ? 1.5 * period : 0.0;

    CurveSample sample;
    // Ends on exact values, with offsets left at 0. Row 0 waits for its spring, 1.5 × 0.55 = 0.825
    // s, rather than its 0.30 s fade, and is done at 1.225 s.
    if (t >= delay + std::max(settle, duration) || t >= 3.5) {
        sample.progress = 1.0f;
        sample.done = true;
        return sample;
    }
    const double f = std::clamp((t - delay) / duration, 0.0, 1.0);
    // Cubic ease-out: halfway through the duration, progress is already 0.875.
    sample.progress = static_cast<float>(1.0 - std::pow(1.0 - f, 3.0));
    if (period > 0.0) {
        const double x = t - delay;
        double s = 0.0;
        if (x > 0.0) {
            const double omega = 2.0 * 3.14159265358979323846 / period;
            const double zeta = r.damping;
            // Damping of 1 needs its own formula, as omegaD would be 0 and the other branch
            // divides by it.
            if (zeta >= 1.0) {
                s = 1.0 - std::exp(-omega * x) * (omega * x + 1.0);
            } else {
                const double omegaD = omega * std::sqrt(1.0 - zeta * zeta);
                s = 1.0 - std::exp(-zeta * omega * x)
                              * (std::cos(omegaD * x) + (zeta * omega / omegaD) * std::sin(omegaD * x));
            }
        }
        sample.dx = static_cast<float>(r.x * (1.0 - s));
        sample.dy = static_cast<float>(r.y * (1.0 - s));
    }
    return sample;
}

}  // namespace torva::nexory::ui
