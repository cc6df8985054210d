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
    [ -x "$prefix/bin/pixmoor-import" ] || fail "missing $prefix/bin/pixmoor-import"
    expect_version "$prefix/bin/pixmoor-import" "$version"
    expect_man_page "$prefix" pixmoor-import
    for f in mime/packages/$app_id.xml thumbnailers/$app_id.thumbnailer doc/pixmoor/copyright; do
        [ -f "$prefix/share/$f" ] || fail "missing $prefix/share/$f"
    done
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
check_man_options() { # PROGRAM MAN_PAGE_GZ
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
    # Qt's wayland platform, loaded by name, so that the window runs natively on Wayland; the
    # desktop's opener, which the cell window's editing runs by name.
    [ "$with_window" = 1 ] || return 0
    local recommends
    recommends=$(field Recommends)
    for package in qt6-wayland xdg-utils; do
        sed 's/, */\n/g' <<<"$recommends" | grep -qxF "$package" ||
            fail "Recommends '$recommends' lacks $package"
    done
}

# Unpacks the package of DEB_DIR into $root, as installing it into a temporary root would.
root=$scratch/root
extract_deb() { # DEB_DIR
    local debs=("$1"/pixmoor_*.deb)
    [ -f "${debs[0]}" ] || fail "no package in $1"
    dpkg -x "${debs[0]}" "$root"
}

# The package's copyright file is in Debian's machine-readable format and carries the terms of
# LICENSE word for word.
expect_copyright() { # COPYRIGHT LICENSE
    local copyright=$1
    head -n 1 "$copyright" |
        grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "$copyright does not start with the format line"
    grep -qx 'Files: \*' "$copyright" || fail "$copyright has no 'Files: *' paragraph"
    [ "$(grep -cx 'License: MIT' "$copyright")" = 2 ] ||
        fail "$copyright does not name MIT for the files and give its text"
    local holder
    holder=$(sed -n 's/^Copyright (c) //p' "$2")
    grep -qx "Copyright: $holder" "$copyright" || fail "$copyright does not name '$holder'"
    # The stand-alone licence paragraph, unindented, is the LICENSE text from its terms on.
    diff <(sed -n '/^Permission is hereby granted/,$p' "$2") \
        <(sed -n '/^ Permission is hereby granted/,$p' "$copyright" | sed 's/^ //; s/^\.$//') ||
        fail "the licence text in $copyright differs from $2"
}

