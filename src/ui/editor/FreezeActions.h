#pragma once

#include "ui/look/LearnMenu.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class MorvaneFXProcessor;
namespace fxfreezes { class FreezePanel; class Toast; }

/** What the glass buttons do beyond a plain click: switching a layer's MUTE or SOLO and ORBIT's PAUSE or
    on/off from a modifier click or a hold, saving frozen layers with the news in the toast, their menus'
    extra items, and opening the library window. Message thread only. */
class FreezeActions
{
public:
    /** The library window may be made later than these actions; it is looked up when needed. */
    FreezeActions (MorvaneFXProcessor& processor, fxfreezes::Toast& toast,
                   const std::unique_ptr<fxfreezes::FreezePanel>& libraryWindow);

    static constexpr int allLayers = 0b1111;

    /** Switches an on/off parameter over, as one gesture the host hears. */
    void toggleParameter (const char* parameterId);

    /** Sets an on/off parameter, as one gesture the host hears. */
    void setParameter (const char* parameterId, bool on);

    /** Saves the frozen layers of the mask as a slot or a set; the toast tells how it went and an open
        library shows the new entry. */
    void saveFreezes (int layerMask, int kind);

    /** The extra items of a FREEZE button's menu: save the layer, open the library. */
    std::vector<fx::MenuAction> layerMenuActions (int layer);

    /** The extra items of ORBIT's menu: save every frozen layer as a set, open the library. */
    std::vector<fx::MenuAction> orbitMenuActions();

    void openLibrary();

private:
    MorvaneFXProcessor& processor;
    fxfreezes::Toast& toast;
    const std::unique_ptr<fxfreezes::FreezePanel>& libraryWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreezeActions)
};
