#pragma once
// A decoded catalogue picture that can let go of its pixels while its file
// stays on disk. It keeps its size, format and identity, so painters read
// its proportions and the copies made from it (kept at the sizes they are
// drawn) stay its own; the next read of its pixels decodes the file again.
// A full-size picture is thus held only while copies are being made from it.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

class ReleasablePicture : public juce::ImagePixelData {
public:
    using Clock = std::function<std::uint32_t()>;

    // `decoded` wrapped; it can be let go once `file` is set.
    static juce::Image wrap(const juce::Image& decoded, Clock clock);
    // The wrapper of a picture `wrap` made, or null.
    static ReleasablePicture* of(const juce::Image& picture);

    // The PNG file the pixels come back from (written and complete).
    void setFile(const std::string& file);
    // Lets go of the pixels when they were not read for `idleMs` and a file
    // holds them; true when they were let go.
    bool release(std::uint32_t idleMs);
    // Whether the pixels are in memory and could be let go.
    bool releasable() const;
    // Whether the pixels are in memory.
    bool holdsPixels() const;
    // Any thread: the pixels decoded again now when they were let go, so
    // that a read to come finds them (a read meanwhile waits for them).
    void restore();
    // Test seam: how many reads of any such picture's pixels the message
    // thread made so far (a paint that reads a full picture decodes it, or
    // waits for its decode, when its pixels had gone).
    static long pixelReadsOnMessageThread();

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override;
    juce::ImagePixelData::Ptr clone() override;
    std::unique_ptr<juce::ImageType> createType() const override;
    void initialiseBitmapData(juce::Image::BitmapData& data, int x, int y,
                              juce::Image::BitmapData::ReadWriteMode mode) override;

private:
    ReleasablePicture(const juce::Image& decoded, Clock clock);
    // The pixels, decoded again from the file when they were let go; marked read.
    juce::Image pixelsNow();

    Clock clock;
    mutable std::mutex mutex;
    juce::Image pixels;
    std::string file;
    std::uint32_t lastRead = 0;
};

}  // namespace torva::nexory::ui
