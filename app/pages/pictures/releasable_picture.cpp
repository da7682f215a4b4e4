/*
 * Keeps a decoded picture behind pixel data that can drop its memory and decode it again from
 * disk. Reads, clones and drawing contexts all obtain their pixels from pixelsNow, which returns
 * the held ones or rebuilds them and stamps the time that release compares with its idle limit.
 * Any access that may write also clears the file name, and without a name release refuses. One
 * mutex guards the pixels, the name and the stamp.
 */
#include "app/pages/pictures/releasable_picture.h"

#include <atomic>

#include <juce_events/juce_events.h>

#include "app/pages/pictures/catalogue_pictures.h"
#include "platform/files/files.h"

namespace torva::nexory::ui {
namespace {

// The file this loader wrote is a PNG below 8 MiB.
constexpr std::uint64_t fileLimit = 8388608 - 1;

std::atomic<long> messageThreadReads{0};

// Holds the pixels a reader was given, whatever happens to the picture meanwhile.
struct HeldWhileRead : juce::Image::BitmapData::BitmapDataReleaser {
    explicit HeldWhileRead(juce::Image held) : picture(std::move(held)) {}
    juce::Image picture;
};

}  // namespace

ReleasablePicture::ReleasablePicture(const juce::Image& decoded, Clock clockFunction)
    : juce::ImagePixelData(decoded.getFormat(), decoded.getWidth(), decoded.getHeight()),
      clock(std::move(clockFunction)),
      pixels(decoded) {
    // An empty clock falls back to JUCE's millisecond counter; the stamp on the next line already
    // needs a callable one.
    if (!clock) clock = [] { return juce::Time::getMillisecondCounter(); };
    lastRead = clock();
}

juce::Image ReleasablePicture::wrap(const juce::Image& decoded, Clock clock) {
    if (!decoded.isValid()) return {};
    return juce::Image(new ReleasablePicture(decoded, std::move(clock)));
}

ReleasablePicture* ReleasablePicture::of(const juce::Image& picture) {
    // The cast gives null both for a null image and for one backed by another kind of pixel data.
    return dynamic_cast<ReleasablePicture*>(picture.getPixelData());
}

void ReleasablePicture::setFile(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    file = name;
}

bool ReleasablePicture::release(std::uint32_t idleMs) {
    std::lock_guard<std::mutex> lock(mutex);
    // Unsigned subtraction survives the counter's wrap: a last read at 4294967290 and a clock of 5
    // give 11 ms idle.
    if (!pixels.isValid() || file.empty() || static_cast<std::uint32_t>(clock() - lastRead) < idleMs) return false;
    pixels = {};
    return true;
}

bool ReleasablePicture::releasable() const {
    std::lock_guard<std::mutex> lock(mutex);
    return pixels.isValid() && !file.empty();
}

bool ReleasablePicture::holdsPixels() const {
    std::lock_guard<std::mutex> lock(mutex);
    return pixels.isValid();
}

void ReleasablePicture::restore() { (void)pixelsNow(); }

juce::Image ReleasablePicture::pixelsNow() {
    // Held through the whole decode, so a second reader waits and then finds the pixels instead of
    // decoding them too.
    std::lock_guard<std::mutex> lock(mutex);
    lastRead = clock();
    if (pixels.isValid()) return pixels;
    juce::Image decoded;
    if (const auto bytes = platform::readFile(file, fileLimit))
        decoded = decodePicture(bytes.value().data(), bytes.value().size());
    // The file went or changed under it (another account, a newer
    // download): the picture reads as clear rather than as another's.
    if (!decoded.isValid() || decoded.getWidth() != width || decoded.getHeight() != height)
        decoded = juce::Image(pixelFormat, width, height, true, juce::SoftwareImageType());
    else if (decoded.getFormat() != pixelFormat)
        decoded = decoded.convertedToFormat(pixelFormat);
    pixels = decoded;
    return pixels;
}

std::unique_ptr<juce::LowLevelGraphicsContext> ReleasablePicture::createLowLevelContext() {
    // Drawn into, it can no longer come back from its file.
    juce::Image held = pixelsNow();
    {
        // pixelsNow takes this same non-recursive mutex, so it must have returned before the lock
        // is taken here.
        std::lock_guard<std::mutex> lock(mutex);
        file.clear();
    }
    return held.getPixelData()->createLowLevelContext();
}

juce::ImagePixelData::Ptr ReleasablePicture::clone() { return pixelsNow().getPixelData()->clone(); }

std::unique_ptr<juce::ImageType> ReleasablePicture::createType() const {
    return std::make_unique<juce::SoftwareImageType>();
}

long ReleasablePicture::pixelReadsOnMessageThread() { return messageThreadReads.load(std::memory_order_relaxed); }

void ReleasablePicture::initialiseBitmapData(juce::Image::BitmapData& data, int x, int y,
                                             juce::Image::BitmapData::ReadWriteMode mode) {
    // Asks for the message manager without creating one, so a read on a worker thread has no such
    // side effect.
    if (const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        messages != nullptr && messages->isThisTheMessageThread())
        messageThreadReads.fetch_add(1, std::memory_order_relaxed);
    juce::Image held = pixelsNow();
    if (mode != juce::Image::BitmapData::readOnly) {
        std::lock_guard<std::mutex> lock(mutex);
        file.clear();
    }
    held.getPixelData()->initialiseBitmapData(data, x, y, mode);
    // Set after the inner call, which points data into the memory of held; the releaser then keeps
    // that image referenced.
    data.dataReleaser = std::make_unique<HeldWhileRead>(std::move(held));
}

}  // namespace torva::nexory::ui
