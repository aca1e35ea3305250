# Sourced by the scripts that need a private X server.
#   scratch_dir                sets scratch to a new temporary directory and, at
#                              exit, kills -9 the process in app_pid (when a
#                              script has set one), stops Xvfb and removes the
#                              directory
#   start_xvfb <scratch dir>   starts Xvfb on a display number it picks itself,
#                              exports DISPLAY and sets xvfb_pid
#   stop_xvfb                  stops it again (safe to call when none runs)
#   xcb_session                starts Xvfb in $scratch and makes it the only
#                              display of what follows, as a desktop session
#                              has it: Qt's xcb platform, no Wayland, a private
#                              runtime directory

scratch_dir() {
    scratch=$(mktemp -d)
    app_pid=
    trap _scratch_cleanup EXIT
}

_scratch_cleanup() {
    [[ -n ${app_pid:-} ]] && kill -9 "$app_pid" 2>/dev/null
    stop_xvfb
    rm -rf "$scratch"
}

start_xvfb() {
    local scratch=$1
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset \
        3>"$scratch/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [[ -s $scratch/display ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; return 1; }
        sleep 0.05
    done
    [[ -s $scratch/display ]] || { echo "Xvfb reported no display number" >&2; return 1; }
    DISPLAY=:$(head -n1 "$scratch/display")
    export DISPLAY
}

stop_xvfb() {
    if [[ -n ${xvfb_pid:-} ]]; then
        kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    fi
    xvfb_pid=
}

xcb_session() {
    start_xvfb "$scratch"
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb
    mkdir -m 700 "$scratch/runtime"
    export XDG_RUNTIME_DIR=$scratch/runtime
}
