# after: keyring x11
# The accessibility bus for the text-delivery tests: at-spi-bus-launcher on the private
# session bus that keyring.sh starts (so that service comes first), with accessibility turned
# on through org.a11y.Status IsEnabled, as a desktop does when a screen reader or an input
# tool asks for it. Qt applications started on that session bus then expose their widgets.
#
# Exports:
#   ORLUNE_ATSPI_READY  1 once the bus answers with IsEnabled true

atspi_start() {
    if [[ -z ${ORLUNE_TEST_DBUS_ADDRESS:-} ]]; then
        echo "atspi: no private session bus (keyring must start first)" >&2
        return 1
    fi
    local dir=$ORLUNE_SERVICE_DIR/atspi
    mkdir -p "$dir/runtime"
    chmod 700 "$dir" "$dir/runtime"
    (
        # The memory backend keeps IsEnabled inside the launcher (no dconf on this bus).
        export DBUS_SESSION_BUS_ADDRESS=$ORLUNE_TEST_DBUS_ADDRESS XDG_RUNTIME_DIR=$dir/runtime \
            GSETTINGS_BACKEND=memory
        exec setsid /usr/libexec/at-spi-bus-launcher --launch-immediately \
            >"$dir/launcher.log" 2>&1
    ) &
    echo $! >"$ORLUNE_SERVICE_DIR/atspi.pid"

    local _
    for _ in $(seq 1 100); do
        if DBUS_SESSION_BUS_ADDRESS=$ORLUNE_TEST_DBUS_ADDRESS gdbus call --session \
            --dest org.a11y.Bus --object-path /org/a11y/bus \
            --method org.freedesktop.DBus.Properties.Set \
            org.a11y.Status IsEnabled '<true>' >/dev/null 2>&1 &&
            DBUS_SESSION_BUS_ADDRESS=$ORLUNE_TEST_DBUS_ADDRESS gdbus call --session \
                --dest org.a11y.Bus --object-path /org/a11y/bus \
                --method org.freedesktop.DBus.Properties.Get org.a11y.Status IsEnabled |
            grep -q true; then
            export ORLUNE_ATSPI_READY=1
            return 0
        fi
        sleep 0.1
    done
    echo "atspi: the accessibility bus did not come up" >&2
    cat "$dir/launcher.log" >&2 || true
    atspi_stop
    return 1
}

atspi_stop() {
    orlune_kill_pidfile atspi
    unset ORLUNE_ATSPI_READY
}
