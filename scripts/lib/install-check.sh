# The package installed as a user installs it on a new machine, and used there: a fresh, minimal
# Debian 12 root made by debootstrap from Debian's archive, the package installed into it with
# apt (which brings its dependencies), then the installed application's --help, a transcription
# of a recording with the installed PocketSphinx model, the bundled language-model runtime found
# and loaded, and the installed desktop entry checked.
# Needs root (debootstrap, chroot, mount) and Debian's archive. Says the installed size and how
# many packages came with it, also in <root>.txt.

# Debian's archive as this machine's apt reaches it, so the root gets the versions the package
# was built against (point releases and security updates included).
_orlune_debian_sources() {
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
        echo /etc/apt/sources.list.d/debian.sources
    elif [[ -f /etc/apt/sources.list ]]; then
        echo /etc/apt/sources.list
    fi
}

_orlune_debian_mirror() {
    local sources
    sources=$(_orlune_debian_sources)
    case $sources in
        *.sources) awk '$1 == "URIs:" { print $2; exit }' "$sources" ;;
        *.list) sed 's/\[[^]]*\]//' "$sources" | awk '$1 == "deb" { print $2; exit }' ;;
    esac
}

# Runs a command in the root with a clean environment, as root of that system.
_orlune_in_root() {
    local target=$1
    shift
    chroot "$target" /usr/bin/env -i HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

_orlune_install_check_unmount() {
    local target=$1
    if mountpoint -q "$target/proc"; then
        umount "$target/proc"
    fi
}

# orlune_install_check <package.deb> <folder for the root>
orlune_install_check() {
    local deb=$1 target=$2 started=$SECONDS
    local log=$target.log report=$target.txt mirror sources
    mirror=$(_orlune_debian_mirror)
    sources=$(_orlune_debian_sources)
    _orlune_install_check_unmount "$target" 2>/dev/null || true
    rm -rf "$target"
    : >"$log"
    echo "install-check: debootstrap bookworm into $target (log: $log)"
    debootstrap --variant=minbase bookworm "$target" ${mirror:+"$mirror"} >>"$log" 2>&1 || {
        tail -n 20 "$log" >&2
        return 1
    }
    if [[ -n $sources ]]; then
        rm -f "$target/etc/apt/sources.list"
        cp "$sources" "$target$sources"
    fi
    # Nothing the installation sets up starts a service in the root.
    printf '#!/bin/sh\nexit 101\n' >"$target/usr/sbin/policy-rc.d"
    chmod 755 "$target/usr/sbin/policy-rc.d"
    mount -t proc proc "$target/proc"
    local status=0
    _orlune_install_check_run "$deb" "$target" "$log" "$report" || status=$?
    _orlune_install_check_unmount "$target"
    if ((status == 0)); then
        rm -rf "$target"
        echo "install-check: passed in $((SECONDS - started)) s"
    else
        echo "install-check: failed; the root is kept in $target, its log in $log" >&2
    fi
    return "$status"
}

_orlune_install_check_run() {
    local deb=$1 target=$2 log=$3 report=$4
    local name before_packages after_packages before_kib after_kib
    name=$(basename "$deb")
    cp "$deb" "$target/tmp/$name"
    _orlune_in_root "$target" apt-get update -q >>"$log" 2>&1
    before_packages=$(_orlune_in_root "$target" dpkg-query -W -f='${Package}\n' | wc -l)
    before_kib=$(du -skx "$target" | cut -f1)
    echo "install-check: apt-get install ./$name"
    if ! _orlune_in_root "$target" apt-get install -y -q --no-install-recommends "/tmp/$name" \
        >>"$log" 2>&1; then
        tail -n 30 "$log" >&2
        return 1
    fi
    _orlune_in_root "$target" apt-get clean
    rm -f "$target/tmp/$name"
    after_packages=$(_orlune_in_root "$target" dpkg-query -W -f='${Package}\n' | wc -l)
    after_kib=$(du -skx "$target" | cut -f1)

    local failures=0 output
    # The application answers --help without a desktop.
    if output=$(_orlune_in_root "$target" orlune-vesk --help 2>&1) &&
        [[ $output == "usage: orlune-vesk"* ]]; then
        echo "install-check: orlune-vesk --help answers"
    else
        echo "install-check: orlune-vesk --help failed: $output" >&2
        failures=$((failures + 1))
    fi
    # A recording heard by the system speech engine with the model the package depends on.
    sox -t raw -r 16000 -e signed -b 16 -c 1 /usr/share/pocketsphinx/test/data/goforward.raw \
        "$target/tmp/goforward.wav"
    if output=$(_orlune_in_root "$target" orlune-transcribe /tmp/goforward.wav 2>>"$log") &&
        [[ ${output,,} == *forward* ]]; then
        echo "install-check: orlune-transcribe heard \"$output\""
    else
        echo "install-check: orlune-transcribe failed: $output" >&2
        failures=$((failures + 1))
    fi
    # The bundled language-model runtime, stripped as the package holds it, still loads.
    if output=$(_orlune_in_root "$target" orlune-rewrite-model status 2>>"$log") &&
        [[ $output == *"runtime: available"* ]]; then
        echo "install-check: orlune-rewrite-model finds its runtime"
    else
        echo "install-check: orlune-rewrite-model status failed: $output" >&2
        failures=$((failures + 1))
    fi
    # The desktop entry is valid and starts a program the installation put on the PATH.
    local entry=$target/usr/share/applications/dev.eriverizav.ori.desktop program
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry" | head -n1)
    if desktop-file-validate "$entry" && [[ -n $program ]] &&
        _orlune_in_root "$target" sh -c "command -v '$program'" >/dev/null; then
        echo "install-check: the desktop entry is valid and starts $program"
    else
        echo "install-check: the desktop entry is invalid or its program ($program) is missing" >&2
        failures=$((failures + 1))
    fi

    local installed_kib direct brought
    installed_kib=$(_orlune_in_root "$target" dpkg-query -W -f='${Installed-Size}' orlune-vesk)
    direct=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | grep -c .)
    brought=$((after_packages - before_packages - 1))
    {
        echo "package: $name"
        echo "installed size: $((installed_kib / 1024)) MiB ($installed_kib KiB, Installed-Size)"
        echo "dependencies: $direct named in Depends; apt installed $brought packages with it"
        echo "root: $((before_kib / 1024)) MiB before, $((after_kib / 1024)) MiB after"
    } | tee "$report" | sed 's/^/install-check: /'
    ((failures == 0))
}
