# Run by ctest as a script (see tests/CMakeLists.txt): compiles EngineIsolationProbe.cpp with the engine
# library's include folders and definitions. The probe itself must compile; with each header of the plug-in
# below it must fail, because the header is not found from the engine (not for any other reason).
#
# Arguments: COMPILER, PROBE, INCLUDES and DEFINITIONS ('|'-separated lists).

string (REPLACE "|" ";" includes "${INCLUDES}")
string (REPLACE "|" ";" definitions "${DEFINITIONS}")
list (TRANSFORM includes PREPEND "-I")
list (TRANSFORM definitions PREPEND "-D")

function (compile_probe result_var output_var)
    execute_process (
        COMMAND "${COMPILER}" -std=gnu++17 -pthread -fsyntax-only ${definitions} ${includes} ${ARGN} "${PROBE}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    set (${result_var} "${result}" PARENT_SCOPE)
    set (${output_var} "${output}" PARENT_SCOPE)
endfunction()

compile_probe (result output)
if (NOT result EQUAL 0)
    message (FATAL_ERROR "The engine's own headers do not compile with the engine's settings:\n${output}")
endif()

set (unseen
    "\"processor/MorvaneFXProcessor.h\""
    "\"ui/editor/MorvaneFXEditor.h\""
    "\"params/ParameterLayout.h\""
    "\"params/ModulationEngine.h\""
    "\"persistence/StateXml.h\""
    "<juce_audio_processors/juce_audio_processors.h>"
    "<juce_gui_basics/juce_gui_basics.h>")

foreach (header IN LISTS unseen)
    compile_probe (result output "-DPROBE_HEADER=${header}")
    string (REGEX REPLACE "^[\"<](.*)[\">]$" "\\1" path "${header}")
    string (FIND "${output}" "${path}: No such file or directory" found)
    if (result EQUAL 0)
        message (FATAL_ERROR "The engine can include ${header}")
    elseif (found EQUAL -1)
        message (FATAL_ERROR "Including ${header} from the engine failed, but not because it was not found:\n${output}")
    endif()
    message (STATUS "Not seen from the engine: ${header}")
endforeach()
