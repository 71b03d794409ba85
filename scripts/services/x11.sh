# A private X server for the desktop tests (hot keys, delivery, the tray): Xvfb on a display
# number it picks itself (-displayfd), so parallel runs never collide; no TCP, no access
# control beyond the local socket. XTest and XKB are built into Xvfb.
#
# Exports:
#   DISPLAY  the private display, e.g. ":93"

x11_start() {
    local dir=$ORLUNE_SERVICE_DIR/x11
    mkdir -p "$dir"
    chmod 700 "$dir"
    local fifo=$dir/displayfd
    mkfifo "$fifo"
    setsid Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset \
        3>"$fifo" >"$dir/xvfb.log" 2>&1 &
    echo $! >"$ORLUNE_SERVICE_DIR/x11.pid"
    local number=
    # Xvfb writes the display number once it accepts connections.
    if ! read -r -t 20 number <"$fifo" || [[ ! $number =~ ^[0-9]+$ ]]; then
        echo "x11: Xvfb did not start" >&2
        cat "$dir/xvfb.log" >&2 || true
        x11_stop
        return 1
    fi
    export DISPLAY=":$number"
}

x11_stop() {
    orlune_kill_pidfile x11
    unset DISPLAY
}