check_deb_contents() { # DEB_DIR VERSION WITH_WINDOW LICENSE
    extract_deb "$1"
    expect_copyright "$root/usr/share/doc/pixmoor/copyright" "$4"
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

# The types of mime/packages, after update-mime-database, are what file managers see: *.v56 and
# *.p56 (any case) get the types that the menu entry and the thumbnailer list, also through GIO
# and for real files whose contents alone would pass for other images; .pal stays unclaimed.
check_file_types() { # CMAKE BUILD_DIR SAMPLES_DIR
    "$1" --install "$2" --prefix "$scratch/prefix" >/dev/null
    local share=$scratch/prefix/share samples=$3
    local package=$share/mime/packages/$app_id.xml
    local desktop=$share/applications/$app_id.desktop
    local thumbnailer=$share/thumbnailers/$app_id.thumbnailer
    for f in "$package" "$desktop" "$thumbnailer"; do [ -f "$f" ] || fail "missing $f"; done
    update-mime-database "$share/mime" || fail "update-mime-database refused $package"

    local defined listed thumbnailed
    defined=$(grep -o '<mime-type type="[^"]*"' "$package" | cut -d'"' -f2 | sort)
    listed=$(desktop_value "$desktop" MimeType | tr ';' '\n' | sed '/^$/d' | sort)
    thumbnailed=$(sed -n 's/^MimeType=//p' "$thumbnailer" | tr ';' '\n' | sed '/^$/d' | sort)
    [ -n "$defined" ] || fail "$package defines no type"
    [ "$listed" = "$defined" ] || fail "the menu entry lists '$listed', the package defines '$defined'"
    [ "$thumbnailed" = "$defined" ] ||
        fail "the thumbnailer lists '$thumbnailed', the package defines '$defined'"
    desktop_value "$desktop" Exec | grep -qE ' %[fF]$' || fail "the menu entry takes no files"
    grep -qi 'pal' "$share/mime/globs2" && fail "a type claims .pal files: $(grep -i pal "$share/mime/globs2")"

    local files=$scratch/files
    mkdir -p "$files"
    cp "$samples/walker.v56" "$files/walker.v56"
    cp "$samples/walker.v56" "$files/WALKER.V56"
    cp "$samples/tiles.p56" "$files/tiles.p56"
    cp "$samples/gems.p56" "$files/Gems.P56"
    local name type pattern got
    for pair in "walker.v56 image/x-pixmoor-view" "WALKER.V56 image/x-pixmoor-view" \
        "tiles.p56 image/x-pixmoor-picture" "Gems.P56 image/x-pixmoor-picture"; do
        read -r name type <<<"$pair"
        grep -qx "$type" <<<"$defined" || fail "$type is not defined"
        pattern="*.$(tr '[:upper:]' '[:lower:]' <<<"${name##*.}")"
        cut -d: -f2- "$share/mime/globs2" | grep -qxF "$type:$pattern" ||
            fail "globs2 does not give $pattern the type $type"
        if command -v gio >/dev/null; then
            got=$(GIO_USE_VFS=local XDG_DATA_HOME=$scratch/data-home XDG_DATA_DIRS=$share:/usr/share \
                timeout 20 gio info -a standard::content-type "$files/$name" |
                sed -n 's/^ *standard::content-type: //p') ||
                fail "gio info $name failed or did not end within 20 s"
            [ "$got" = "$type" ] || fail "gio calls $name '$got', expected $type"
        fi
    done
}

# The thumbnailer, run exactly as its Exec line says with %i, %o and %s filled in, writes an
# indexed PNG that fits the size: a cell that fits is enlarged by the largest whole factor, and
# then shows exactly the cell's pixels (ImageMagick's -sample enlarges the same way), its
# transparent colour keyed; a larger cell is reduced keeping its proportions (the pixels of
# reductions are checked by the exporter's own tests). A file it cannot read gets no thumbnail.
check_thumbnailer() { # CMAKE BUILD_DIR SAMPLES_DIR
    "$1" --install "$2" --prefix "$scratch/prefix" >/dev/null
    local prefix=$scratch/prefix samples=$3 thumbs=$scratch/thumbs
    local thumbnailer=$prefix/share/thumbnailers/$app_id.thumbnailer
    [ -f "$thumbnailer" ] || fail "missing $thumbnailer"
    local exec try
    exec=$(sed -n 's/^Exec=//p' "$thumbnailer")
    try=$(sed -n 's/^TryExec=//p' "$thumbnailer")
    [ -x "$prefix/bin/$try" ] || fail "TryExec '$try' is not installed"
    mkdir -p "$thumbs"

    run_thumbnailer() { # INPUT OUTPUT SIZE
        local words=() word
        read -ra words <<<"$exec"
        for i in "${!words[@]}"; do
            word=${words[$i]}
            word=${word//%i/$1}
            word=${word//%o/$2}
            word=${word//%s/$3}
            words[i]=$word
        done
        PATH=$prefix/bin:$PATH timeout 60 "${words[@]}"
    }

    local sample size expect compared
    # SAMPLE SIZE EXPECTED_SIZE whether the pixels are compared with the enlarged cell
    for case in "walker.v56 128 48x96 yes" "gems.v56 48 48x48 yes" "gems.p56 32 32x32 yes" \
        "tiles.p56 128 128x80 no" "walker.v56 8 4x8 no"; do
        read -r sample size expect compared <<<"$case"
        local out=$thumbs/$sample-$size.png
        run_thumbnailer "$samples/$sample" "$out" "$size" || fail "thumbnailer failed on $sample"
        file -b "$out" | grep -q '^PNG image data, .* 8-bit colormap' ||
            fail "$out is not an indexed PNG: $(file -b "$out")"
        [ "$(identify -format '%wx%h' "$out")" = "$expect" ] ||
            fail "$sample at $size: $(identify -format '%wx%h' "$out"), expected $expect"
        [ "$compared" = yes ] || continue
        # The same cell from the exporter, keyed, enlarged by ImageMagick.
        "$prefix/bin/pixmoor-export" --transparent -o "$thumbs/cell.png" --force "$samples/$sample"
        convert "$thumbs/cell.png" -sample "$expect!" "$thumbs/expected.png"
        local differing
        differing=$(compare -metric AE "$out" "$thumbs/expected.png" null: 2>&1) || true
        [ "$differing" = 0 ] || fail "$sample at $size: $differing pixels differ from the cell"
    done

    head -c 20 "$samples/walker.v56" >"$thumbs/cut.v56"
    local status=0
    run_thumbnailer "$thumbs/cut.v56" "$thumbs/cut.png" 128 2>/dev/null || status=$?
    [ "$status" = 1 ] || fail "a file cut short gave status $status, expected 1"
    [ ! -e "$thumbs/cut.png" ] || fail "a file cut short left a thumbnail"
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
file-types) check_file_types "$@" ;;
thumbnailer) check_thumbnailer "$@" ;;
*) fail "unknown check $check" ;;
esac
