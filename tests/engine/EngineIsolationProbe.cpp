// An engine translation unit for the engine-isolation test (EngineIsolation.cmake), which compiles it with
// the engine library's include folders and definitions: once as it is, when the engine's own headers and
// framework modules must compile, and once for each header the engine must not see, named by PROBE_HEADER.

#ifdef PROBE_HEADER
 #include PROBE_HEADER
#else
 #include "engine/effects/ChainSwitch.h"
 #include "engine/freeze/LayerMix.h"
 #include "engine/io/HostTransport.h"
 #include "engine/orbit/OnsetDetector.h"
 #include "engine/orbit/OrbitState.h"
 #include "params/Log10Block.h"
 #include "platform/ProcessorCount.h"

 #include <juce_audio_formats/juce_audio_formats.h>
 #include <juce_dsp/juce_dsp.h>
#endif
