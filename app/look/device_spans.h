#pragma once
// A picture drawn unscaled by a painter of its own: the device pixels of a
// software-rendered context that the picture would cover, handed over as
// runs of a row within the context's clip, with how much of each pixel the
// clip covers. A painter that can make its pixels straight into the
// context's image (a backdrop kept at one byte a pixel) then writes each
// pixel once, where drawing a picture of its own first writes it twice.
#include <functional>

#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

// One run of device pixels: `count` pixels from `line` (the context's image
// row, at the run's first pixel) showing the picture's pixels from column
// `column` of its row `row`, each covered `level` of 255. `full`: the
// renderer draws the run as though wholly covered (its runs of 254 too).
struct DeviceSpan {
    juce::uint8* line = nullptr;
    int pixelStride = 0;
    int column = 0, row = 0, count = 0;
    int level = 255;
    bool full = true;
};

// The runs of a picture `width` × `height` drawn through `placement` (the
// picture's pixels to the context's coordinates) in `g`, handed to `write`,
// when the context is the software renderer's, the placement lands the
// picture's pixels on whole device pixels, nothing fades it (but see
// `faded`) and its image is RGB or ARGB; `format` takes that image's format. False, and nothing
// handed, otherwise: the caller draws the picture as it would. A picture
// drawn at the context's resampling quality (not at the lowest) is
// resampled by the renderer when it lands an eighth of a pixel or more off
// whole pixels: false then too. `faded`: a context's opacity is taken too,
// as the renderer takes it into each run's level (a run it would blend
// whole comes `full`).
bool forEachDeviceSpan(juce::Graphics& g, const juce::AffineTransform& placement, int width, int height,
                       juce::Image::PixelFormat& format, const std::function<void(const DeviceSpan&)>& write,
                       bool atContextQuality = false, bool faded = false);

}  // namespace torva::nexory::ui
