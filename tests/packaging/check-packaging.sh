#!/usr/bin/env bash
# Checks of the installed layout and of the Debian package, run by ctest.
# Usage: check-packaging.sh CHECK ARGS...   (see the functions below for each check's arguments)
set -euo pipefail

readonly app_id=io.github.pixmoor.Pixmoor

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A fresh folder, removed when the check ends.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The value of KEY in the [Desktop Entry] group of a desktop file.
desktop_value() {
    sed -n "s/^$2=//p" "$1" | head -n 1
}

# PROGRAM --version prints one line ending in the project's version.
expect_version() { # PROGRAM VERSION
    local printed
    printed=$("$1" --version) || fail "$1 --version exited with status $?"
    [ "$(wc -l <<<"$printed")" -eq 1 ] && [ "${printed##* }" = "$2" ] ||
        fail "$1 --version printed '$printed', expected the version $2"
}

expect_man_page() { # PREFIX NAME
    local page=$1/share/man/man1/$2.1.gz
    [ -f "$page" ] || fail "missing manual page $page"
    gzip -t "$page" || fail "$page is not a valid gzip file"
    zcat "$page" | grep -q "^\.TH \"$2\" \"1\"" || fail "$page has no title line for $2(1)"
}

expect_png_size() { # FILE SIZE
    file -b "$1" | grep -q "^PNG image data, $2 x $2," || fail "$1 is not a $2 x $2 PNG: $(file -b "$1")"
}

# The files that `cmake --install` and the package put under PREFIX, and that they fit together.
expect_layout() { # PREFIX VERSION WITH_WINDOW
    local prefix=$1 version=$2 with_window=$3
    [ -x "$prefix/bin/pixmoor-export" ] || fail "missing $prefix/bin/pixmoor-export"
    expect_version "$prefix/bin/pixmoor-export" "$version"
    expect_man_page "$prefix" pixmoor-export
    [ "$with_window" = 1 ] || return 0

    [ -x "$prefix/bin/pixmoor" ] || fail "missing $prefix/bin/pixmoor"
    expect_man_page "$prefix" pixmoor
    local desktop=$prefix/share/applications/$app_id.desktop
    local metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
    local icons=$prefix/share/icons/hicolor
    [ -f "$desktop" ] || fail "missing $desktop"
    [ -f "$metainfo" ] || fail "missing $metainfo"
    desktop-file-validate "$desktop" || fail "$desktop does not validate"

    local exec icon
    exec=$(desktop_value "$desktop" Exec)
    [ -x "$prefix/bin/${exec%% *}" ] || fail "the menu entry starts '$exec', which is not installed"
    icon=$(desktop_value "$desktop" Icon)
    [ -f "$icons/scalable/apps/$icon.svg" ] || fail "no scalable icon named '$icon'"
    [ -f "$icons/256x256/apps/$icon.png" ] || fail "no 256x256 icon named '$icon'"
    expect_png_size "$icons/256x256/apps/$icon.png" 256
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
        fail "the metainfo does not launch $app_id.desktop"
}

# The newest release that the metainfo lists is the project's version.
check_metainfo_release() { # METAINFO VERSION
    local newest
    newest=$(grep -o '<release version="[^"]*"' "$1" | head -n 1 | cut -d'"' -f2)
    [ "$newest" = "$2" ] || fail "newest release in $1 is '$newest', the project is at '$2'"
}

# Every long option that `pixmoor-export --help` lists has an entry in the manual page.
check_man_options() { # EXPORT_BIN MAN_PAGE_GZ
    local options missing=()
    options=$("$1" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)
    [ -n "$options" ] || fail "$1 --help lists no options"
    for option in $options; do
        zcat "$2" | grep -qF -- "\\fB$option\\fR" || missing+=("$option")
    done
    [ ${#missing[@]} -eq 0 ] || fail "$2 does not describe ${missing[*]}"
}

check_cmake_install() { # CMAKE BUILD_DIR VERSION WITH_WINDOW
    "$1" --install "$2" --prefix "$scratch/prefix" >/dev/null
    expect_layout "$scratch/prefix" "$3" "$4"
}

# Builds the package into OUT_DIR with its own staging area, and checks its control fields.
check_deb_builds() { # CPACK CPACK_CONFIG OUT_DIR VERSION WITH_WINDOW
    local cpack=$1 config=$2 out=$3 version=$4 with_window=$5
    rm -rf "$out"
    "$cpack" -G DEB --config "$config" -B "$out" >/dev/null
    local debs=("$out"/pixmoor_*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one pixmoor_*.deb in $out"
    local deb=${debs[0]}
    [ "$(basename "$deb")" = "pixmoor_${version}_$(dpkg --print-architecture).deb" ] ||
        fail "unexpected package file name $(basename "$deb")"

    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = pixmoor ] || fail "Package is '$(field Package)'"
    [ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', expected '$version'"
    [ "$(field Section)" = graphics ] || fail "Section is '$(field Section)'"
    field Maintainer | grep -qE '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' ||
        fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
    [ "$(field Description | wc -l)" -gt 2 ] || fail "the Description has no long text"

    # dpkg-shlibdeps worked out the libraries the programs link.
    local depends names
    depends=$(field Depends)
    names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
    local needed=(libc6 libstdc++6)
    [ "$with_window" = 1 ] && needed+=(libqt6widgets6)
    for library in "${needed[@]}"; do
        grep -qxF "$library" <<<"$names" || fail "Depends '$depends' lacks $library"
    done
}

# Unpacks the package of DEB_DIR into $root, as installing it into a temporary root would.
root=$scratch/root
extract_deb() { # DEB_DIR
    local debs=("$1"/pixmoor_*.deb)
    [ -f "${debs[0]}" ] || fail "no package in $1"
    dpkg -x "${debs[0]}" "$root"
}

check_deb_contents() { # DEB_DIR VERSION WITH_WINDOW
    extract_deb "$1"
    local outside
    outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
    [ -z "$outside" ] || fail "the package installs outside /usr: $outside"
    expect_layout "$root/usr" "$2" "$3"
    for program in "$root"/usr/bin/*; do
        file -b "$program" | grep -q ', stripped' || fail "$program is not stripped"
    done
}

# The window program from the package starts, and is still running 2 s later.
check_deb_window() { # DEB_DIR VERSION
    extract_deb "$1"
    expect_version "$root/usr/bin/pixmoor" "$2"
    QT_QPA_PLATFORM=offscreen "$root/usr/bin/pixmoor" &
    local pid=$!
    sleep 2
    if ! kill -0 "$pid" 2>/dev/null; then
        local status=0
        wait "$pid" || status=$?
        fail "pixmoor ended within 2 s, status $status"
    fi
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

check=${1:?usage: check-packaging.sh CHECK ARGS...}
shift
case $check in
metainfo-release) check_metainfo_release "$@" ;;
man-options) check_man_options "$@" ;;
cmake-install) check_cmake_install "$@" ;;
deb-builds) check_deb_builds "$@" ;;
deb-contents) check_deb_contents "$@" ;;
deb-window) check_deb_window "$@" ;;
*) fail "unknown check $check" ;;
esac
