#pragma once
// The home page, first page of the signed-in window: the account card and
// greeting, the featured product among the latest releases with its cover,
// pager and cards, the notice rows with their grouped updates, the beta
// accesses, the help link and the program's version. Its release order and
// its notice rows outlive each page in per-view memories so that a rebuilt
// page keeps its order and lets vanished rows fade out.
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/actions/notice.h"
#include "app/look/device_copy.h"
#include "app/look/paint_ahead.h"
#include "app/look/screen.h"
#include "app/look/spoken.h"
#include "app/pages/home/hero_renders.h"
#include "app/store/catalogue/home_card.h"
#include "app/store/catalogue/offer_state.h"
#include "app/store/catalogue/session.h"

namespace torva::nexory::ui {

// The release order of one view as its last home page showed it.
struct HomeListMemory {
    juce::String accountKey;
    juce::StringArray order;
    juce::StringArray promoted;
    juce::StringArray catalogueKeys;
    std::int64_t orderStamp = 0;  // ms since 1970; 0 until a first page
    juce::String currentKey;      // the featured product the user chose
    int livePages = 0;
};

// The main view's (false) or the public view's (true) list memory.
HomeListMemory& homeTextsState(bool publicView);

// The notice rows of one view as its last home page laid them out.
struct HomeRowsMemory {
    struct RowMemory {
        Notice notice;
        juce::Rectangle<float> bounds;
        bool busy = false;  // an update being checked or queued then
    };
    struct LeavingRow {
        Notice notice;
        juce::Rectangle<float> bounds;
        double leftAt = 0;
    };
    struct Slide {
        double dy = 0;  // old top minus new top
        double since = 0;
    };
    std::map<juce::String, RowMemory> rows;
    std::vector<LeavingRow> leaving;
    std::map<juce::String, Slide> slides;
    bool slow = false;  // the computer drew too slowly: no more motion in this view
};

HomeRowsMemory& homeState(bool publicView);

// Both memories of the public view back to empty (when it opens).
void resetHomePublicView();

struct NoticeRow {
    bool grouped = false;
    int index = 0;  // into the page's notices; the first grouped update for the group
    juce::Rectangle<float> rowBounds;
    bool shown = false;
    float slideOffset = 0;
    juce::Rectangle<int> buttonBounds;
};

// The featured product's main button as it should look now.
struct HeroAction {
    juce::String label;
    int style = 2;  // 0 primary, 1 secondary, 2 quiet
    const char* icon = nullptr;
    int percent = -1;
    bool busy = false;
    bool installs = false;
};

struct AccessProgress {
    int percent = -1;
    bool waiting = false;
};

struct CreatorLines {
    juce::StringArray lines;
    juce::String kind;  // shown beside the first line; empty when it did not fit
    float size = 0;
};

// Every session product's key, in session order.
juce::StringArray catalogueKeys(const Session& session);
// Up to the whole shelf, in the order to show; the memory takes it. `now`
// is ms since 1970.
std::vector<const ProductState*> releaseList(const Session& session, HomeListMemory& memory, bool refresh,
                                             std::int64_t now);
std::vector<const ProductState*> releaseList(const Session& session, HomeListMemory& memory, bool refresh);
// The place in the list of the product the hero features: the one the
// user chose (`chosenKey`) when it is released, else the first released;
// -1 when none is.
int featuredIndex(const std::vector<const ProductState*>& list, const juce::String& chosenKey);
// One beta access per session product that offers one.
std::vector<HomeCard> homeAccesses(const Session& session);
// The bell's notices, then the products whose old version came back.
std::vector<Notice> homeNotices(const Session& session);
// One greeting word of the language in force, the same position all run long.
juce::String pickGreeting();
// The creator's name upper-cased on one or two lines within the width,
// with the product's kind beside it when both fit.
CreatorLines layoutCreatorLines(const ProductState& product, float width, float size);
// The display scale last painted with (1..2).
float& displayScale();
// One line; a text too wide has its font shrunk to the box, with no floor.
void drawSqueezedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Font font,
                      juce::Colour colour, juce::Justification justification);
