#pragma once

#include <juce_core/juce_core.h>

/** The help texts of the editor's controls that the control table does not build (the header, FREEZE 1-4,
    the ORBIT mode box and the page tabs; the control table holds the rest). The tooltip window shows them
    while the pointer rests on a control and TIPS is on. A command-key click is written "Ctrl-click", the key
    Linux users press. */
namespace helptexts
{
// Left column and header.
extern const char* const compact;
juce::String freeze (int layerNumber);
extern const char* const orbitMode;
extern const char* const savedFreezes;

// Page tabs, by page index (0 MAIN, 1 LFO, 2 ENV, 3 MATRIX, 4 SETTINGS, 5 FILTERS, 6 SHIMMER).
extern const char* const pageTabs[7];
} // namespace helptexts

/** The page tab texts by page index. */
extern const char* const pageTabNames[7];
