# JUCE modules arrive as interface libraries whose sources compile into every
# consumer. Compile each module's unity source once instead, into two static
# libraries: nexory_juce_core (core, events) for the services, and
# nexory_juce_gui (data_structures, graphics, gui_basics) on top of it for the
# desktop application.
set(NEXORY_JUCE_DEFINITIONS
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_STANDALONE_APPLICATION=1
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_USE_XRANDR=1
  JUCE_USE_XINERAMA=1
  JUCE_USE_XCURSOR=1
  JUCE_USE_XSHM=1
  JUCE_DONT_DECLARE_PROJECTINFO=1
  $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
  $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)

# The core module's unit as the framework has it, but for its name pool:
# framework/string_pool.cpp stands in for the pool's source (its collection
# is linear in the pool's size). The include replaced must be there exactly
# once, so a framework that moves it stops the configure step instead of
# compiling its own pool.
set(nexory_core_source "${JUCE_MODULES_DIR}/juce_core/juce_core.cpp")
set(nexory_core_unit "${CMAKE_BINARY_DIR}/framework/juce_core_unit.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${nexory_core_source}")
file(READ "${nexory_core_source}" nexory_core_text)
set(nexory_pool_include "#include \"text/juce_StringPool.cpp\"")
string(FIND "${nexory_core_text}" "${nexory_pool_include}" nexory_first)
string(FIND "${nexory_core_text}" "${nexory_pool_include}" nexory_last REVERSE)
if(nexory_first EQUAL -1 OR NOT nexory_first EQUAL nexory_last)
  message(FATAL_ERROR "${nexory_core_source} does not include the name pool's source exactly once")
endif()
string(REPLACE "${nexory_pool_include}" "#include \"framework/string_pool.cpp\"" nexory_core_text
       "${nexory_core_text}")
# Written beside and copied only when it changed, so that a configure step
# rebuilds nothing.
file(WRITE "${nexory_core_unit}.new" "${nexory_core_text}")
configure_file("${nexory_core_unit}.new" "${nexory_core_unit}" COPYONLY)
# Its own includes are the module's, found from the module's folder.
set_source_files_properties("${nexory_core_unit}" PROPERTIES
  INCLUDE_DIRECTORIES "${JUCE_MODULES_DIR}/juce_core;${PROJECT_SOURCE_DIR}")

# The graphics module's unit as the framework has it, but for its glyph
# arrangements: their constructor reserves room for 128 glyphs, and the
# framework's text cache keeps 128 arrangements of each kind drawn (a window
# then held some 6 kB a label, close to a megabyte). The unit includes a copy
# of that source without the reservation; an arrangement grows as glyphs
# are added. Both replaced lines must be there exactly once.
set(nexory_graphics_source "${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp")
set(nexory_glyphs_source "${JUCE_MODULES_DIR}/juce_graphics/fonts/juce_GlyphArrangement.cpp")
set(nexory_graphics_unit "${CMAKE_BINARY_DIR}/framework/juce_graphics_unit.cpp")
set(nexory_glyphs_unit "${CMAKE_BINARY_DIR}/framework/juce_glyph_arrangement.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${nexory_graphics_source}" "${nexory_glyphs_source}")
function(nexory_replace_once file text from to out)
  string(FIND "${text}" "${from}" first)
  string(FIND "${text}" "${from}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "${file} does not hold \"${from}\" exactly once")
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
file(READ "${nexory_glyphs_source}" nexory_glyphs_text)
nexory_replace_once("${nexory_glyphs_source}" "${nexory_glyphs_text}" "glyphs.ensureStorageAllocated (128);" ""
                    nexory_glyphs_text)
file(WRITE "${nexory_glyphs_unit}.new" "${nexory_glyphs_text}")
configure_file("${nexory_glyphs_unit}.new" "${nexory_glyphs_unit}" COPYONLY)