// The version's font, 11.75 px whatever the text zoom.
juce::Font versionFont();
// Whether one of this program's windows is in front; unset: in front.
std::function<bool()>& windowInFrontHook();

class HomePage : public Screen, public juce::Timer {
public:
    HomePage(Actions& actions, const Session& session);
    ~HomePage() override;

    int arrange(int width) override;
    void resized() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    int titleInkLeft() const override;

    // Content.
    const ProductState* featured() const;
    int releasedCount() const;
    int releasedBefore() const;
    bool isReleasedAt(int index) const;
    HeroAction heroAction() const;
    juce::String greetingLine() const;
    juce::String updateLine(const Notice& notice) const;
    // A beta access row's second line: queued, the failure its press left,
    // or its own label.
    juce::String accessLine(const HomeCard& access) const;
    // How the last operation pressed for the product failed, while nothing
    // runs or waits for it: said where it was pressed until the next try.
    juce::String failureLeft(const juce::String& key) const;
    AccessProgress accessProgress(const juce::String& key) const;
    float fitTitleSize(const juce::String& name) const;
    // The name on one line, or on two when one would shrink it far below
    // the largest size; `size` takes the size it is drawn at.
    juce::StringArray titleLinesOf(const juce::String& name, float& size) const;

    void selectProduct(int index);
    void moveFeatured(bool forward);
    void pressHero();
    void pressAccess(const juce::String& key, bool askFirst, Clickable* button);

    // Notice rows.
    void rememberRows();
    bool slideRows();
    void dropLeaving();

    // Motion.
    void timerCallback() override;
    void startAnimation();
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;

    // The featured product moves on by itself every rotationInterval ms
    // while the page is in front and nothing holds it: the pointer over the
    // hero, the keyboard on one of its controls, an install of the featured
    // product, reduced motion. A switch by hand starts the wait again. After
    // one whole round with nobody at the page it rests until the pointer
    // comes back or a product is chosen.
    static constexpr double rotationInterval = 7000;
    // The next slide's renders are made ahead this long before its turn.
    static constexpr int nextSlideLeadMs = 1000;
    // One check of the rotation. Its timer sleeps until the next turn is
    // due; while something holds the rotation it checks every 250 ms, and
    // the pointer coming onto the hero or a change of focus (the keyboard
    // on a control, the window going behind) checks at once.
    void rotate();
    // The rotation timer's wait in ms; 0 when it does not run.
    int rotationWait() const { return rotation.isTimerRunning() ? rotation.getTimerInterval() : 0; }
    bool rotationHeld() const;
    bool userAtHero() const;
    void wakeRotation();

    // What the motion reads of the world; tests replace them.
    struct Senses {
        std::function<bool()> active;       // showing and in front
        std::function<bool()> showing;
        // The mouse relative to the page when it is over the page or a child.
        std::function<std::optional<juce::Point<int>>()> mouse;
        // The card the mouse is over (not its children); -1 for none.
        std::function<int()> hoveredCard;
    };
    Senses senses;

