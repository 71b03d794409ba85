# Test services. Each file scripts/services/<name>.sh defines <name>_start and <name>_stop;
# start exports what the tests need (bus address, sound server, display) and records pids
# under $ORLUNE_SERVICE_DIR so that stop can tear everything down, whatever happened.

ORLUNE_SERVICES=()

orlune_services_start() {
    ORLUNE_SERVICE_DIR=$(mktemp -d "${TMPDIR:-/tmp}/orlune-services.XXXXXX")
    chmod 700 "$ORLUNE_SERVICE_DIR"
    export ORLUNE_SERVICE_DIR
    local f name
    # File-name order, except that a file whose first line is "# after: <names>" starts once
    # the rest have (the accessibility bus needs the session bus of another service).
    local first=() later=()
    for f in "$ORLUNE_ROOT"/scripts/services/*.sh; do
        [[ -e $f ]] || continue
        if head -n1 "$f" | grep -q '^# after:'; then
            later+=("$f")
        else
            first+=("$f")
        fi
    done
    for f in "${first[@]}" "${later[@]}"; do
        name=$(basename "$f" .sh)
        # shellcheck source=/dev/null
        source "$f"
        if "${name}_start"; then
            ORLUNE_SERVICES+=("$name")
            echo "services: started $name"
        else
            echo "services: $name failed to start" >&2
            return 1
        fi
    done
}

orlune_services_stop() {
    local i
    for ((i = ${#ORLUNE_SERVICES[@]} - 1; i >= 0; i--)); do
        "${ORLUNE_SERVICES[$i]}_stop" || true
    done
    ORLUNE_SERVICES=()
    if [[ -n ${ORLUNE_SERVICE_DIR:-} && -d $ORLUNE_SERVICE_DIR ]]; then
        rm -rf "$ORLUNE_SERVICE_DIR"
    fi
}

# Kills a process recorded in $ORLUNE_SERVICE_DIR/<name>.pid, with its process group.
orlune_kill_pidfile() {
    local file=$ORLUNE_SERVICE_DIR/$1.pid pid
    [[ -f $file ]] || return 0
    pid=$(cat "$file")
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
    rm -f "$file"
}
