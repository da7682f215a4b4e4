#pragma once
// The spring curves of the timed closing choreography: ten rows of delay,
// spring and fade, each sampled at a time since the sequence started.

namespace torva::nexory::ui {

struct CurveSample {
    float progress = 0.0f;  // fade and scale progress, 0..1
    float dx = 0.0f;        // offset still to travel, pixels
    float dy = 0.0f;
    bool done = false;
};

// Row 0..9 (others are clamped into the table), t seconds since the start.
CurveSample springCurve(int row, double t, bool reduced);

}  // namespace torva::nexory::ui
