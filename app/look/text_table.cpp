#include "app/look/text_table.h"

namespace torva::nexory::appearance {

namespace {
// The array's size is the enumeration's, so rows and numbers cannot drift apart.
constexpr std::array<TextRow, ui::textCount> rows = std::to_array<TextRow>({
#include "app/text_rows.inc"
});
}  // namespace

const std::array<TextRow, ui::textCount>& textTable() {
    return rows;
}

}  // namespace torva::nexory::appearance