    // Read by tests and the painters.
    const std::vector<const ProductState*>& releaseProducts() const { return products; }
    const std::vector<Notice>& pageNotices() const { return notices; }
    const std::vector<NoticeRow>& noticeRows() const { return rows; }
    const std::vector<int>& grouped() const { return groupedUpdates; }
    const std::vector<HomeCard>& pageAccesses() const { return accesses; }
    int currentIndex() const { return current; }
    int shownGroupedRows() const { return groupedRowsShown; }
    int hiddenNoticeCount() const { return hiddenNotices; }
    float accessRowsTop() const { return accessTop; }
    int shownAccessRows() const { return accessRowsShown; }
    bool animating() const { return rowsAnimating; }
    int slowFrameCount() const { return slowFrames; }
    float switching() const { return switchProgress; }
    float hoverOf(int card) const { return cardHover[static_cast<std::size_t>(card)]; }
    juce::Point<float> tilt() const { return {tiltX, tiltY}; }
    HomeRowsMemory& rowMemory() const { return *rowsMemory; }
    // The hero's renders kept or made ahead forgotten.
    static void forgetHeroPictures() {
        dropSlidesAhead();
        heroPictures() = {};
        dropHeroRendersAhead();
    }
    // Away from the home page: the renders of the slide it showed stay (a
    // switch back draws them at once), those of the slide before it and
    // the ones made ahead go.
    static void keepShownSlideOnly() {
        dropSlidesAhead();
        auto& copies = heroPictures().copies;
        if (copies.size() > 1) copies.erase(copies.begin(), copies.end() - 1);
        dropHeroRendersAhead();
    }
    // Seams only tests use: whether the slab is left out under the floating
    // cover's opaque face (on), and the area in points paints left out so far.
    // The same seam leaves the glow out there, and its area is counted apart.
    static void setSlabLeftOutUnderCover(bool on);
    static std::int64_t slabAreaLeftOutUnderCover();
    static std::int64_t glowAreaLeftOutUnderCover();
    // A seam only tests use: whether any of the hero's pictures is kept.
    static bool heroPicturesKept() {
        const auto& kept = heroPictures();
        return kept.glow.picture.isValid() || !kept.copies.empty();
    }
    // Seams only tests use: the bytes of the hero's pictures kept, those
    // made ahead for slides to come among them (done so far); how many
    // slides have renders made ahead; the glow kept.
    static std::size_t heroBytesKept();
    static std::size_t heroBytesAhead();
    static std::size_t heroSlidesAhead() { return heroPictures().ahead.size(); }
    static bool heroSlidesAheadDone();
    static const juce::Image& heroGlowKept() { return heroPictures().glow.picture; }
    // A seam only tests use: how many glows paints made themselves.
    static int heroGlowsMadeByPaints();
    // How the hero gives the heap's free pages back once a turn or the
    // round let go of renders (the process heap's compaction; tests count).
    static std::function<void()>& heroHeapCompaction();
    // A seam only tests use: the floating cover's rectangle last drawn.
    juce::Rectangle<float> heroCoverArea() const { return coverDrawn; }
    // A seam only tests use: what a turn of the hero draws again.
    juce::Rectangle<int> turnArea() const { return heroArea(); }
    // A seam only tests use: how many slides' copies are kept.
    static std::size_t heroSlidesWithCopies() { return heroPictures().copies.size(); }

    struct Measures {
        int margin = 0, topMargin = 0, side = 0, gap = 0, mainLeft = 0, mainWidth = 0, cardGap = 0;
        float baseSize = 0, headingSize = 0, cardTitleSize = 0, cardLineSize = 0, titleSize = 0, textLeft = 0,
              textWidth = 0;
        int coverHeight = 0, cardButtonHeight = 0, heroHeight = 0;
    };
    // A seam only tests use: the layout's measures.
    Measures measures() const;

    Clickable *accountButton = nullptr, *creatorLink = nullptr, *heroButton = nullptr, *heroViewLink = nullptr,
              *previousButton = nullptr, *nextButton = nullptr, *seeAllButton = nullptr, *helpButton = nullptr,
              *updateAllButton = nullptr;
    std::vector<Clickable*> viewLinks, cards, noticeButtons, cardButtons, accessButtons;
    Spoken* versionLine = nullptr;

