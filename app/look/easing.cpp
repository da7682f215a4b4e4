/*
 * Computes animated values while painting, with no timer of its own. A value still on its way asks
 * the shared motion clock for a frame, and a settled one asks for nothing, which ends the
 * repainting. Tween state belongs to the caller, while smoothing state sits in one map here, so
 * equal keys share a value.
 */
#include "app/look/easing.h"

#include <cmath>
#include <map>

#include "app/look/motion_clock.h"
#include "app/look/reduced_motion.h"
#include "app/look/ui_clock.h"

namespace torva::nexory::ui {
namespace {

float curveX(float t) { return ((0.85f * t - 0.3f) * t + 0.45f) * t; }
float curveY(float t) { return ((0.49f * t - 1.98f) * t + 2.49f) * t; }

float tweenValue(const Motion& m, double now, double duration) {
    return m.from + (m.to - m.from) * ease(static_cast<float>((now - m.start) / duration));
}

struct Smoothing {
    double value = 0.0;
    double last = 0.0;
    double since = 0.0;
};

}  // namespace

float ease(float x) {
    if (x <= 0.0f)
        return 0.0f;
    if (x >= 1.0f)
        return 1.0f;
    float low = 0.0f;
    float high = 1.0f;
    // The curve gives x and y from t, so t is searched for by halving; twelve rounds narrow it to
    // 1/4096.
    for (int i = 0; i < 12; ++i) {
        const float mid = (low + high) / 2.0f;
        if (x > curveX(mid))
            low = mid;
        else
            high = mid;
    }
    return curveY((low + high) / 2.0f);
}

float animate(Motion& m, float target, double now, double duration, juce::Component* component,
              bool enabled) {
    if (!enabled || m.to < 0.0f) {
        m = {target, target, now};
        return target;
    }
    if (target != m.to) {
        // Read before `to` and `start` are overwritten: a tween turned round midway goes on from
        // the value now on screen.
        m.from = tweenValue(m, now, duration);
        m.to = target;
        m.start = now;
    }
    if (now - m.start >= duration || m.from == m.to)
        return m.to;
    MotionClock::instance().request(component);
    return tweenValue(m, now, duration);
}

std::pair<double, double> motion(const juce::String& key, double target, juce::Component* component) {
    static std::map<juce::String, Smoothing> states;
    Smoothing& s = states[key];
    const double now = nowMs();
    const auto& hook = reducedMotionHook();
    const bool reduced = hook ? hook() : false;

    if (s.last == 0.0 || now < s.last || now - s.last > 3000.0) {
        s.since = now;
        s.value = target;
    } else if (reduced) {
        s.value = target;
    } else {
        const double dt = now - s.last;
        if (dt > 0.0) {
            // The gap shrinks by elapsed time, not by frame: 140 ms leaves about 37% of it. Steps
            // count as at most 250 ms, so a late frame still leaves about 17%.
            s.value = target + (s.value - target) * std::exp(-std::min(dt, 250.0) / 140.0);
            if (std::abs(s.value - target) < 0.0015)
                s.value = target;
        }
    }
    s.last = now;
    const double freshness = reduced ? 0.0 : 1.0 - std::clamp((now - s.since) / 150.0, 0.0, 1.0);
    if (std::abs(s.value - target) >= 0.0015 || freshness > 0.0)
        MotionClock::instance().request(component);
    return {s.value, freshness};
}

}  // namespace torva::nexory::ui
