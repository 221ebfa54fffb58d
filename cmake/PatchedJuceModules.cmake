# Builds everything from a copy of Debian's JUCE modules with this project's fixes to JUCE (its plug-in wrappers,
# its XML parser, its FLAC reader; patches/juce/, one fix per file, each saying what it fixes and why).
#
# Include it right after find_package (JUCE): JUCE's configuration makes one interface target per
# module that points at the installed module folder; these are pointed at the copy instead, so the
# plug-in, its wrappers, the tests and the host test all compile one and the same JUCE. The copy is
# made (and the patches applied) at configure time, again only when a patch changes.

file (GLOB MORVANE_JUCE_PATCHES CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/../patches/juce/*.patch")
list (SORT MORVANE_JUCE_PATCHES)

set (MORVANE_JUCE_MODULES "${CMAKE_BINARY_DIR}/juce-patched/modules")
set (morvane_juce_stamp_file "${CMAKE_BINARY_DIR}/juce-patched/stamp")

set (morvane_juce_stamp "${JUCE_MODULES_DIR}")
foreach (patch IN LISTS MORVANE_JUCE_PATCHES)
    file (SHA256 "${patch}" patch_hash)
    string (APPEND morvane_juce_stamp ";${patch_hash}")
endforeach()

set (morvane_juce_old_stamp "")
if (EXISTS "${morvane_juce_stamp_file}")
    file (READ "${morvane_juce_stamp_file}" morvane_juce_old_stamp)
endif()

if (NOT morvane_juce_old_stamp STREQUAL morvane_juce_stamp)
    find_program (MORVANE_PATCH_PROGRAM patch REQUIRED)
    message (STATUS "Copying JUCE modules to ${MORVANE_JUCE_MODULES} and applying patches/juce/")

    file (REMOVE_RECURSE "${CMAKE_BINARY_DIR}/juce-patched")
    file (COPY "${JUCE_MODULES_DIR}/" DESTINATION "${MORVANE_JUCE_MODULES}")

    foreach (patch IN LISTS MORVANE_JUCE_PATCHES)
        # JUCE's sources end their lines with CR LF; the patches are plain text, so the files they
        # touch are read with LF endings first (the compiler sees no difference).
        file (STRINGS "${patch}" patched_files REGEX "^\\+\\+\\+ ")
        foreach (line IN LISTS patched_files)
            string (REGEX REPLACE "^\\+\\+\\+ b/([^\t]*).*$" "\\1" relative "${line}")
            file (READ "${MORVANE_JUCE_MODULES}/${relative}" content)
            string (REPLACE "\r\n" "\n" content "${content}")
            file (WRITE "${MORVANE_JUCE_MODULES}/${relative}" "${content}")
        endforeach()

        execute_process (
            COMMAND "${MORVANE_PATCH_PROGRAM}" -p1 --forward --batch --silent -d "${MORVANE_JUCE_MODULES}" -i "${patch}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)

        if (NOT result EQUAL 0)
            file (REMOVE_RECURSE "${CMAKE_BINARY_DIR}/juce-patched")
            message (FATAL_ERROR "${patch} does not apply to the JUCE modules in ${JUCE_MODULES_DIR}:\n${output}")
        endif()
    endforeach()

    file (WRITE "${morvane_juce_stamp_file}" "${morvane_juce_stamp}")
endif()

# Every target JUCE's configuration made from the module folder: the modules, the plug-in wrappers
# and the header-only helpers of juce_audio_processors.
get_property (morvane_juce_targets GLOBAL PROPERTY _juce_module_names)
list (APPEND morvane_juce_targets juce_audio_plugin_client_utils juce_vst3_headers juce_lilv_headers juce_ara_headers)
foreach (kind AU AUv3 AAX LV2 Standalone Unity VST VST3)
    list (APPEND morvane_juce_targets juce_audio_plugin_client_${kind})
endforeach()

foreach (target IN LISTS morvane_juce_targets)
    if (NOT TARGET ${target})
        continue()
    endif()

    foreach (property INTERFACE_SOURCES INTERFACE_INCLUDE_DIRECTORIES
                      INTERFACE_JUCE_MODULE_SOURCES INTERFACE_JUCE_MODULE_HEADERS INTERFACE_JUCE_MODULE_PATH)
        get_target_property (value ${target} ${property})
        if (value)
            string (REPLACE "${JUCE_MODULES_DIR}" "${MORVANE_JUCE_MODULES}" value "${value}")
            set_target_properties (${target} PROPERTIES ${property} "${value}")
        endif()
    endforeach()
endforeach()
