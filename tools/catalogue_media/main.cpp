// Draws the store double's catalogue pictures at build time: one picture
// per catalogue media path of the catalogue documents (the sample catalogue
// and the products a manual run may add to it), PNG or JPEG, plus the
// pictures of the loader's limits:
//   nexory-catalogue-media CATALOGUE... OUT_FOLDER
// Each picture is a gradient in a hue taken from its name with a few soft
// discs, so that covers differ and have a dominant hue.
#include <juce_graphics/juce_graphics.h>

#include <cstdio>

namespace {

struct Shape {
    const char* prefix;  // the media id begins with it
    int width, height;
    bool jpeg;
};

// Covers of several shapes, so that the cover painter's placements all
// show; the creator's cover is a JPEG, which the catalogue loader refuses.
const Shape shapes[] = {
    {"aurelia-verb-cover-", 1280, 720, false},  // 16:9, drawn edge to edge
    {"aurelia-verb-logo-", 512, 512, false},
    {"brisk-comp-cover-", 800, 800, false},     // square, floating
    {"cedar-eq-cover-", 600, 800, false},       // portrait
    {"dune-delay-cover-", 1600, 860, false},    // banner
    {"studio-lune-cover-", 1600, 900, true},
    {"atelier-ondes-cover-", 1800, 600, false},  // a creator's wide banner
    {"atelier-ondes-logo-", 400, 400, false},
    {"fable-keys-cover-", 900, 900, false},
    // The limits: one pixel too wide, and the largest taken (held at 1600).
    {"limit-too-wide-", 2401, 10, false},
    {"limit-largest-", 2400, 1200, false},
};

juce::Image draw(const juce::String& id, int width, int height) {
    juce::Image image(juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    const auto hash = static_cast<juce::uint64>(id.hashCode64());
    const float hue = static_cast<float>(hash % 360u) / 360.0f;
    const juce::Colour light = juce::Colour::fromHSV(hue, 0.62f, 0.92f, 1.0f);
    const juce::Colour deep = juce::Colour::fromHSV(std::fmod(hue + 0.08f, 1.0f), 0.78f, 0.32f, 1.0f);
    g.setGradientFill(juce::ColourGradient(light, 0.0f, 0.0f, deep, static_cast<float>(width),
                                           static_cast<float>(height), false));
    g.fillAll();
    juce::Random random(static_cast<juce::int64>(hash));
    const float side = static_cast<float>(juce::jmin(width, height));
    for (int i = 0; i < 6; ++i) {
        const float r = side * (0.12f + 0.25f * random.nextFloat());
        const float x = random.nextFloat() * static_cast<float>(width);
        const float y = random.nextFloat() * static_cast<float>(height);
        g.setColour(juce::Colours::white.withAlpha(0.08f + 0.14f * random.nextFloat()));
        g.fillEllipse(x - r, y - r, 2.0f * r, 2.0f * r);
    }
    g.setColour(juce::Colours::black.withAlpha(0.25f));
    g.fillRect(0.0f, static_cast<float>(height) * 0.78f, static_cast<float>(width), static_cast<float>(height) * 0.04f);
    return image;
}

bool write(const juce::Image& image, const juce::File& file, bool jpeg) {
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk()) return false;
    if (jpeg) {
        juce::JPEGImageFormat format;
        format.setQuality(0.86f);
        return format.writeImageToStream(image, out);
    }
    return juce::PNGImageFormat().writeImageToStream(image, out);
}

void collect(const juce::var& object, juce::StringArray& ids) {
    for (const char* member : {"coverPath", "logoPath"}) {
        const juce::String path = object.getProperty(member, {}).toString();
        if (path.startsWith("/api/nexory/catalog-media/")) ids.addIfNotAlreadyThere(path.fromLastOccurrenceOf("/", false, false));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: nexory-catalogue-media CATALOGUE... OUT_FOLDER\n");
        return 2;
    }
    const juce::File folder(juce::String::fromUTF8(argv[argc - 1]));
    if (!folder.createDirectory()) {
        std::fprintf(stderr, "nexory-catalogue-media: cannot make the folder\n");
        return 1;
    }
    juce::StringArray ids;
    for (int file = 1; file < argc - 1; ++file) {
        const juce::var catalogue = juce::JSON::parse(juce::File(juce::String::fromUTF8(argv[file])));
        if (!catalogue.isObject()) {
            std::fprintf(stderr, "nexory-catalogue-media: cannot read the catalogue %s\n", argv[file]);
            return 1;
        }
        if (const auto* products = catalogue["products"].getArray())
            for (const auto& product : *products) {
                collect(product, ids);
                collect(product["creator"], ids);
            }
    }
    for (const auto& shape : shapes)
        if (juce::String(shape.prefix).startsWith("limit-")) ids.add(juce::String(shape.prefix) + juce::String::repeatedString("0", 40));

    for (const auto& id : ids) {
        Shape chosen{"", 1024, 576, false};
        for (const auto& shape : shapes)
            if (id.startsWith(shape.prefix)) chosen = shape;
        const juce::File file = folder.getChildFile(id + (chosen.jpeg ? ".jpg" : ".png"));
        if (!write(draw(id, chosen.width, chosen.height), file, chosen.jpeg)) {
            std::fprintf(stderr, "nexory-catalogue-media: cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
    }
    return 0;
}
