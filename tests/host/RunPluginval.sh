#!/usr/bin/env bash
# Runs pluginval, the validator that loads a plug-in as a DAW does, at its strictest on one format of the
# built plug-in, with every rate and block size a host may choose:
#   RunPluginval.sh VST3 <bundle> <default tool>
#   RunPluginval.sh LV2 <bundle> <default tool> <URI>
# The tool is not part of the repository: MORVANE_PLUGINVAL names its run-pluginval script, else the default
# given (../shared/tools/pluginval/run-pluginval beside the repository). Where neither is there, the test says
# so and is skipped (exit code 77). It runs in a home of its own (HOME and the XDG folders in a temporary folder, the
# LV2 bundle in its .lv2, where the framework's LV2 hosting looks) on a virtual display of its own.
set -euo pipefail

format=$1 bundle=$2 default_tool=$3 uri=${4:-}
tool=${MORVANE_PLUGINVAL:-$default_tool}

if [[ ! -x $tool ]]; then
    if [[ -n ${MORVANE_PLUGINVAL:-} ]]; then
        echo "MORVANE_PLUGINVAL names $MORVANE_PLUGINVAL, which is not there."
        exit 1
    fi
    echo "pluginval was not found (MORVANE_PLUGINVAL is not set and there is no $default_tool): skipped."
    exit 77
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/morvane-pluginval.XXXXXX")
xvfb=
stop_display() {
    if [[ -n $xvfb ]]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
        xvfb=
    fi
}
cleanup() {
    stop_display
    rm -rf "$home"
}
trap cleanup EXIT

export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache
export XDG_STATE_HOME=$home/.local/state
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"

# A virtual display for the editor tests, on a number Xvfb picks itself. Displays started at the same moment
# by tests running side by side can race for one number and the loser exits: try again a few times.
start_display() {
    local attempt
    for attempt in 1 2 3 4 5; do
        : > "$home/display"
        Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$home/display" 2> "$home/xvfb.log" &
        xvfb=$!
        for _ in $(seq 150); do
            if grep -q '^[0-9]' "$home/display"; then
                DISPLAY=:$(head -n 1 "$home/display")
                export DISPLAY
                return 0
            fi
            kill -0 "$xvfb" 2>/dev/null || break
            sleep 0.1
        done
        stop_display
        sleep "$attempt"
    done
    cat "$home/xvfb.log"
    echo "Xvfb could not be started."
    return 1
}

start_display

target=$bundle
options=()
if [[ $format == LV2 ]]; then
    # Copied into the home's .lv2, without the space of "Morvane FX.lv2".
    mkdir -p "$home/.lv2"
    cp -r "$bundle" "$home/.lv2/morvane-fx.lv2"
    target=$uri
fi

# With MORVANE_PLUGINVAL_SEED set, the tests run in an order shuffled from that seed, twice over, so that each
# meets the instance as earlier tests left it (values the plug-in moved itself, frozen layers, an ORBIT
# running). "Plugin state restoration" stays out of this run: what it reports there is pluginval's host, not
# the plug-in (VST3 with seeds 1 to 7, the plug-in's own values logged at every save and restore; LV2 with
# seed 1). Its first parameter is compared with the value the host cached before the test, and the
# framework's VST3 hosting takes no value the plug-in reports moving on its audio thread (ORBIT switching a
# FREEZE, which then saves and restores on with its frozen audio) into that cache: it hands them only to the
# edit controller. Its LV2 hosting reads no parameter value back after a restore at all (only control ports;
# the plug-in's reports come with the next block, and the test runs none), so every value set after the save
# reads back. On/off parameters keep the raw value a host set (0.73 is on) while a state holds 0 or 1, so a
# switch whose meaning a restore keeps reads back the raw value set after the save. And a FREEZE saved on before
# its layer had frozen anything comes back off, and the host is told (a restored FREEZE is on exactly when its
# layer comes back with frozen audio: one with nothing would capture anew). The host tests
# (StateRestoreHostTest) check restoring as the plug-in's part.
if [[ -n ${MORVANE_PLUGINVAL_SEED:-} ]]; then
    printf '%s\n' "Plugin state restoration" > "$home/disabled-tests"
    options+=(--randomise --random-seed "$MORVANE_PLUGINVAL_SEED" --repeat 2 --disabled-tests "$home/disabled-tests")
fi

echo "pluginval ($tool) on the $format: $target"
"$tool" --strictness-level 10 --sample-rates 44100,48000,96000,192000 --block-sizes 1,64,512,4096 \
    ${options[@]+"${options[@]}"} --validate "$target"