    // Spoken elements.
    Spoken *productSpoken = nullptr, *productMetaSpoken = nullptr, *latestSpoken = nullptr,
           *positionSpoken = nullptr, *adminSpoken = nullptr, *greetingSpoken = nullptr, *noticesSpoken = nullptr,
           *upToDateSpoken = nullptr, *updatesHeadingSpoken = nullptr, *updatesMoreSpoken = nullptr,
           *noticesMoreSpoken = nullptr, *accessHeadingSpoken = nullptr, *accessMoreSpoken = nullptr;
    std::vector<Spoken*> noticeSpokens, groupedSpokens, accessSpokens;

private:
    void buildControls();
    void buildNoticeRows();
    void speakPage();
    Spoken* addSpoken(TextFunction title, TextFunction description, TextFunction help);
    juce::String metaLine() const;
    juce::String moreLine(int n, const juce::String& words) const;

    void layoutRows();
    void placeSpokenSide();

    // The heights a product's texts take in the hero, with their layouts.
    struct HeroStack {
        juce::StringArray titleLines;
        float titleSize = 0, titleHeight = 0;
        CreatorLines creator;
        float creatorHeight = 0;
        juce::TextLayout tagline;
        float taglineHeight = 0;
        Promotion promo;
        juce::String priceText;
        float priceRow = 0, promoHeight = 0, promoWidth = 0;
    };
    // `withLayout` also measures the promotion box's width.
    HeroStack heroStackOf(const ProductState& product, bool withLayout) const;

    void paintHero(juce::Graphics& g);
    // What the hero draws: the main column's hero to the page's right edge,
    // with the area its cover was last drawn over.
    juce::Rectangle<int> heroArea() const;
    // What the hero's renders read of the layout, for a page that wide.
    HeroFrame heroFrame(int pageWidth) const;
    // Before the first paint: its hero renders, the cards' covers and the
    // side column's pictures made ahead (hero_renders.h, paint_ahead.h).
    void prepareHero(int width);
    // What the hero was just drawn from, kept for a later sign-in.
    void rememberHeroDrawn();
    // The pictures a first paint of the page draws, the featured cover
    // first, each once.
    std::vector<juce::String> firstPaintPictures() const;
    void prepareFirstPaint();
    void prepareSideColumn(float pixelScale);
    // Where the side column's pictures go, for the paint and ahead of it.
    juce::Rectangle<float> groupedVisualBox(juce::Rectangle<float> row, int j) const;
    juce::Rectangle<float> noticeVisualBox(const Notice& notice, float rowTop) const;
    static bool noticePictured(const Notice& notice);
    std::optional<juce::Rectangle<float>> accessVisualBox(int j) const;
    static juce::Font accessNameFont();
    // The viewport's height and top the page is laid out for.
    juce::Point<float> viewArea() const;
    // `hidden`: what the cover drawn after it hides (left out).
    void paintGlow(juce::Graphics& g, juce::Rectangle<float> cover, juce::Colour tint, juce::Rectangle<int> hidden);
    // The slide's copies kept for this paint, and the points their cover
    // drawn whole and unmoved hides of what is drawn under it (empty when it
    // hides nothing: fading, tilted, no opaque face).
    juce::Rectangle<int> hiddenUnderFloatingCover(juce::Graphics& g, const juce::Image& picture,
                                                  juce::Rectangle<float> cover, float F, float R);
    void paintFloatingCover(juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> cover, float F,
                            float R);
    void paintPromoBox(juce::Graphics& g);
    void paintPriceRow(juce::Graphics& g);
    void paintPager(juce::Graphics& g);
    void paintSideColumn(juce::Graphics& g);
    void paintLeavingRow(juce::Graphics& g, const HomeRowsMemory::LeavingRow& row, float o);
    void paintAccountCard(juce::Graphics& g, juce::Rectangle<float> bounds, bool hover);
    void paintHelpLink(juce::Graphics& g, juce::Rectangle<float> bounds, bool hover);
    void paintHeroButton(juce::Graphics& g, juce::Rectangle<float> bounds, bool hover, bool down);
    void paintCard(juce::Graphics& g, int index, juce::Rectangle<float> bounds);
    void paintSeeAll(juce::Graphics& g, juce::Rectangle<float> bounds, bool hover);
    void paintNoticeVisual(juce::Graphics& g, const Notice& notice, juce::Rectangle<float> box, float corner,
                           bool moving);
    bool reduced() const;
    bool isActive() const;
    double now() const;