# The module's header as the framework has it, but for its rendering helpers,
# whose glyph cache is included from a copy of ours (below).
set(nexory_graphics_header "${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.h")
set(nexory_helpers_source "${JUCE_MODULES_DIR}/juce_graphics/native/juce_RenderingHelpers.h")
set(nexory_graphics_header_copy "${CMAKE_BINARY_DIR}/framework/juce_graphics_header.h")
set(nexory_helpers_copy "${CMAKE_BINARY_DIR}/framework/juce_rendering_helpers.h")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${nexory_graphics_header}" "${nexory_helpers_source}")
# The glyph cache: the framework looks a glyph up by comparing its font with
# every slot's (some 130 slots by the time a window has drawn its pages, for
# each glyph drawn) and keeps each glyph's edge table at the size its outline
# was guessed to need, several times what it holds; it keeps 120-220 glyphs,
# fewer than one page draws, so every page shown again makes its glyphs anew.
# The copy finds a glyph through an index by glyph and height, trims each
# table to the edges its lines hold, and keeps up to the glyphs a window's
# pages draw between them, a slot made as each is first drawn.
# framework/glyph_cache.cpp reads its counts for tests.
file(READ "${nexory_helpers_source}" nexory_helpers_text)
nexory_replace_once("${nexory_helpers_source}" "${nexory_helpers_text}" [=[        for (auto g : glyphs)
            if (g->glyph == glyphNumber && g->font == font)
                return *g;]=] [=[        ++nexoryLookups;
        auto found = nexoryIndex.equal_range (nexoryKey (font, glyphNumber));

        for (auto i = found.first; i != found.second; ++i)
        {
            ++nexoryComparisons;

            if (i->second->glyph == glyphNumber && i->second->font == font)
                return *i->second;
        }]=] nexory_helpers_text)
nexory_replace_once("${nexory_helpers_source}" "${nexory_helpers_text}" [=[        g->generate (font, glyphNumber);]=]
                    [=[        nexoryForget (*g);
        g->generate (font, glyphNumber);
        nexoryIndex.emplace (nexoryKey (g->font, g->glyph), g.get());
        ++nexoryGenerated;]=] nexory_helpers_text)
nexory_replace_once("${nexory_helpers_source}" "${nexory_helpers_text}" [=[        glyphs.clear();]=]
                    [=[        glyphs.clear();
        nexoryIndex.clear();
        nexoryLookups = nexoryComparisons = nexoryGenerated = 0;]=] nexory_helpers_text)
# A window's pages draw some 950 glyphs between them (and the hero's and
# the bar's scaled text a few more in every frame).
set(nexory_glyph_slots 1280)
nexory_replace_once("${nexory_helpers_source}" "${nexory_helpers_text}" [=[        addNewGlyphSlots (120);]=] ""
                    nexory_helpers_text)
nexory_replace_once("${nexory_helpers_source}" "${nexory_helpers_text}" [=[        if (hits.get() + misses.get() > glyphs.size() * 16)
        {
            if (misses.get() * 2 > hits.get())
                addNewGlyphSlots (32);

            hits = 0;
            misses = 0;
        }]=] "        // A slot made for each new glyph up to the most kept; only then is\n\
        // the least recently drawn one made into another.\n\
        if (glyphs.size() < ${nexory_glyph_slots})\n\
        {\n\
            addNewGlyphSlots (1);\n\
            return glyphs.getLast();\n\
        }" nexory_helpers_text)
nexory_replace_once("${nexory_helpers_source}" "${nexory_helpers_text}" [=[    Atomic<int> accessCounter, hits, misses;]=]
                    [=[public:
    struct NexoryCounts { int64 lookups, comparisons, generated; int slots; };

    NexoryCounts nexoryCounts() const
    {
        const ScopedLock sl (lock);
        return { nexoryLookups, nexoryComparisons, nexoryGenerated, glyphs.size() };
    }

private:
    Atomic<int> accessCounter, hits, misses;
    // Every slot that holds a glyph, by glyph number and font height; a slot
    // leaves it before it is made into another glyph.
    std::unordered_multimap<uint64, CachedGlyphType*> nexoryIndex;
    mutable int64 nexoryLookups = 0, nexoryComparisons = 0, nexoryGenerated = 0;

    static uint64 nexoryKey (const Font& font, int glyphNumber) noexcept
    {
        const float height = font.getHeight();
        uint32 heightBits;
        std::memcpy (&heightBits, &height, sizeof (heightBits));
        return ((uint64) heightBits << 32) | (uint32) glyphNumber;
    }

    void nexoryForget (CachedGlyphType& slot)
    {
        auto held = nexoryIndex.equal_range (nexoryKey (slot.font, slot.glyph));

        for (auto i = held.first; i != held.second; ++i)
        {
            if (i->second == &slot)
            {
                nexoryIndex.erase (i);
                return;
            }
        }
    }]=] nexory_helpers_text)
nexory_replace_once("${nexory_helpers_source}" "${nexory_helpers_text}" [=[fontHeight), fontHeight));]=]
                    [=[fontHeight), fontHeight));

        if (edgeTable != nullptr)
            edgeTable->optimiseTable();]=] nexory_helpers_text)
