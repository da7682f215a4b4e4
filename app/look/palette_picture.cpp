#include "app/look/palette_picture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "app/look/device_spans.h"

namespace torva::nexory::ui {

namespace palette {

// Small tables of distinct pixel values, each given the next number as it
// is first met: an open table four times the largest count keeps its probes
// short. Values are the pixel's bytes as one number.
class Numbering {
public:
    explicit Numbering(int limit) : limit_(limit) {}
    // The value's number, or -1 once there would be more than the limit.
    int of(std::uint32_t value) {
        if (primed_ && value == last_) return lastNumber_;
        std::uint32_t slot = (value * 2654435761u) >> 22;
        while (keys_[slot] != 0 && keys_[slot] != static_cast<std::uint64_t>(value) + 1) slot = (slot + 1) & (slots - 1);
        if (keys_[slot] == 0) {
            if (count_ == limit_) return -1;
            keys_[slot] = static_cast<std::uint64_t>(value) + 1;
            numbers_[slot] = count_++;
        }
        primed_ = true;
        last_ = value;
        lastNumber_ = numbers_[slot];
        return lastNumber_;
    }
    int count() const { return count_; }

private:
    static constexpr std::uint32_t slots = 1024;
    std::array<std::uint64_t, slots> keys_{};  // the value + 1; 0 is a free slot
    std::array<int, slots> numbers_{};
    int limit_, count_ = 0;
    std::uint32_t last_ = 0;
    int lastNumber_ = -1;
    bool primed_ = false;
};

}  // namespace palette

namespace {

using palette::Numbering;

constexpr int bytesPerPixel = 3;
// Rows drawn at a time: the band is a small picture kept for the paints,
// where the whole would be the memory this form saves.
constexpr int bandRows = 32;

std::atomic<long> drawnRows{0};
std::atomic<long long> drawnPixels{0};

// The widest row a scratch of indices holds: the backdrop's pictures are
// at most that wide.
constexpr int widestLayered = 8192;

constexpr std::uint16_t noIndex = 0xffff;

// A run of the layered form written: each pixel its tile class's colour,
// as four bytes whose spare the next pixel overwrites, the row's last as
// three; or as whole ARGB pixels.
void writeRunRGB(std::uint8_t* out, int stride, int count, bool endsSpan, const std::uint32_t* colours,
                 const std::uint8_t* places, int tx, int period) {
    const int whole = endsSpan ? count - 1 : count;
    int t = tx;
    for (int i = 0; i < whole;) {
        const int step = std::min(whole - i, period - t);
        const std::uint8_t* place = places + t;
        for (int k = 0; k < step; ++k, out += stride) std::memcpy(out, &colours[place[k]], 4);
        i += step;
        t += step;
        if (t == period) t = 0;
    }
    if (endsSpan && count > 0) std::memcpy(out, &colours[places[t]], 3);
}

void writeRunARGB(juce::PixelARGB* out, int count, const juce::PixelARGB* colours, const std::uint8_t* places, int tx,
                  int period) {
    int t = tx;
    for (int i = 0; i < count;) {
        const int step = std::min(count - i, period - t);
        const std::uint8_t* place = places + t;
        for (int k = 0; k < step; ++k) out[k] = colours[place[k]];
        out += step;
        i += step;
        t += step;
        if (t == period) t = 0;
    }
}

// A pixel's first bytes (three of an RGB one, four of an ARGB one) as one number.
std::uint32_t valueAt(const std::uint8_t* p, int stride) {
    std::uint32_t value = 0;
    if (stride >= 4)
        std::memcpy(&value, p, 4);
    else if (stride == 3)
        std::memcpy(&value, p, 3);
    else
        value = p[0];
    return value;
}

}  // namespace

int PalettePicture::number(Numbering& colours, const std::uint8_t* pixel) {
    const int before = colours.count();
    const int colour = colours.of(valueAt(pixel, bytesPerPixel));
    if (colour >= 0 && colours.count() > before) colours_.insert(colours_.end(), pixel, pixel + bytesPerPixel);
    return colour;
}

std::unique_ptr<PalettePicture> PalettePicture::of(const juce::Image& picture) {
    if (!picture.isValid() || picture.getFormat() != juce::Image::RGB) return nullptr;
    const juce::Image::BitmapData bits(picture, juce::Image::BitmapData::readOnly);
    if (bits.pixelStride != bytesPerPixel) return nullptr;
    std::unique_ptr<PalettePicture> made(new PalettePicture);
    made->width_ = bits.width;
    made->height_ = bits.height;
    made->indices_.resize(static_cast<std::size_t>(bits.width) * static_cast<std::size_t>(bits.height));
    made->colours_.reserve(256 * bytesPerPixel);
    Numbering colours(256);
    for (int y = 0; y < bits.height; ++y) {
        const std::uint8_t* p = bits.getLinePointer(y);
        std::uint8_t* out = made->indices_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(bits.width);
        for (int x = 0; x < bits.width; ++x, p += bytesPerPixel) {
            const int colour = made->number(colours, p);
            if (colour < 0) return nullptr;
            out[x] = static_cast<std::uint8_t>(colour);
        }
    }
    made->colours_.shrink_to_fit();
    return made;
}

std::unique_ptr<PalettePicture> PalettePicture::ofLayers(const juce::Image& picture, const juce::Image& smooth,
                                                         const juce::Image& tile) {
    if (!picture.isValid() || picture.getFormat() != juce::Image::RGB || !smooth.isValid() || !tile.isValid() ||
        smooth.getWidth() != picture.getWidth() || smooth.getHeight() != picture.getHeight() ||
        picture.getWidth() > widestLayered || picture.getWidth() < 3 || picture.getHeight() < 3)
        return nullptr;
    const juce::Image::BitmapData bits(picture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData under(smooth, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData over(tile, juce::Image::BitmapData::readOnly);
    if (bits.pixelStride != bytesPerPixel) return nullptr;
    std::unique_ptr<PalettePicture> made(new PalettePicture);
    const int w = bits.width, h = bits.height;
    made->width_ = w;
    made->height_ = h;
    made->tileWidth_ = over.width;
    made->tileHeight_ = over.height;
    // The tile's places told apart by its pixel there.
    Numbering places(256);
    made->tile_.resize(static_cast<std::size_t>(over.width) * static_cast<std::size_t>(over.height));
    for (int y = 0; y < over.height; ++y) {
        const std::uint8_t* p = over.getLinePointer(y);
        for (int x = 0; x < over.width; ++x, p += over.pixelStride) {
            const int number = places.of(valueAt(p, over.pixelStride));
            if (number < 0) return nullptr;
            made->tile_[static_cast<std::size_t>(y) * static_cast<std::size_t>(over.width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(number);
        }
    }
    const int classes = places.count();
    made->tileClasses_ = classes;
    // Levels beyond this many would not be a smooth layer of few.
    constexpr int mostLevels = 64;
    Numbering levels(mostLevels);
    Numbering colours(256);
    made->colours_.reserve(256 * bytesPerPixel);
    made->pairs_.assign(static_cast<std::size_t>(mostLevels * classes), noIndex);
    made->rowRuns_.reserve(static_cast<std::size_t>(h) + 1);
    // The picture's outer pixels are its own: a fill's edges cover them at
    // levels of their own. Kept as they are, both outer rows whole and the
    // outer columns of every row.
    made->edges_.resize(static_cast<std::size_t>(2 * w + 2 * h));
    for (int y = 0; y < h; ++y) {
        made->rowRuns_.push_back(static_cast<std::uint32_t>(made->runEnds_.size()));
        const std::uint8_t* p = bits.getLinePointer(y);
        const std::uint8_t* q = under.getLinePointer(y);
        const std::uint8_t* placeRow =
            made->tile_.data() + static_cast<std::size_t>(y % over.height) * static_cast<std::size_t>(over.width);
        const bool outerRow = y == 0 || y == h - 1;
        int runPair = -1;
        for (int x = 0, tx = 0; x < w; ++x, p += bytesPerPixel, q += under.pixelStride) {
            const int colour = made->number(colours, p);
            if (colour < 0) return nullptr;
            const int level = levels.of(valueAt(q, std::min(under.pixelStride, 3)));
            if (level < 0) return nullptr;
            const int first = level * classes;
            if (first != runPair) {
                if (runPair >= 0) made->runEnds_.push_back(static_cast<std::uint16_t>(x));
                made->runPairs_.push_back(static_cast<std::uint16_t>(first));
                runPair = first;
            }
            if (outerRow) {
                made->edges_[static_cast<std::size_t>((y == 0 ? 0 : w) + x)] = static_cast<std::uint8_t>(colour);
            } else if (x == 0 || x == w - 1) {
                made->edges_[static_cast<std::size_t>(2 * w + 2 * y + (x == 0 ? 0 : 1))] = static_cast<std::uint8_t>(colour);
            } else {
                std::uint16_t& index = made->pairs_[static_cast<std::size_t>(first + placeRow[tx])];
                if (index == noIndex)
                    index = static_cast<std::uint16_t>(colour);
                else if (index != colour)
                    return nullptr;  // not a function of the two layers
            }
            if (++tx == over.width) tx = 0;
        }
        made->runEnds_.push_back(static_cast<std::uint16_t>(w));
    }
    made->rowRuns_.push_back(static_cast<std::uint32_t>(made->runEnds_.size()));
    made->pairs_.resize(static_cast<std::size_t>(levels.count() * classes));
    // A pair no inner pixel has is never drawn; any colour's index will do.
    for (auto& index : made->pairs_)
        if (index == noIndex) index = 0;
    for (auto* kept : {&made->runEnds_, &made->runPairs_, &made->pairs_}) kept->shrink_to_fit();
    made->rowRuns_.shrink_to_fit();
    made->colours_.shrink_to_fit();
    return made;
}

template <typename Run>
void PalettePicture::eachRun(int row, int from, int count, Run&& run) const {
    const std::uint8_t* places =
        tile_.data() + static_cast<std::size_t>(row % tileHeight_) * static_cast<std::size_t>(tileWidth_);
    std::size_t at = rowRuns_[static_cast<std::size_t>(row)];
    const std::size_t last = rowRuns_[static_cast<std::size_t>(row) + 1];
    while (at + 1 < last && runEnds_[at] <= from) ++at;
    const int end = from + count;
    for (int x = from; x < end && at < last; ++at) {
        const int stop = std::min<int>(runEnds_[at], end);
        run(x - from, stop - x, pairs_.data() + runPairs_[at], places, x % tileWidth_);
        x = stop;
    }
}

const std::uint8_t* PalettePicture::rowIndices(int row, int from, int count, std::uint8_t* scratch) const {
    if (!indices_.empty())
        return indices_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(from);
    if (row == 0 || row == height_ - 1)
        return edges_.data() + static_cast<std::size_t>(row == 0 ? 0 : width_) + static_cast<std::size_t>(from);
    eachRun(row, from, count, [&](int offset, int length, const std::uint16_t* pair, const std::uint8_t* places, int tx) {
        std::uint8_t* out = scratch + offset;
        for (int i = 0; i < length; ++i) {
            out[i] = static_cast<std::uint8_t>(pair[places[tx]]);
            if (++tx == tileWidth_) tx = 0;
        }
    });
    const std::uint8_t* outer = edges_.data() + static_cast<std::size_t>(2 * width_ + 2 * row);
    if (from == 0) scratch[0] = outer[0];
    if (from + count == width_) scratch[count - 1] = outer[1];
    return scratch;
}

void PalettePicture::writeRows(const juce::Image::BitmapData& into, int top, int count, int intoRow, int left,
                               int right) const {
    // Each colour's three bytes and a spare, so that a pixel is one store of
    // four bytes whose last the next pixel overwrites (a repaint of the
    // whole window writes every pixel of it).
    jassert(into.pixelStride == bytesPerPixel);  // the band and the whole are RGB pictures of this class
    std::array<std::uint32_t, 256> wide{};
    for (std::size_t i = 0; i < colours_.size() / bytesPerPixel; ++i)
        std::memcpy(&wide[i], colours_.data() + i * bytesPerPixel, bytesPerPixel);
    std::array<std::uint8_t, widestLayered> scratch;
    for (int row = 0; row < count; ++row) {
        if (left >= right) break;
        const std::uint8_t* index = rowIndices(top + row, left, right - left, scratch.data());
        std::uint8_t* out = into.getLinePointer(intoRow + row) + static_cast<std::size_t>(left) * bytesPerPixel;
        const int n = right - left;
        int x = 0;
        for (; x + 1 < n; ++x, out += bytesPerPixel) std::memcpy(out, &wide[index[x]], 4);
        if (x < n) std::memcpy(out, &wide[index[x]], bytesPerPixel);
    }
}

bool PalettePicture::drawStraight(juce::Graphics& g, float scale) const {
    // Each colour as the context's pixel: three bytes and a spare (a store
    // of four whose last the next pixel overwrites), or the opaque ARGB.
    std::array<juce::PixelRGB, 256> rgb{};
    std::array<std::uint32_t, 256> wide{};
    std::array<juce::PixelARGB, 256> argb{};
    const std::size_t count = colours_.size() / bytesPerPixel;
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(&rgb[i], colours_.data() + i * bytesPerPixel, bytesPerPixel);
        std::memcpy(&wide[i], colours_.data() + i * bytesPerPixel, bytesPerPixel);
        argb[i].set(rgb[i]);
    }
    juce::Image::PixelFormat format = juce::Image::UnknownFormat;
    std::array<std::uint8_t, widestLayered> scratch;
    long rows = 0;
    long long pixels = 0;
    const bool drawn = forEachDeviceSpan(
        g, juce::AffineTransform::scale(1.0f / scale), width_, height_, format, [&](const DeviceSpan& span) {
            ++rows;
            pixels += span.count;
            // Locals: the stores through byte pointers would otherwise have
            // every field read again for each pixel.
            const int n = span.count, stride = span.pixelStride;
            const auto level = static_cast<juce::uint32>(span.level);
            std::uint8_t* out = span.line;
            // An inner row of the layered form written whole a run at a
            // time, each run's colours found once for the tile's classes;
            // its outer columns are their own, the first put before the
            // runs and the last after them (the order the stores go in).
            if (span.full && indices_.empty() && span.row > 0 && span.row < height_ - 1) {
                const std::uint8_t* outer = edges_.data() + static_cast<std::size_t>(2 * width_ + 2 * span.row);
                const int first = span.column == 0 ? 1 : 0;
                const int stop = span.column + n == width_ ? n - 1 : n;
                const int classes = tileClasses_, period = tileWidth_;
                if (format == juce::Image::ARGB) {
                    auto* const pixel = reinterpret_cast<juce::PixelARGB*>(out);
                    std::array<juce::PixelARGB, 256> colours;
                    if (first == 1) pixel[0] = argb[outer[0]];
                    if (stop > first)
                        eachRun(span.row, span.column + first, stop - first,
                                [&](int offset, int length, const std::uint16_t* pair, const std::uint8_t* places, int tx) {
                                    for (int c = 0; c < classes; ++c) colours[static_cast<std::size_t>(c)] = argb[pair[c]];
                                    writeRunARGB(pixel + first + offset, length, colours.data(), places, tx, period);
                                });
                    if (stop < n) pixel[n - 1] = argb[outer[1]];
                    return;
                }
                std::array<std::uint32_t, 256> colours;
                if (first == 1) std::memcpy(out, &wide[outer[0]], 4);
                if (stop > first)
                    eachRun(span.row, span.column + first, stop - first,
                            [&](int offset, int length, const std::uint16_t* pair, const std::uint8_t* places, int tx) {
                                for (int c = 0; c < classes; ++c) colours[static_cast<std::size_t>(c)] = wide[pair[c]];
                                const int at = first + offset;
                                writeRunRGB(out + static_cast<std::ptrdiff_t>(at) * stride, stride, length, at + length == n,
                                            colours.data(), places, tx, period);
                            });
                if (stop < n) std::memcpy(out + static_cast<std::ptrdiff_t>(n - 1) * stride, &wide[outer[1]], bytesPerPixel);
                return;
            }
            const std::uint8_t* const index = rowIndices(span.row, span.column, span.count, scratch.data());
            if (format == juce::Image::ARGB) {
                auto* const pixel = reinterpret_cast<juce::PixelARGB*>(out);
                const juce::PixelARGB* const table = argb.data();
                if (span.full)
                    for (int x = 0; x < n; ++x) pixel[x] = table[index[x]];
                else
                    for (int x = 0; x < n; ++x) pixel[x].blend(rgb[index[x]], level);
                return;
            }
            const std::uint32_t* const table = wide.data();
            if (span.full) {
                int x = 0;
                for (; x + 1 < n; ++x, out += stride) {
                    const std::uint32_t value = table[index[x]];
                    std::memcpy(out, &value, 4);
                }
                const std::uint32_t value = table[index[x]];
                std::memcpy(out, &value, bytesPerPixel);
                return;
            }
            for (int x = 0; x < n; ++x, out += stride)
                reinterpret_cast<juce::PixelRGB*>(out)->blend(rgb[index[x]], level);
        });
    if (!drawn) return false;
    drawnRows.fetch_add(rows, std::memory_order_relaxed);
    drawnPixels.fetch_add(pixels, std::memory_order_relaxed);
    return true;
}

void PalettePicture::draw(juce::Graphics& g, float scale) {
    const auto clip = g.getClipBounds();
    if (clip.isEmpty() || width_ == 0 || height_ == 0) return;
    // Straight into the context's pixels where it takes them: each written
    // once, not into the band and then copied.
    if (drawStraight(g, scale)) return;
    // The picture's rows and columns the clip reaches, one more each side
    // for the rounding of where the context puts them: a repaint of a
    // small area expands no more of the picture than it draws.
    const auto reach = [scale](int from, int to, int size) {
        return std::make_pair(std::clamp(static_cast<int>(std::floor(static_cast<float>(from) * scale)) - 1, 0, size),
                              std::clamp(static_cast<int>(std::ceil(static_cast<float>(to) * scale)) + 1, 0, size));
    };
    const auto [top, bottom] = reach(clip.getY(), clip.getBottom(), height_);
    const auto [left, right] = reach(clip.getX(), clip.getRight(), width_);
    if (left >= right) return;
    if (!band_.isValid()) band_ = juce::Image(juce::Image::RGB, width_, bandRows, false, juce::SoftwareImageType());
    juce::Graphics::ScopedSaveState saved(g);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    for (int y = top; y < bottom; y += bandRows) {
        const int count = std::min(bandRows, bottom - y);
        {
            const juce::Image::BitmapData into(band_, juce::Image::BitmapData::writeOnly);
            writeRows(into, y, count, 0, left, right);
            drawnRows.fetch_add(count, std::memory_order_relaxed);
            drawnPixels.fetch_add(static_cast<long long>(count) * (right - left), std::memory_order_relaxed);
        }
        // Only the pixels written: the band's others hold the bands before.
        const juce::Image rows = count == bandRows && left == 0 && right == width_
                                     ? band_
                                     : band_.getClippedImage({left, 0, right - left, count});
        g.drawImageTransformed(rows, juce::AffineTransform::translation(static_cast<float>(left), static_cast<float>(y))
                                         .scaled(1.0f / scale));
    }
}

long PalettePicture::rowsDrawn() { return drawnRows.load(std::memory_order_relaxed); }

long long PalettePicture::pixelsDrawn() { return drawnPixels.load(std::memory_order_relaxed); }

std::size_t PalettePicture::bytesHeld() const {
    std::size_t band = 0;
    if (band_.isValid()) {
        const juce::Image::BitmapData bits(band_, juce::Image::BitmapData::readOnly);
        band = static_cast<std::size_t>(bits.lineStride) * static_cast<std::size_t>(bits.height);
    }
    const auto size = [](const auto& v) { return v.size() * sizeof(v[0]); };
    return size(indices_) + size(colours_) + size(rowRuns_) + size(runEnds_) + size(runPairs_) + size(tile_) +
           size(pairs_) + size(edges_) + band;
}

juce::Image PalettePicture::picture() const {
    juce::Image whole(juce::Image::RGB, std::max(1, width_), std::max(1, height_), false, juce::SoftwareImageType());
    const juce::Image::BitmapData into(whole, juce::Image::BitmapData::writeOnly);
    writeRows(into, 0, height_, 0, 0, width_);
    return whole;
}

}  // namespace torva::nexory::ui