    float tiltX = 0, tiltY = 0;
    HomeListMemory* listMemory = nullptr;
    std::vector<const ProductState*> products;
    std::vector<Notice> notices;
    int current = 0;
    juce::Rectangle<int> cardArea;
    juce::Rectangle<float> heroBounds;
    juce::Rectangle<float> noticeArea;
    juce::Rectangle<int> heroRepaintArea;
    // What a frame of the cover's fade changes: where its copies land while
    // unmoved, else heroRepaintArea.
    juce::Rectangle<int> heroFadeArea;
    juce::Rectangle<float> coverDrawn;
    std::vector<NoticeRow> rows;
    std::vector<int> groupedUpdates;
    int groupedRowsShown = 0;
    int hiddenNotices = 0;
    std::vector<HomeCard> accesses;
    float accessTop = -1;
    int accessRowsShown = 0;
    bool rowsAnimating = false;
    int slowFrames = 0;
    float switchProgress = 1;
    std::array<float, 5> cardHover{};
    double switchStart = 0;
    double lastTick = 0;
    double lastTurn = 0;  // the last switch, or the last moment the rotation was held
    int turnsAlone = 0;   // turns by itself since someone was last at the page
    bool resting = false;
    static constexpr int rotationPoll = 250;
    void armRotation(bool held);
    struct RotationTimer : juce::Timer, juce::FocusChangeListener {
        std::function<void()> tick;
        void timerCallback() override {
            if (tick) tick();
        }
        void globalFocusChanged(juce::Component*) override {
            if (tick) tick();
        }
    } rotation;
    double lastMouseMove = -1000;
    juce::Point<int> pointerAt;  // on screen, at the last enter or move
    HomeRowsMemory* rowsMemory = nullptr;
    bool rowsChanged = false;
    bool readingAtStart = false;

    // Measures written by arrange.
    float heroShift = 0;
    Measures m;
    float seeAllSize = 0, cardLabelSize = 0, buttonHeight = 0, headingRow = 0, cardHeight = 0;
    float helpRowHeight = 0, panelInset = 13;
    juce::StringArray titleLines;
    float creatorSize = 12;
    float titleTop = 0, titleMaxSize = 0, titleLine = 0, creatorTop = 0, creatorHeight = 0, taglineTop = 0,
          taglineSize = 0, taglineHeight = 0;
    float priceTop = 0, priceRowHeight = 0, priceSize = 22;
    int actionsTop = 0;
    juce::String priceText;
    Promotion promo;
    juce::Rectangle<float> promoBounds;
    CreatorLines creatorLines;
    juce::TextLayout taglineLayout;
    float noticesTop = 0, rowHeight = 41, moreLineHeight = 20, groupHeaderHeight = 0, groupFooterHeight = 0,
          noticesBottom = 0;
    juce::Rectangle<int> positionBounds, headingBounds;
    bool tallHero = false;
    float scale = 1;
    float heroPixelScale = 0;  // the device pixels a point of the last paint
    bool paintedOnce = false;
    bool childrenPaintedOnce = false;
    // The width and view area of the last layout: sized to it afterwards,
    // the page is laid out already.
    std::optional<std::pair<int, juce::Point<float>>> arrangedFor;
    int arrangedHeight = 0;  // the page height the last layout gave

