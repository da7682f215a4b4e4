/*
 * Maps a slot number to a typeface's name, bytes and size. The entry points into static data, so
 * nothing is copied and nobody frees it.
 */
#include "app/resources/typefaces.h"

namespace torva::nexory::resources {

// Defined in the generated typeface_data.cpp.
extern const unsigned char typefaceData0[], typefaceData1[], typefaceData2[], typefaceData3[],
    typefaceData4[], typefaceData5[];
extern const std::size_t typefaceSize0, typefaceSize1, typefaceSize2, typefaceSize3, typefaceSize4,
    typefaceSize5;

TypefaceData typeface(int slot) {
    switch (slot) {
    case 0: return {"Archivo Regular", typefaceData0, typefaceSize0};
    case 1: return {"Archivo Medium", typefaceData1, typefaceSize1};
    case 2: return {"Archivo SemiBold", typefaceData2, typefaceSize2};
    case 3: return {"Archivo Bold", typefaceData3, typefaceSize3};
    case 4: return {"Archivo ExtraBold", typefaceData4, typefaceSize4};
    case 5: return {"Archivo Expanded ExtraBold", typefaceData5, typefaceSize5};
    // Negative slots land here too; callers can recognise the entry by its null data or zero size.
    default: return {"", nullptr, 0};
    }
}

}  // namespace torva::nexory::resources
