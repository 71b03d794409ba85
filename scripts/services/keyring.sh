# A private session D-Bus with an unlocked gnome-keyring (Secret Service), for the credential
# store tests. Everything lives under $ORLUNE_SERVICE_DIR/keyring: the bus socket, and the HOME
# and XDG folders of the keyring daemon, so the user's own keyring and bus are never touched.
# Exports ORLUNE_TEST_DBUS_ADDRESS; tests use it as DBUS_SESSION_BUS_ADDRESS.

keyring_start() {
    local dir=$ORLUNE_SERVICE_DIR/keyring
    mkdir -p "$dir/home" "$dir/data" "$dir/config" "$dir/cache" "$dir/runtime"
    chmod 700 "$dir" "$dir/home" "$dir/runtime"

    # No service activation: only the daemons started here are on this bus.
    cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$dir/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

    local out address pid
    if ! out=$(dbus-daemon --config-file="$dir/bus.conf" --fork --print-address=1 \
        --print-pid=1); then
        echo "keyring: dbus-daemon did not start" >&2
        return 1
    fi
    # Both lines go to stdout; tell them apart by their form rather than their order.
    address=$(grep -m1 '^unix:' <<<"$out")
    pid=$(grep -m1 -E '^[0-9]+$' <<<"$out")
    if [[ -z $address || -z $pid ]]; then
        echo "keyring: unexpected dbus-daemon output: $out" >&2
        return 1
    fi
    echo "$pid" >"$ORLUNE_SERVICE_DIR/keyring-bus.pid"

    # A fresh password per run, handed over on stdin only; the login keyring is created with it
    # and left unlocked.
    local password
    password=$(head -c 24 /dev/urandom | base64)
    (
        export HOME=$dir/home XDG_DATA_HOME=$dir/data XDG_CONFIG_HOME=$dir/config \
            XDG_CACHE_HOME=$dir/cache XDG_RUNTIME_DIR=$dir/runtime \
            DBUS_SESSION_BUS_ADDRESS=$address
        unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
        exec gnome-keyring-daemon --foreground --unlock --components=secrets \
            <<<"$password" >"$dir/daemon.log" 2>&1
    ) &
    echo $! >"$ORLUNE_SERVICE_DIR/keyring-daemon.pid"

    local _
    for _ in $(seq 1 50); do
        if DBUS_SESSION_BUS_ADDRESS=$address dbus-send --session --print-reply \
            --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
            grep -q "boolean true"; then
            export ORLUNE_TEST_DBUS_ADDRESS=$address
            return 0
        fi
        sleep 0.1
    done
    echo "keyring: gnome-keyring-daemon did not register the Secret Service" >&2
    cat "$dir/daemon.log" >&2 || true
    keyring_stop
    return 1
}

keyring_stop() {
    orlune_kill_pidfile keyring-daemon
    orlune_kill_pidfile keyring-bus
    unset ORLUNE_TEST_DBUS_ADDRESS
}
