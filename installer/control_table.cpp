/*
 * Finds a control's row by its id; null when kControls has none.
 */
#include "installer/control_table.h"

namespace torva::nexory::installer {

const ControlRow* controlRow(int id) {
    for (const auto& row : kControls)
        if (row.id == id) return &row;
    return nullptr;
}

}  // namespace torva::nexory::installer
