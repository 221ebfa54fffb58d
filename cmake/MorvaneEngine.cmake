# The audio engine as a library of its own, MorvaneEngine: src/engine/ with the few plain files of
# src/params/ and src/platform/ it uses, and the framework's audio basics and DSP modules with what they
# need (juce_core, juce_audio_formats), which are compiled here once for every program that links the
# engine. It knows nothing of the plug-in: its one include folder, engine-include/ in the build folder,
# holds links to just those sources and modules, so that an engine file that includes the processor, the
# editor, a plug-in parameter or a GUI module does not compile (the engine-isolation test checks it).
#
# Include it after PatchedJuceModules.cmake, from the top folder (source properties set there apply here).

set (MORVANE_ENGINE_SHARED_FILES
    params/FiniteParameterValue.h
    params/Log10Block.cpp
    params/Log10Block.h
    params/PitchEvent.h
    platform/MonotonicClock.h
    platform/ProcessorCount.cpp
    platform/ProcessorCount.h)
set (MORVANE_ENGINE_JUCE_MODULES juce_core juce_audio_basics juce_audio_formats juce_dsp)

file (GLOB_RECURSE MORVANE_ENGINE_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/src/engine/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/engine/*.h")
list (TRANSFORM MORVANE_ENGINE_SHARED_FILES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/src/")
list (APPEND MORVANE_ENGINE_SOURCES ${MORVANE_ENGINE_SHARED_FILES})

# The include folder: a link per header (no link to a source folder, which a careless removal of the build
# folder's contents could follow), and a link per framework module.
set (MORVANE_ENGINE_INCLUDE "${CMAKE_BINARY_DIR}/engine-include")
foreach (file IN LISTS MORVANE_ENGINE_SOURCES)
    if (file MATCHES "\\.h$")
        file (RELATIVE_PATH relative "${CMAKE_CURRENT_SOURCE_DIR}/src" "${file}")
        get_filename_component (folder "${MORVANE_ENGINE_INCLUDE}/${relative}" DIRECTORY)
        file (MAKE_DIRECTORY "${folder}")
        file (CREATE_LINK "${file}" "${MORVANE_ENGINE_INCLUDE}/${relative}" SYMBOLIC)
    endif()
endforeach()
foreach (module IN LISTS MORVANE_ENGINE_JUCE_MODULES)
    file (CREATE_LINK "${MORVANE_JUCE_MODULES}/${module}" "${MORVANE_ENGINE_INCLUDE}/${module}" SYMBOLIC)
endforeach()

add_library (MorvaneEngine STATIC ${MORVANE_ENGINE_SOURCES})
target_include_directories (MorvaneEngine PUBLIC "${MORVANE_ENGINE_INCLUDE}")

# The modules' sources move from their interface targets into the engine, so that the plug-in's shared code,
# which reaches these modules again through juce_audio_utils, does not compile them a second time. A program
# that uses the framework without the engine (the host test) compiles them with morvane_add_juce_module_sources.
foreach (module IN LISTS MORVANE_ENGINE_JUCE_MODULES)
    get_target_property (MORVANE_JUCE_SOURCES_${module} ${module} INTERFACE_SOURCES)
    target_sources (MorvaneEngine PRIVATE ${MORVANE_JUCE_SOURCES_${module}})
    set_target_properties (${module} PROPERTIES INTERFACE_SOURCES "")

    # What the module asks of a target that uses it, the other three modules aside.
    get_target_property (definitions ${module} INTERFACE_COMPILE_DEFINITIONS)
    get_target_property (features ${module} INTERFACE_COMPILE_FEATURES)
    get_target_property (libraries ${module} INTERFACE_LINK_LIBRARIES)
    list (REMOVE_ITEM libraries ${MORVANE_ENGINE_JUCE_MODULES})
    target_compile_definitions (MorvaneEngine PUBLIC ${definitions})
    target_compile_features (MorvaneEngine PUBLIC ${features})
    target_link_libraries (MorvaneEngine PUBLIC ${libraries})
endforeach()

# Compiles the named modules of the engine's into a program that uses them without the engine.
function (morvane_add_juce_module_sources target)
    foreach (module IN LISTS ARGN)
        target_sources (${target} PRIVATE ${MORVANE_JUCE_SOURCES_${module}})
    endforeach()
endfunction()

# The modules' settings, which every program that sees their headers shares.
target_compile_definitions (MorvaneEngine
    PUBLIC
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_DSP_USE_STATIC_FFTW=1)

find_package (Threads REQUIRED)
# Debian's JUCE reads FLAC and Ogg Vorbis with the system's codec libraries.
pkg_check_modules (ENGINE_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg zlib)

target_link_libraries (MorvaneEngine
    PUBLIC
        PkgConfig::ENGINE_CODECS
        PkgConfig::FFTW3F
        Threads::Threads
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Products and sums stay apart (no fused multiply-add), also in code built for instruction sets that have it:
# every machine computes the same values.
target_compile_options (MorvaneEngine PRIVATE $<$<CXX_COMPILER_ID:GNU,Clang>:-ffp-contract=off>)

# Compiled as the plug-in's shared code is: it ends up in the plug-in's shared libraries.
set_target_properties (MorvaneEngine PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN TRUE)
