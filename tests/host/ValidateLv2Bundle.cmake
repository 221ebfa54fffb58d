# Runs lv2_validate on the built LV2 bundle and fails on any error it reports.
#   cmake -DBUNDLE=<bundle folder> -DLV2_VALIDATE=<lv2_validate> -P ValidateLv2Bundle.cmake
#
# lv2_validate passes its arguments on unquoted, so the files it reads must lie on a path with no
# space: the bundle ("Morvane FX.lv2") is copied to a temporary folder first.

if (NOT IS_DIRECTORY "${BUNDLE}")
    message (FATAL_ERROR "No LV2 bundle at ${BUNDLE}")
endif()

set (temporary "$ENV{TMPDIR}")
if (NOT temporary)
    set (temporary "/tmp")
endif()

string (RANDOM LENGTH 12 suffix)
set (copy "${temporary}/morvane-lv2-validate-${suffix}")

if (copy MATCHES " ")
    message (FATAL_ERROR "The temporary folder ${temporary} has a space in its path; set TMPDIR to one without")
endif()

file (COPY "${BUNDLE}/" DESTINATION "${copy}/morvane-fx.lv2")
file (GLOB turtle_files "${copy}/morvane-fx.lv2/*.ttl")

execute_process (COMMAND "${LV2_VALIDATE}" ${turtle_files}
                 RESULT_VARIABLE result
                 OUTPUT_VARIABLE output
                 ERROR_VARIABLE output)

file (REMOVE_RECURSE "${copy}")
message ("${output}")

if (NOT result EQUAL 0 OR output MATCHES "error:" OR NOT output MATCHES "Found 0 errors")
    message (FATAL_ERROR "lv2_validate reports errors in ${BUNDLE}")
endif()
