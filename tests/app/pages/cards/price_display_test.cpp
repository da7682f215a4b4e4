// Prices and promotions: when a promotion runs (percent, end, holder, the
// local calendar day), its texts in both languages, and what the painters
// put on screen: the former price's stroke and the percent badge's width.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/look/tokens.h"
#include "app/pages/cards/price_display.h"
#include "app/store/catalogue/offer_state.h"
#include "tests/app/pages/cards_rig.h"

namespace cards_testing {
namespace {

// 2031-03-03T23:30:00Z in milliseconds.
const std::int64_t endsAt = *ui::isoTime("2031-03-03T23:30:00Z");
// In milliseconds, like endsAt, so the two can be added and subtracted directly.
const std::int64_t hour = 3600000;

// The process's time zone for one test (POSIX form: "UTC-1" is one hour east).
struct InZone {
    // TZ belongs to the whole process, so the old value is saved before it is replaced, and tzset
    // makes the C library read the new one.
    explicit InZone(const char* zone) {
        const char* old = std::getenv("TZ");
        had = old != nullptr;
        // Copied into a string because the pointer from getenv may no longer hold the old value
        // after setenv.
        if (had) previous = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Puts the variable back as it was, unsetting it if it did not exist, then calls tzset again
    // so that later tests see the old zone.
    ~InZone() {
        if (had)
            setenv("TZ", previous.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // Tells an unset TZ from an empty one, which previous alone could not do.
    bool had = false;
    std::string previous;
};

// One product on sale in its own rig. rig is declared before offered because members are
// initialised in that order and the reference comes from rig.add.
struct Sale {
    Rig rig;
    ui::ProductState& offered;
    explicit Sale(const juce::var& promotion, bool inLibrary = false)
        : offered(rig.add(product("brisk-comp", "Brisk Comp", inLibrary))) {
        // getDynamicObject gives the object the var refers to, so these properties change the
        // product already in the rig.
        auto* r = offered.product.getDynamicObject();
        r->setProperty("price", "29 EUR");
        r->setProperty("buyPath", "/products/brisk-comp/acheter");
        r->setProperty("promo", promotion);
    }
    // The moment is passed in, so activity and last day can be checked to the millisecond without
    // waiting or changing a clock.
    ui::Promotion at(std::int64_t now) const { return ui::promotionState(rig.session, offered, now); }
};

TEST(Promotions, RunFromOneToNinetyNinePercentUntilTheirEnd) {
    // The limits are 1 and 99 percent inclusive, and the end is exclusive: active at endsAt - 1,
    // over at endsAt. A product already in the library gets no promotion even when percent and
    // time fit.
    const struct {
        int percent;
        std::int64_t now;
        bool inLibrary;
        bool active;
    } cases[] = {
        {25, endsAt - 1, false, true},  {1, endsAt - hour, false, true},  {99, endsAt - hour, false, true},
        {0, endsAt - hour, false, false}, {100, endsAt - hour, false, false}, {25, endsAt, false, false},
        {25, endsAt + 1, false, false}, {25, endsAt - hour, true, false},
    };
    for (const auto& c : cases) {
        Sale sale(promo(c.percent, "2031-03-03T23:30:00Z"), c.inLibrary);
        const ui::Promotion p = sale.at(c.now);
        // The message prints the distance to the end, so a failing boundary row shows -1, 0 or 1
        // instead of a long timestamp.
        EXPECT_EQ(p.active, c.active) << c.percent << " " << c.now - endsAt << " " << c.inLibrary;
        if (c.active) {
            EXPECT_EQ(p.price, "29 EUR");
            EXPECT_EQ(p.regularPrice, "39 EUR");
            EXPECT_EQ(p.endsAt, endsAt);
        }
    }
    Sale sale(promo(25, "2031-03-03T23:30:00Z"));
    // Percent and time are those of a running promotion, so the missing catalogue alone turns it
    // off. The next case does the same with an empty regular price.
    sale.rig.session.catalogueAvailable = false;
    EXPECT_FALSE(sale.at(endsAt - hour).active);
    Sale noRegular(promo(25, "2031-03-03T23:30:00Z", {}, {}));
    EXPECT_FALSE(noRegular.at(endsAt - hour).active);
    InLanguage french(appearance::Language::french);
    // Built by hand with only percent set, as the text needs nothing else. Both languages use the
    // minus sign U+2212, not a hyphen, and French adds a no-break space before the percent sign.
    ui::Promotion p;
    p.percent = 99;
    EXPECT_EQ(ui::promoPercentText(p), utf8("\u221299\u00a0%"));
    InLanguage english(appearance::Language::english);
    EXPECT_EQ(ui::promoPercentText(p), utf8("\u221299%"));
}

TEST(Promotions, TheLastDayIsTheLocalCalendarDayOfTheEnd) {
    InLanguage english(appearance::Language::english);
    Sale sale(promo(25, "2031-03-03T23:30:00Z"));
    {
        // Each zone has its own block so that its destructor restores TZ before the next one is
        // set.
        InZone utc("UTC0");
        EXPECT_TRUE(sale.at(endsAt - 23 * hour).lastDay);   // 3 March, 00:30
        EXPECT_FALSE(sale.at(endsAt - 24 * hour).lastDay);  // 2 March, 23:30
        EXPECT_EQ(ui::promoEndLabel(sale.at(endsAt - 48 * hour)), "Until 3 March");
    }
    {
        // One hour east the end is 00:30 on 4 March: 3 March is not its last
        // day there, the first minutes of 4 March are.
        InZone east("UTC-1");
        // The end is only two hours away, yet the answer is no. The same moment in UTC is 21:30 on
        // 3 March, which would be the last day there, so the result follows the local date and not
        // the time left.
        EXPECT_FALSE(sale.at(endsAt - 2 * hour).lastDay);  // 3 March, 22:30 local
        EXPECT_TRUE(sale.at(endsAt - 20 * 60000).lastDay);  // 4 March, 00:10 local
        EXPECT_EQ(ui::promoEndLabel(sale.at(endsAt - 48 * hour)), "Until 4 March");
    }
}

TEST(Promotions, EndLabelsInBothLanguages) {
    // The label prints the local day of endsAt, so the zone is fixed. One hour further east these
    // rows would read 4 March.
    InZone utc("UTC0");
    // On the last day the words replace the date. After a label, "until" loses its capital while
    // "Last day" keeps it, in French as in English.
    const struct {
        appearance::Language language;
        const char* label;
        bool lastDay;
        const char* expected;
    } cases[] = {
        {appearance::Language::english, "", false, "Until 3 March"},
        {appearance::Language::english, "Winter", false, "Winter \u00b7 until 3 March"},
        {appearance::Language::english, "Winter", true, "Winter \u00b7 Last day"},
        {appearance::Language::english, "", true, "Last day"},
        {appearance::Language::french, "", false, "Jusqu\u2019au 3 mars"},
        {appearance::Language::french, "Hiver", false, "Hiver \u00b7 jusqu\u2019au 3 mars"},
        {appearance::Language::french, "Hiver", true, "Hiver \u00b7 Dernier jour"},
    };
    for (const auto& c : cases) {
        InLanguage in(c.language);
        ui::Promotion p;
        p.active = true;
        p.label = utf8(c.label);
        p.lastDay = c.lastDay;
        p.endsAt = endsAt;
        EXPECT_EQ(ui::promoEndLabel(p), utf8(c.expected));
    }
}

// The summed coverage (0..1 per pixel) of a column of the picture.
float coverage(const juce::Image& image, int x) {
    // Partly covered pixels add their fraction, so a stroke 1.5 pixels thick sums to about 1.5
    // however it falls across the rows.
    float sum = 0.0f;
    for (int y = 0; y < image.getHeight(); ++y) sum += image.getPixelAt(x, y).getFloatAlpha();
    return sum;
}

TEST(PricePainters, TheFormerPricesStrokeThickensWithTheZoomedSize) {
    look_tests::startGui();
    // Fully opaque, so a covered pixel counts as 1. A translucent colour would shrink every sum
    // measured below.
    appearance::colours().muted = juce::Colour(0xff808080);
    const struct {
        float size, zoom, thickness;
    } cases[] = {{11.8f, 1.0f, 1.0f}, {18.3f, 1.0f, 1.5f}, {19.0f, 1.0f, 1.5f}, {22.0f, 1.0f, 2.0f},
                 {15.0f, 1.2f, 1.5f}, {15.0f, 1.0f, 1.0f}};
    for (const auto& c : cases) {
        // The thickness follows size times zoom: 15 at 1.2 is 18 and expects 1.5, while 15 at 1.0
        // expects 1.0. The scale must be set before painting.
        appearance::metrics().fontScale = c.zoom;
        juce::Image image(juce::Image::ARGB, 200, 40, true);
        juce::Graphics g(image);
        const float width = ui::paintFormerPrice(&g, "39 EUR", {20.0f, 0.0f, 180.0f, 40.0f}, c.size,
                                                 juce::Justification::centredLeft);
        EXPECT_GT(width, 20.0f);
        // Left of the text only the stroke's overhang is drawn.
        EXPECT_NEAR(coverage(image, 19), c.thickness, 0.05f) << c.size << " at " << c.zoom;
        // The same overhang on the right: with a width of 40.5 the column read is 61, just past
        // the text.
        EXPECT_NEAR(coverage(image, static_cast<int>(20.0f + width + 1.0f)), c.thickness, 0.05f) << c.size;
        // Without a graphics context the call only measures, and the empty box shows that the
        // width does not depend on the space given.
        EXPECT_FLOAT_EQ(ui::paintFormerPrice(nullptr, "39 EUR", {}, c.size, juce::Justification::centredLeft), width);
    }
    // The colour and font scale changed above outlive the test's own variables. Failed EXPECT
    // checks do not return early, so this line is still reached after one.
    restoreLook();
}

TEST(PricePainters, BadgesAreAsWideAsTheirTextAndMargins) {
    look_tests::startGui();
    const ui::TagStyle styles[] = {{20, 10.8f, 7, 5}, {25, 12.7f, 9, 6}, {30, 14.5f, 11, 7}, {17, 9.8f, 6, 4}};
    ui::Promotion p;
    p.active = true;
    p.percent = 25;
    std::vector<float> widths;
    for (const auto& style : styles) {
        juce::Image image(juce::Image::ARGB, 200, 50, true);
        juce::Graphics g(image);
        const float width = ui::paintPercentBadge(&g, p, 10.0f, 5.0f, style);
        // The width is a whole number of pixels, rounded up.
        EXPECT_EQ(width, std::ceil(width));
        // The badge's fill spans exactly its width below its rounded top
        // corners (the cut is at the bottom right) and its height down the
        // left edge.
        int filled = 0;
        // Row 9 lies 4 pixels below the badge's top at 5. The threshold of 200 leaves out faint
        // edge pixels, hence the tolerance of one pixel.
        for (int x = 0; x < 200; ++x) filled += image.getPixelAt(x, 9).getAlpha() > 200 ? 1 : 0;
        EXPECT_NEAR(filled, width, 1.0f) << style.height;
        // Column 12 is 2 pixels inside the left edge at 10, where rounded corners may still take a
        // little off the height.
        EXPECT_NEAR(coverage(image, 12), style.height, 0.6f) << style.height;
        // Measuring at another origin must give the painted width, so layout can reserve the room
        // before drawing.
        EXPECT_EQ(ui::paintPercentBadge(nullptr, p, 0, 0, style), width);
        widths.push_back(width);
    }
    // Larger styles, wider badges; the release cards' is the smallest.
    EXPECT_LT(widths[0], widths[1]);
    EXPECT_LT(widths[1], widths[2]);
    EXPECT_LT(widths[3], widths[0]);
    // The French text, with its no-break space, is the wider one.
    InLanguage french(appearance::Language::french);
    const float frenchWidth = ui::paintPercentBadge(nullptr, p, 0, 0, styles[0]);
    InLanguage english(appearance::Language::english);
    EXPECT_GT(frenchWidth, ui::paintPercentBadge(nullptr, p, 0, 0, styles[0]));
}

TEST(PricePainters, TheLastDaysWordsAreDrawnInEmphasis) {
    look_tests::startGui();
    InLanguage english(appearance::Language::english);
    ui::Promotion p;
    p.active = true;
    p.endsAt = endsAt;
    p.label = "Winter";
    p.lastDay = true;
    // A null context again measures only. The label adds to the line, so this width must exceed
    // that of the last-day words alone.
    const float both = ui::paintPromoEnd(nullptr, p, {0, 0, 400, 20}, 14.0f, false);
    p.label = {};
    const float alone = ui::paintPromoEnd(nullptr, p, {0, 0, 400, 20}, 14.0f, false);
    EXPECT_GT(both, alone);
    // Right-aligned, the line ends at the box's right edge.
    juce::Image image(juce::Image::ARGB, 400, 20, true);
    juce::Graphics g(image);
    appearance::colours().text = juce::Colours::white;
    // The label is still empty here, so only the last-day words are drawn and alone is the width
    // they should take.
    ui::paintPromoEnd(&g, p, {0, 0, 400, 20}, 14.0f, true);
    // Stays at -1 if nothing is painted, which fails the check below.
    int rightmost = -1;
    for (int x = 0; x < 400; ++x)
        if (coverage(image, x) > 0.2f) rightmost = x;
    EXPECT_GE(rightmost, 395);
    // Four pixels left of where the words should begin, the column must be blank: the line takes
    // no more room than was measured.
    EXPECT_LT(coverage(image, static_cast<int>(400 - alone - 4)), 0.05f);
    restoreLook();
}

}  // namespace
}  // namespace cards_testing