    // Paint caches.
    // The hero's floating cover, its slab and its glow, drawn once per
    // picture, size and theme and kept for every home page after this one:
    // a page is built on every visit.
    // The cover and slab are drawn finer than the device and kept only as
    // copies at the device pixels they rest on, per slide, size and place:
    // for the slide shown alone, within heroCopiesBudget. Every other
    // slide's copies go: a round of the rotation would otherwise keep all
    // of them for the rest of the program, and the slide before it is not
    // drawn again unless someone steps back, for whom it is made ahead.
    struct HeroCopies {
        juce::String key;
        juce::Image cover, slab;
        juce::Rectangle<int> face;  // the cover's opaque centre, in its pixels
        // The slab does not depend on the picture: slides whose covers
        // share a shape share one (the image's pixels held once).
        juce::String slabKey;
        // The copies' pixels that are not clear, in their own pixels.
        juce::Rectangle<int> coverShown, slabShown;
    };
    static constexpr std::size_t heroCopiesBudget = 32u << 20;
    static constexpr std::size_t heroSlidesKept = 1;
    // A slide to come's renders, made on the painter threads: its cover's
    // copy (at the round's start, while the pictures hold their pixels),
    // and, a while before its turn, its slab and glow when none kept has
    // their shape. Each null when not asked.
    struct SlideAhead {
        juce::String copiesKey, slabKey, glowKey;
        Ahead<juce::Image> cover, slab;
        Ahead<TrimmedPicture> glow;
    };
    struct HeroPictures {
        TrimmedPicture glow;  // the glow's mask stretched over its area once, in device pixels (stretchGlow)
        juce::String glowKey;
        std::vector<HeroCopies> copies;
        std::vector<SlideAhead> ahead;
    };
    static HeroPictures& heroPictures();
    // The shown slide's copies for the plan kept, last: made (or taken from
    // the renders made ahead) when missing.
    static void keepSlideCopies(const juce::Image& picture, const CoverPlan& plan, const juce::String& path);
    // The copies within their count and budget.
    static void trimHeroCopies();
    // The round's covers copied ahead on the painter threads, from a while
    // after the first paint (a page only passed through makes none), for
    // the slides whose pictures still hold their pixels.
    void beginRoundAhead();
    void copyRoundCoversAhead();
    static constexpr int roundAheadDelayMs = 1500;
    bool roundBegun = false;
    // The plan of that slide's copies at the last paint's layout and scale.
    CoverPlan slidePlan(const juce::Image& picture, const juce::String& path) const;
    // The slide the next turn shows, and the one a step back shows; -1
    // when none.
    int nextIndex() const;
    int previousIndex() const;
    // A slide's renders asked ahead on the painter threads: its cover's copy
    // when not copied yet, and its slab and glow unless kept ones share
    // their shape. For the next slide nextSlideLeadMs before its turn, and
    // for both next and previous while someone is at the hero (who may step
    // on or back).
    void prepareSlide(int index);
    void prepareNextSlide() { prepareSlide(nextIndex()); }
    // What was made ahead for that slide, taken once done (a job not begun
    // is dropped: the paint makes its part).
    static juce::Image takeCoverAhead(const juce::String& copiesKey);
    static juce::Image takeSlabAhead(const juce::String& slabKey);
    static bool takeSlideGlowAhead(const juce::String& glowKey, TrimmedPicture& taken);
    // The slides whose renders were all taken keep nothing here.
    static void forgetTakenSlides();
    // Everything made ahead for slides to come goes (done or being made).
    static void dropSlidesAhead();
    // All but what the slides at those indices asked.
    void dropSlidesAheadBut(std::initializer_list<int> indices);
    // A while after a slide came on screen (its fade painted), the heap's
    // free pages go back: the renders its turn let go and the painters'
    // scratch would otherwise stay resident until the round rests.
    static void compactAfterTurn();
    // The rotation rests: what only the round needed goes, and the heap
    // gives back its pages once the last turn's fade has painted.
    void restRound();
    static constexpr int restCompactMs = 1000;
    // A hold this long lets go of the round's covers but the next slide's.
    static constexpr double heldRoundMs = 3000;
    double heldSince = -1;
    // The turn (its lastTurn) whose slide was asked ahead.
    double preparedFor = -1;
    std::unique_ptr<juce::Drawable> logo;
};

}  // namespace torva::nexory::ui
