// The home page's one animation timer: the featured cover's tilt and fade
// after a switch, the cards' hover growth and the notice rows' slides. It
// runs only while something moves and gives up for good on a slow computer.
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/pages/home/home_page.h"

namespace torva::nexory::ui {

bool HomePage::isActive() const { return senses.active && senses.active(); }

bool HomePage::userAtHero() const {
    if (const auto mouse = senses.mouse ? senses.mouse() : std::nullopt; mouse && cardArea.contains(*mouse))
        return true;
    for (const Clickable* c : {heroButton, heroViewLink, creatorLink, previousButton, nextButton})
        if (c != nullptr && c->hasKeyboardFocus(true)) return true;
    for (const Clickable* c : cards)
        if (c->hasKeyboardFocus(true)) return true;
    return false;
}

bool HomePage::rotationHeld() const {
    if (userAtHero()) return true;
    const HeroAction hero = heroAction();
    return hero.busy || hero.percent >= 0;
}

void HomePage::rotate() {
    if (resting) return;
    const double t = now();
    if (userAtHero()) turnsAlone = 0;
    if (releasedCount() < 2 || !isActive() || reduced() || rotationHeld()) {
        lastTurn = t;
        if (heldSince < 0) heldSince = t;
        // Held a while, the round's covers go but the next and previous
        // slides': a pointer resting on the hero would keep them for as
        // long as the page shows.
        if (t - heldSince >= heldRoundMs && !heroPictures().ahead.empty())
            dropSlidesAheadBut({nextIndex(), previousIndex()});
        // Someone at the hero may step on or back.
        if (userAtHero() && releasedCount() >= 2) {
            prepareNextSlide();
            prepareSlide(previousIndex());
        }
        armRotation(true);
        return;
    }
    heldSince = -1;
    if (t - lastTurn < rotationInterval) {
        if (t - lastTurn >= rotationInterval - nextSlideLeadMs && preparedFor != lastTurn) {
            preparedFor = lastTurn;
            prepareNextSlide();
        }
        armRotation(false);
        return;
    }
    const int turns = turnsAlone + 1;
    moveFeatured(true);
    turnsAlone = turns;
    // A whole round with nobody at the page: rest, so that an idle window
    // does not wake every few seconds; the pointer on the page wakes it.
    if (turnsAlone >= releasedCount()) {
        resting = true;
        rotation.stopTimer();
        restRound();
        return;
    }
    armRotation(false);
}

void HomePage::armRotation(bool held) {
    if (resting || releasedCount() < 2) {
        rotation.stopTimer();
        return;
    }
    if (held) {
        // Started again, a timer waits its whole interval from now: a hold
        // heard at every pointer move would never be checked.
        if (rotationWait() != rotationPoll) rotation.startTimer(rotationPoll);
        return;
    }
    // Woken once before the turn to make its slide ahead (a page drawn from
    // the loader), then for the turn.
    const double due = lastTurn + rotationInterval;
    const double ahead = due - nextSlideLeadMs;
    const bool early = paintedOnce && session.images != nullptr && preparedFor != lastTurn && now() < ahead;
    rotation.startTimer(std::max(1, static_cast<int>(std::ceil((early ? ahead : due) - now()))));
}

void HomePage::wakeRotation() {
    turnsAlone = 0;
    if (!resting) return;
    resting = false;
    lastTurn = now();
    armRotation(true);
}

void HomePage::startAnimation() {
    if (isTimerRunning() || rowsMemory->slow || !(senses.showing && senses.showing()) || reduced()) return;
    lastTick = now();
    startTimer(30);
}

void HomePage::timerCallback() {
    const double t = now();
    const double dt = lastTick > 0 ? t - lastTick : 33;
    lastTick = t;

    if (rowsAnimating) {
        rowsAnimating = slideRows();
        repaint(noticeArea.getSmallestIntegerContainer());
    }
    const bool active = isActive();
    if (active && !rowsAnimating) {
        slowFrames = dt > 45 ? slowFrames + 1 : std::max(slowFrames - 1, 0);
        if (slowFrames > 5) rowsMemory->slow = true;
    }

    float tx = 0, ty = 0, h = 1;
    bool eased = false;
    bool moving = rowsAnimating;
    if (active && !reduced() && !rowsMemory->slow) {
        if (t - lastMouseMove < 190) {
            if (const auto mouse = senses.mouse ? senses.mouse() : std::nullopt; mouse && cardArea.contains(*mouse)) {
                const auto hb = heroBounds;
                tx = std::clamp((static_cast<float>(mouse->x) - (hb.getX() + hb.getWidth() * 0.5f)) /
                                    std::max(hb.getWidth() * 0.72f, 80.0f),
                                -1.0f, 1.0f);
                ty = std::clamp((static_cast<float>(mouse->y) - (hb.getY() + hb.getHeight() * 0.5f)) /
                                    std::max(hb.getHeight() * 0.72f, 80.0f),
                                -1.0f, 1.0f);
                moving = moving || tx != 0 || ty != 0;
            }
        }
        h = static_cast<float>(1 - std::exp(-std::min(dt, 60.0) / 72));
        eased = true;
    }

    if (tiltX != tx || tiltY != ty || switchProgress < 1) {
        const bool unmoved = tiltX == 0 && tiltY == 0;
        tiltX += (tx - tiltX) * h;
        tiltY += (ty - tiltY) * h;
        if (std::hypot(tiltX - tx, tiltY - ty) < 0.014f) {
            tiltX = tx;
            tiltY = ty;
        }
        if (switchProgress < 1)
            switchProgress =
                eased ? static_cast<float>(std::min((t - switchStart) / 190 * 0.45 + 0.55, 1.0)) : 1.0f;
        if (tiltX != tx || tiltY != ty || switchProgress < 1) moving = true;
        // A fade of the unmoved cover changes only where its copies land.
        const bool still = unmoved && tiltX == 0 && tiltY == 0 && !heroFadeArea.isEmpty();
        if (active) repaint(still ? heroFadeArea : heroRepaintArea);
    }

    const int hovered = eased && senses.hoveredCard ? senses.hoveredCard() : -1;
    for (std::size_t i = 0; i < cardHover.size() && i < cards.size(); ++i) {
        const float target = eased && hovered == static_cast<int>(i) ? 1.0f : 0.0f;
        float& value = cardHover[i];
        if (value != target) {
            value += (target - value) * h;
            if (std::abs(value - target) < 0.009f)
                value = target;
            else
                moving = true;
            if (active) cards[i]->repaint();
        }
    }

    if (!moving) {
        stopTimer();
        lastTick = 0;
    }
}

void HomePage::mouseMove(const juce::MouseEvent& e) {
    // A window that appears under a resting pointer is told of it as a
    // move to where it already was: the cover tilts only when it moves.
    const bool moved = e.getScreenPosition() != std::exchange(pointerAt, e.getScreenPosition());
    if (moved) {
        const auto p = e.getEventRelativeTo(this).position.roundToInt();
        lastMouseMove = cardArea.contains(p) ? now() : -1000;
    }
    wakeRotation();
    if (userAtHero()) rotate();
    startAnimation();
}

void HomePage::mouseEnter(const juce::MouseEvent& e) {
    pointerAt = e.getScreenPosition();
    wakeRotation();
    if (userAtHero()) rotate();
    startAnimation();
}

void HomePage::mouseExit(const juce::MouseEvent&) { startAnimation(); }

}  // namespace torva::nexory::ui