# Under a name of its own: a file that instantiates the software renderer's
# state itself (some tests do) then gets the framework's cache whole, never
# one of ours with the framework's layout.
string(REGEX REPLACE "([^A-Za-z_])GlyphCache([^A-Za-z_])" "\\1NexoryGlyphCache\\2" nexory_helpers_text "${nexory_helpers_text}")
file(WRITE "${nexory_helpers_copy}.new" "${nexory_helpers_text}")
configure_file("${nexory_helpers_copy}.new" "${nexory_helpers_copy}" COPYONLY)
file(READ "${nexory_graphics_header}" nexory_graphics_header_text)
nexory_replace_once("${nexory_graphics_header}" "${nexory_graphics_header_text}" [=[#include "native/juce_RenderingHelpers.h"]=]
                    "#include \"${nexory_helpers_copy}\"" nexory_graphics_header_text)
file(WRITE "${nexory_graphics_header_copy}.new" "${nexory_graphics_header_text}")
configure_file("${nexory_graphics_header_copy}.new" "${nexory_graphics_header_copy}" COPYONLY)

file(READ "${nexory_graphics_source}" nexory_graphics_text)
nexory_replace_once("${nexory_graphics_source}" "${nexory_graphics_text}" "#include \"fonts/juce_GlyphArrangement.cpp\""
                    "#include \"${nexory_glyphs_unit}\"" nexory_graphics_text)
nexory_replace_once("${nexory_graphics_source}" "${nexory_graphics_text}" [=[#include "juce_graphics.h"]=]
                    "#include \"${nexory_graphics_header_copy}\"" nexory_graphics_text)
string(APPEND nexory_graphics_text "\n#include \"framework/glyph_cache.cpp\"\n")
file(WRITE "${nexory_graphics_unit}.new" "${nexory_graphics_text}")
configure_file("${nexory_graphics_unit}.new" "${nexory_graphics_unit}" COPYONLY)
set_source_files_properties("${nexory_graphics_unit}" PROPERTIES
  INCLUDE_DIRECTORIES "${JUCE_MODULES_DIR}/juce_graphics;${PROJECT_SOURCE_DIR}")

function(nexory_juce_static name)
  set(sources "")
  set(available "")
  foreach(module IN LISTS ARGN)
    if(module STREQUAL "juce_gui_basics")
      # Compiled through a unit of ours that adds the resting window to it.
      list(APPEND sources "${PROJECT_SOURCE_DIR}/framework/gui_basics_unit.cpp")
    elseif(module STREQUAL "juce_core")
      list(APPEND sources "${nexory_core_unit}")
    elseif(module STREQUAL "juce_graphics")
      list(APPEND sources "${nexory_graphics_unit}")
    else()
      list(APPEND sources "${JUCE_MODULES_DIR}/${module}/${module}.cpp")
    endif()
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} SYSTEM PUBLIC "${JUCE_MODULES_DIR}")
  target_compile_definitions(${name} PUBLIC ${NEXORY_JUCE_DEFINITIONS})
  foreach(module IN LISTS ARGN)
    target_compile_definitions(${name} PUBLIC JUCE_MODULE_AVAILABLE_${module}=1)
  endforeach()
  # Each function and object in a section of its own, so that a program's
  # link (--gc-sections, see nexory_program) leaves out the parts of a
  # module it never reaches: a module compiles as one unit, which would
  # otherwise come whole into every program that uses any of it.
  target_compile_options(${name} PRIVATE -w -ffunction-sections -fdata-sections)
endfunction()

nexory_juce_static(nexory_juce_core juce_core juce_events)
# Debian's JUCE leaves out its own copy of zlib (JUCE_INCLUDE_ZLIB_CODE 0).
find_package(ZLIB REQUIRED)
target_link_libraries(nexory_juce_core PUBLIC ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS} rt)

find_package(X11 REQUIRED)
pkg_check_modules(NEXORY_FONTS REQUIRED IMPORTED_TARGET freetype2 fontconfig)
nexory_juce_static(nexory_juce_gui juce_data_structures juce_graphics juce_gui_basics)
# Debian's JUCE also leaves out its copies of libpng and libjpeg: the image
# formats use the system's.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(nexory_juce_gui PUBLIC nexory_juce_core PkgConfig::NEXORY_FONTS PNG::PNG JPEG::JPEG)
target_include_directories(nexory_juce_gui SYSTEM PRIVATE ${X11_INCLUDE_DIR})
target_include_directories(nexory_juce_gui PRIVATE "${PROJECT_SOURCE_DIR}")
