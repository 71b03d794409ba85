# A private PulseAudio daemon for the capture tests: its own runtime folder and socket under
# $ORLUNE_SERVICE_DIR, no default configuration, a null sink and a pipe source that the tests
# feed through a FIFO. The user's own sound server is never touched.
#
# Exports:
#   PULSE_SERVER             unix socket of the private daemon
#   ORLUNE_PULSE_SOURCE      name of the pipe source (also the default source)
#   ORLUNE_PULSE_FIFO        the FIFO the pipe source reads; write raw PCM into it
#   ORLUNE_PULSE_FIFO_FORMAT the FIFO's sample format as "s16le:<rate>:<channels>"

pulseaudio_start() {
    local dir=$ORLUNE_SERVICE_DIR/pulse
    mkdir -p "$dir/runtime" "$dir/state" "$dir/home"
    chmod 700 "$dir" "$dir/runtime" "$dir/state" "$dir/home"

    local rate=48000 channels=2
    local socket=$dir/runtime/native fifo=$dir/mic.fifo
    rm -f "$fifo" # the pipe source makes its own FIFO

    cat >"$dir/orlune.pa" <<EOF
load-module module-native-protocol-unix socket=$socket auth-anonymous=1
load-module module-null-sink sink_name=orlune_null rate=$rate channels=$channels
load-module module-pipe-source source_name=orlune_mic file=$fifo format=s16le rate=$rate channels=$channels
set-default-sink orlune_null
set-default-source orlune_mic
EOF

    # Everything PulseAudio looks up is redirected into the private folder, so no autospawn,
    # no user configuration and no shared cookie are involved.
    (
        export HOME=$dir/home XDG_RUNTIME_DIR=$dir/runtime XDG_CONFIG_HOME=$dir/home/.config
        export PULSE_RUNTIME_PATH=$dir/runtime PULSE_STATE_PATH=$dir/state
        unset PULSE_SERVER DBUS_SESSION_BUS_ADDRESS DISPLAY
        umask 077
        exec setsid pulseaudio --daemonize=no --system=false -n -F "$dir/orlune.pa" \
            --exit-idle-time=-1 --disallow-exit --disallow-module-loading=false \
            --use-pid-file=no --disable-shm=yes --log-target=file:"$dir/pulseaudio.log" \
            --log-level=notice </dev/null >/dev/null 2>&1
    ) &
    echo $! >"$ORLUNE_SERVICE_DIR/pulseaudio.pid"

    export PULSE_SERVER=unix:$socket
    local _
    for _ in $(seq 1 50); do
        if pactl --server="$PULSE_SERVER" list short sources 2>/dev/null |
            grep -q "orlune_mic" && [[ -p $fifo ]]; then
            export ORLUNE_PULSE_SOURCE=orlune_mic
            export ORLUNE_PULSE_FIFO=$fifo
            export ORLUNE_PULSE_FIFO_FORMAT=s16le:$rate:$channels
            return 0
        fi
        sleep 0.1
    done
    echo "pulseaudio: the private daemon did not answer; log follows" >&2
    cat "$dir/pulseaudio.log" >&2 2>/dev/null || true
    pulseaudio_stop
    return 1
}

pulseaudio_stop() {
    orlune_kill_pidfile pulseaudio
    unset PULSE_SERVER ORLUNE_PULSE_SOURCE ORLUNE_PULSE_FIFO ORLUNE_PULSE_FIFO_FORMAT
}
