#pragma once
// A later sign-in's home hero begun from what the last home page showed
// (hero_memory.h), before the account's catalogue is read: the featured
// cover's file and the page's other pictures read ahead, and the hero's
// renders asked for the remembered frame. The page's own ask keeps the
// renders only when it asks the same; the loader holds the pictures.
namespace torva::nexory::ui {

// Message thread: a sign-in's submit, or the account's answer of a reading
// that opens a shell. Nothing without a usable record, for a folder a
// loader serves already, or for a cover no longer on disk.
void beginRememberedHero();
// Message thread: a reading handed over (or never started): what was
// begun that no page kept goes.
void rememberedHeroSettled();

}  // namespace torva::nexory::ui
