#pragma once
// The general blocks a page layout names: a banner (a message strip with an
// optional button), a page title, a titled paragraph and two columns of
// blocks; and the makers of the common layout types (banner, text, selection, columns) that every block page
// falls back to.
#include <memory>
#include <vector>

#include "app/look/screen.h"
#include "app/text_ids.h"

namespace torva::nexory::ui {

// Fills the block screens' maker of the common layout types; once, at
// start-up, before the first block page is built.
void installPageBlocks();

class BannerBlock : public Block {
public:
    BannerBlock(Actions& actions, const Session& session, const layout::Block& block);

    int arrange(int width) override;
    void paint(juce::Graphics& g) override;

    Clickable* buttonControl() const { return button.get(); }
    bool opensAddress() const { return hasUrl; }

private:
    juce::String title, body;
    bool accent = false;
    bool hasUrl = false;
    std::unique_ptr<Clickable> button;
    juce::Rectangle<float> titleBox, textBox;
};

class TitleBlock : public Block {
public:
    TitleBlock(Actions& actions, const Session& session, Text textNumber);

    int arrange(int width) override;
    int after() override { return 14; }
    void paint(juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    float textHeight() const { return size; }

private:
    Text textNumber;
    float size = 34.0f;
};

class TextBlock : public Block {
public:
    TextBlock(Actions& actions, const Session& session, juce::String title, juce::String body);

    int arrange(int width) override;
    void paint(juce::Graphics& g) override;

private:
    juce::String title, body;
    float bodyTop = 0.0f;
};

class ColumnsBlock : public Block {
public:
    ColumnsBlock(Actions& actions, const Session& session, juce::String ratio);

    // Adds a block to the left or the right column, as a visible child whose
    // layout requests go through this block's.
    void add(bool right, std::unique_ptr<Block> block);

    int arrange(int width) override;
    int before() override { return 16; }
    void refresh() override;

    // The left column's width for a block of that width.
    int leftWidth(int width) const;
    const std::vector<std::unique_ptr<Block>>& column(bool right) const { return right ? rightBlocks : leftBlocks; }

private:
    juce::String ratio;
    std::vector<std::unique_ptr<Block>> leftBlocks, rightBlocks;
};

}  // namespace torva::nexory::ui
