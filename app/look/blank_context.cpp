/*
 * Implements a juce graphics context that keeps a stack of transform, clip and font and ignores
 * the drawing calls. Clip calls turn their shape into device pixels through the current transform
 * and intersect it with the clip; getClipBounds goes the other way. Shapes that are not rectangles
 * count as their bounds, so the clip can be larger than a real one.
 */
#include "app/look/blank_context.h"

#include <cmath>
#include <vector>

namespace torva::nexory::ui {
namespace {

class BlankContext final : public juce::LowLevelGraphicsContext {
public:
    BlankContext(juce::Rectangle<int> clip, float scale) {
        // The first state scales points to pixels. The clip is already in device pixels and is
        // stored as it is.
        states.push_back({juce::AffineTransform::scale(scale), clip, {}});
    }

    bool isVectorDevice() const override { return false; }
    void setOrigin(juce::Point<int> origin) override {
        // The new offset applies before the transform already there, because it is given in the
        // current coordinates. At scale 2, an origin of (10, 5) lands on pixel (20, 10).
        state().transform = juce::AffineTransform::translation(origin).followedBy(state().transform);
    }
    void addTransform(const juce::AffineTransform& transform) override {
        state().transform = transform.followedBy(state().transform);
    }
    float getPhysicalPixelScaleFactor() override {
        // The determinant is the change in area, so its root is the change in length: scale 2
        // gives 4, then 2. A mirrored transform has a negative determinant, hence the abs.
        return static_cast<float>(std::sqrt(std::abs(state().transform.getDeterminant())));
    }

    bool clipToRectangle(const juce::Rectangle<int>& r) override { return clipTo(device(r.toFloat())); }
    bool clipToRectangleList(const juce::RectangleList<int>& list) override {
        return clipTo(device(list.getBounds().toFloat()));
    }
    // What is left may be no rectangle: the bounds stay, a painter at most
    // asks for something it would have left out.
    void excludeClipRectangle(const juce::Rectangle<int>&) override {}
    void clipToPath(const juce::Path& path, const juce::AffineTransform& transform) override {
        clipTo(path.getBoundsTransformed(transform.followedBy(state().transform)).getSmallestIntegerContainer());
    }
    void clipToImageAlpha(const juce::Image& image, const juce::AffineTransform& transform) override {
        clipTo(image.getBounds().toFloat().transformedBy(transform.followedBy(state().transform))
                   .getSmallestIntegerContainer());
    }
    bool clipRegionIntersects(const juce::Rectangle<int>& r) override {
        return state().clip.intersects(device(r.toFloat()));
    }
    juce::Rectangle<int> getClipBounds() const override {
        const State& s = states.back();
        // Rounded outwards as well: at scale 2, a clip 5 pixels wide starting at 0 is reported as
        // 3 points wide.
        return s.clip.toFloat().transformedBy(s.transform.inverted()).getSmallestIntegerContainer();
    }
    bool isClipEmpty() const override { return states.back().clip.isEmpty(); }

    void saveState() override { states.push_back(states.back()); }
    void restoreState() override {
        // The first state stays even after one restore too many, since the other methods read
        // states.back() and need an element there.
        if (states.size() > 1) states.pop_back();
    }
    // A layer is just a saved state here, so it shares the stack with saveState and must be closed
    // in the same nesting order.
    void beginTransparencyLayer(float) override { saveState(); }
    void endTransparencyLayer() override { restoreState(); }

    void setFill(const juce::FillType&) override {}
    void setOpacity(float) override {}
    void setInterpolationQuality(juce::Graphics::ResamplingQuality) override {}
    void fillRect(const juce::Rectangle<int>&, bool) override {}
    void fillRect(const juce::Rectangle<float>&) override {}
    void fillRectList(const juce::RectangleList<float>&) override {}
    void fillPath(const juce::Path&, const juce::AffineTransform&) override {}
    void drawImage(const juce::Image&, const juce::AffineTransform&) override {}
    void drawLine(const juce::Line<float>&) override {}
    // Kept although no text is drawn, because getFont has to return what the painter set.
    void setFont(const juce::Font& font) override { state().font = font; }
    const juce::Font& getFont() override { return state().font; }
    void drawGlyph(int, const juce::AffineTransform&) override {}

private:
    // transform leads from the painter's coordinates to device pixels; clip is held in device
    // pixels, so a later change of transform leaves it valid.
    struct State {
        juce::AffineTransform transform;
        juce::Rectangle<int> clip;
        juce::Font font;
    };
    State& state() { return states.back(); }
    juce::Rectangle<int> device(juce::Rectangle<float> r) const {
        return r.transformedBy(states.back().transform).getSmallestIntegerContainer();
    }
    // Can only shrink the clip. Returns false once nothing is left, which clipToRectangle and
    // clipToRectangleList pass on to the painter.
    bool clipTo(juce::Rectangle<int> r) {
        state().clip = state().clip.getIntersection(r);
        return !state().clip.isEmpty();
    }
    std::vector<State> states;
};

}  // namespace

std::unique_ptr<juce::LowLevelGraphicsContext> blankContext(juce::Rectangle<int> clip, float scale) {
    return std::make_unique<BlankContext>(clip, scale);
}

}  // namespace torva::nexory::ui
