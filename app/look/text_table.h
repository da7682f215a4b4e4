#pragma once
// The built-in text table: every text of the interface in French and in
// English, by number. Made by the build from app/resources/text_table.tsv.
#include <array>

#include "app/text_ids.h"

namespace torva::nexory::appearance {

struct TextRow {
    const char* key;      // "group.name", as appearance files name the text
    const char* french;   // UTF-8
    const char* english;  // UTF-8
    bool paragraph;       // replacements may keep line feeds and run longer
};

// Row n is the text ui::Text(n); the table never changes while the program runs.
const std::array<TextRow, ui::textCount>& textTable();

}  // namespace torva::nexory::appearance
