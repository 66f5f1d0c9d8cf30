#!/bin/sh
# The Debian package as a user gets it: built from this source tree in a
# build directory of its own, checked by lintian, its control fields and
# files checked (copyright, changelog, icons, man page, the AppStream
# metainfo and its screenshots), then unpacked into a throwaway root and run
# from PATH there, once with --help and once in a window on a private Xvfb
# that is ended with "q".
# usage: package_test.sh SOURCE_DIR WORK_DIR
set -eu
source_dir=$1
work=$2
home_page=https://pixgrid.example.org/package-test/
app_id=org.example.pixgridpackage

fail() {
  echo "package test: $*" >&2
  exit 1
}
# field NAME: one control field of the package.
field() { dpkg-deb -f "$deb" "$1"; }

. "$source_dir/scripts/lib/children.sh"
xvfb_pid=""
pid=""
cleanup() {
  [ -z "$pid" ] || stop_child "$pid"
  [ -z "$xvfb_pid" ] || stop_child "$xvfb_pid"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# ---- build the package ----
# dpkg-shlibdeps follows LD_LIBRARY_PATH: on the suite's sdl12-compat run
# it would credit the libraries to the compatibility package rather than
# to the ones the binary was linked with. A home page and an id of its own
# show that the build's settings reach the binary, the man page, the
# control file, the metainfo and the desktop entry's name.
rm -rf "$work/out" "$work/root" "$work/display"
mkdir -p "$work/out"
(
  unset LD_LIBRARY_PATH
  cmake -S "$source_dir" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DPIXGRID_BENCH=OFF -DPIXGRID_HOME_PAGE="$home_page" -DPIXGRID_APP_ID="$app_id" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; exit 1; }
  cmake --build "$work/build" --parallel 4 >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 1; }
  cd "$work/build"
  cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; exit 1; }
) || fail "the package did not build"
set -- "$work"/out/pixgrid_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one pixgrid_*.deb in $work/out, found: $*"
deb=$1
arch=$(dpkg --print-architecture)
version=$(field Version)
[ "$(basename "$deb")" = "pixgrid_${version}_$arch.deb" ] || fail "package file name $deb"

# ---- control fields ----
[ "$(field Package)" = pixgrid ] || fail "Package: $(field Package)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Homepage)" = "$home_page" ] || fail "Homepage: $(field Homepage)"
for name in Maintainer Description Section; do
  [ -n "$(field $name)" ] || fail "no $name field"
done

# ---- Debian's checker ----
# No error and no warning; of the informational and pedantic tags, none
# about hardening, a section that strip should have dropped or a path that
# says the same folder twice. Other info and pedantic tags may stay.
# --fail-on none: the status then says only whether lintian ran.
lintian_status=0
env -u LD_LIBRARY_PATH lintian -L '>=pedantic' --fail-on none --tag-display-limit 0 "$deb" \
  >"$work/lintian.txt" 2>"$work/lintian.err" || lintian_status=$?
[ "$lintian_status" -eq 0 ] || fail "lintian did not run ($lintian_status): $(cat "$work/lintian.err")"
cat "$work/lintian.txt"
! grep -qE '^[EW]: |: (hardening-|binary-has-unneeded-section|repeated-path-segment)' "$work/lintian.txt" ||
  fail "lintian rejects the package (above)"

# Depends must name exactly the packages that own the libraries the binary
# needs, each with the least version its symbols call for: that is what
# dpkg-shlibdeps computes, and what a typed list gets wrong sooner or later.
dpkg-deb -x "$deb" "$work/root"
program="$work/root/usr/bin/pixgrid"
[ -x "$program" ] || fail "no usr/bin/pixgrid in the package"
# lintian checks PIE, RELRO, immediate binding and the fortified calls, but
# no longer the stack protector: a protected function calls this on a smash.
readelf --dyn-syms -W "$program" | grep -q ' __stack_chk_fail' ||
  fail "the packaged binary has no stack protector"
depends=$(field Depends)
echo "Depends: $depends"
# The package that ships a library. With /lib a link to /usr/lib, ldd's
# path, the real file and dpkg's record of it may each be spelled with or
# without /usr, and at the link's name or the file's.
owner_of() {
  for path in "$1" "$(readlink -f "$1")"; do
    for spelling in "$path" "${path#/usr}" "/usr$path"; do
      dpkg -S "$spelling" 2>/dev/null | sed -n '1s/:.*//p' | grep . && return 0
    done
  done
  return 0
}
# ldd also lists the libraries' own libraries; only the binary's count.
sonames=$(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }')
[ -n "$sonames" ] || fail "the packaged binary needs no libraries?"
env -u LD_LIBRARY_PATH ldd "$program" >"$work/ldd.txt"
owners=""
for soname in $sonames; do
  library=$(awk -v soname="$soname" '$1 == soname && $2 == "=>" { print $3 }' "$work/ldd.txt")
  [ -n "$library" ] || fail "ldd does not find $soname"
  owner=$(owner_of "$library")
  [ -n "$owner" ] || fail "no package owns $library"
  owners="$owners $owner"
done
owners=$(echo "$owners" | tr ' ' '\n' | sed '/^$/d' | sort -u)
listed=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)
[ "$owners" = "$listed" ] ||
  fail "Depends lists $(echo $listed), the binary's libraries come from $(echo $owners)"
# dpkg-shlibdeps gives each library the version of the newest symbol used:
# libc's always carries one, while a library whose symbols are all old (Xlib,
# for one call) may carry none. A list typed by hand would have no versions.
echo "$depends" | tr ',' '\n' | grep -q '^ *libc6 (>= ' ||
  fail "Depends has no computed version for libc6: $depends"
for owner in $owners; do
  case $owner in
    libsdl1.2-compat*) fail "Depends names the compatibility library $owner" ;;
  esac
done

# ---- files ----
share="$work/root/usr/share"
desktop="$share/applications/$app_id.desktop"
[ -f "$desktop" ] || fail "no desktop entry $app_id.desktop: $(ls "$share/applications")"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the entry"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "${exec_line%% *}" = pixgrid ] || fail "desktop entry runs '$exec_line'"
case " $exec_line " in
  *" --window "* | *" -w "*) fail "desktop entry does not start full screen: $exec_line" ;;
esac

readme="$share/doc/pixgrid/README.md"
[ -f "$readme" ] || fail "no README in the doc directory"
# Every picture that the README shows travels with it, where its link says.
pictures=$(grep -o '](\([^)]*\.png\))' "$readme" | sed 's/^](//; s/)$//' | sort -u)
[ -n "$pictures" ] || fail "the README shows no pictures"
for picture in $pictures; do
  [ -f "$share/doc/pixgrid/$picture" ] || fail "the README's $picture is not installed"
done

# ---- the AppStream metainfo ----
metainfo="$share/metainfo/$app_id.metainfo.xml"
[ -f "$metainfo" ] || fail "no metainfo $app_id.metainfo.xml: $(ls "$share/metainfo" 2>&1)"
# Valid, with the desktop entry it launches beside it, not even a pedantic
# remark (a network check of the URLs aside).
appstreamcli validate-tree --pedantic --no-net --no-color "$work/root" >"$work/appstream.txt" 2>&1 ||
  { cat "$work/appstream.txt" >&2; fail "appstreamcli rejects the metainfo"; }
! grep -q '^[EWIP]: ' "$work/appstream.txt" ||
  { cat "$work/appstream.txt" >&2; fail "appstreamcli remarks on the metainfo"; }
# xpath EXPRESSION: the metainfo's text there, one line for each node.
xpath() { xmllint --xpath "$1" "$metainfo" 2>/dev/null | sed 's/^ *//'; }
[ "$(xpath 'string(/component/id)')" = "$app_id" ] || fail "metainfo id $(xpath 'string(/component/id)')"
[ "$(xpath 'string(/component/launchable[@type="desktop-id"])')" = "$app_id.desktop" ] ||
  fail "the metainfo launches $(xpath 'string(/component/launchable)')"
[ "$(xpath 'string(/component/url[@type="homepage"])')" = "$home_page" ] ||
  fail "metainfo home page $(xpath 'string(/component/url)')"
binary=$(xpath 'string(/component/provides/binary)')
[ -x "$work/root/usr/bin/$binary" ] || fail "the metainfo provides '$binary', not in the package"
categories=$(xpath '/component/categories/category/text()' | tr '\n' ';')
[ "$categories" = "$(sed -n 's/^Categories=//p' "$desktop")" ] ||
  fail "metainfo categories $categories, the desktop entry's $(sed -n 's/^Categories=//p' "$desktop")"
# The releases are the changelog's entries, newest first, as dpkg reads them.
dpkg-parsechangelog -l "$source_dir/doc/changelog" --format rfc822 --all >"$work/entries.txt"
entries=$(sed -n 's/^Version: //p' "$work/entries.txt")
releases=$(xpath '/component/releases/release/@version' | sed 's/^version="\(.*\)"$/\1/')
[ -n "$entries" ] && [ "$releases" = "$entries" ] ||
  fail "metainfo releases $(echo $releases), the changelog's $(echo $entries)"
entry_dates=$(sed -n 's/^Date: //p' "$work/entries.txt" | while read -r date; do
  date -u -d "$date" +%Y-%m-%d; done)
dates=$(xpath '/component/releases/release/@date' | sed 's/^date="\(.*\)"$/\1/')
[ "$dates" = "$entry_dates" ] || fail "metainfo dates $(echo $dates), the changelog's $(echo $entry_dates)"
# Each screenshot is a committed picture below doc/screenshots, served from
# the home page, at least 1280 x 720 and 16:9, the size the metainfo says;
# and each committed one is named.
shots=$(xpath '/component/screenshots/screenshot/image/text()')
[ -n "$shots" ] || fail "the metainfo names no screenshots"
for url in $shots; do
  name=${url#"${home_page}screenshots/"}
  [ "$name" != "$url" ] || fail "screenshot $url is not below ${home_page}screenshots/"
  picture="$source_dir/doc/screenshots/$name"
  [ -f "$picture" ] || fail "screenshot $url: no doc/screenshots/$name"
  size=$(file -b "$picture" | sed -n 's/^PNG image data, \([0-9]*\) x \([0-9]*\),.*/\1 \2/p')
  [ -n "$size" ] || fail "doc/screenshots/$name is $(file -b "$picture")"
  set -- $size
  [ "$1" -ge 1280 ] && [ "$2" -ge 720 ] && [ $(($1 * 9)) -eq $(($2 * 16)) ] ||
    fail "doc/screenshots/$name is $1 x $2, not 16:9 and at least 1280 x 720"
  said=$(xpath "concat(//image[text()='$url']/@width, ' ', //image[text()='$url']/@height)")
  [ "$said" = "$1 $2" ] || fail "the metainfo says $said for $name, the picture is $1 x $2"
done
for picture in "$source_dir"/doc/screenshots/*.png; do
  echo "$shots" | grep -qxF "${home_page}screenshots/$(basename "$picture")" ||
    fail "doc/screenshots/$(basename "$picture") is not in the metainfo"
done

# ---- copyright and changelog ----
doc="$share/doc/pixgrid"
copyright="$doc/copyright"
[ -f "$copyright" ] || fail "no copyright file"
[ "$(head -n 1 "$copyright")" = \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file is not in the machine-readable format: $(head -n 1 "$copyright")"
# license_text NAME: the text of the stand-alone License paragraph NAME,
# with the continuation lines' leading space and the dots of empty lines
# taken off again.
license_text() {
  awk -v name="$1" 'BEGIN { RS = "" }
    index($0, "License: " name "\n") == 1 {
      n = split($0, lines, "\n")
      for (i = 2; i <= n; i++) { line = substr(lines[i], 2); print (line == "." ? "" : line) }
    }' "$copyright"
}
# files_license PATH: the License of the Files paragraph that lists PATH.
files_license() {
  awk -v path="$1" 'BEGIN { RS = "" }
    /^Files: / {
      n = split($0, lines, "\n"); listed = 0; licence = ""
      for (i = 1; i <= n; i++) {
        if (lines[i] ~ /^Files: /) { m = split(substr(lines[i], 8), names, " ")
          for (j = 1; j <= m; j++) if (names[j] == path) listed = 1 }
        if (lines[i] ~ /^License: /) licence = substr(lines[i], 10)
      }
      if (listed) print licence
    }' "$copyright"
}
# Each licence in full, word for word the repository's own copy of it (from
# its permission notice on, blank lines at the end aside).
check_licence() {
  license_text "$1" >"$work/licence.txt"
  sed -n '/^Permission is hereby granted/,$p' "$2" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' |
    diff -u - "$work/licence.txt" >&2 ||
    fail "the copyright file's $1 licence differs from $2"
}
check_licence Expat "$source_dir/LICENSE"
check_licence bitstream-vera "$source_dir/tools/FONT-LICENSE"
[ "$(files_license '*')" = Expat ] || fail "pixgrid's code is not under Expat: $(files_license '*')"
for path in tools/font_glyphs.txt src/font_image.pcx src/font_image.cpp; do
  [ -f "$source_dir/$path" ] || fail "the copyright file's $path is not in the source tree"
  [ "$(files_license "$path")" = bitstream-vera ] ||
    fail "the glyph artwork $path is under '$(files_license "$path")', not the font's licence"
done
grep -q "^Source: $home_page\$" "$copyright" || fail "the copyright file names another home page"

# The changelog is the one place of the version: the package has it too.
changelog="$doc/changelog.gz"
[ -f "$changelog" ] || fail "no changelog.gz"
zcat "$changelog" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
  fail "the changelog's top entry is not version $version"

# ---- the icon ----
icon="$share/icons/hicolor/scalable/apps/pixgrid.svg"
[ -f "$icon" ] || fail "no icon in hicolor/scalable/apps"
[ "$(xmllint --xpath 'namespace-uri(/*)' "$icon")" = http://www.w3.org/2000/svg ] ||
  fail "the icon is no SVG document"
[ "$(sed -n 's/^Icon=//p' "$desktop")" = pixgrid ] || fail "the desktop entry names another icon"
# The raster icons drawn for their size, each a PNG of exactly that size.
for size in 16 24 32 48; do
  png="$share/icons/hicolor/${size}x$size/apps/pixgrid.png"
  [ -f "$png" ] || fail "no icon in hicolor/${size}x$size/apps"
  file -b "$png" | grep -q "^PNG image data, $size x $size," ||
    fail "hicolor/${size}x$size/apps/pixgrid.png is $(file -b "$png")"
done

man_page="$share/man/man1/pixgrid.1.gz"
[ -f "$man_page" ] || fail "no man page"
warnings=$(zcat "$man_page" | groff -man -Tascii -ww -z 2>&1)
[ -z "$warnings" ] || fail "groff warns about the man page: $warnings"
# .TH's date is the release's, from the changelog's top entry ("... Tue, 22
# Dec 2026 ..."), never the build's clock.
release_day=$(sed -n '/^ -- /{s/.*>  [A-Z][a-z]*, \([0-9]* [A-Z][a-z]* [0-9]*\) .*/\1/p;q}' "$work/changelog")
release_date=$(date -u -d "$release_day" +%Y-%m-%d) || fail "no date in the changelog: $release_day"
th_date=$(zcat "$man_page" | awk '$1 == ".TH" { split($0, quoted, "\""); print quoted[2] }')
[ "$th_date" = "$release_date" ] || fail "the man page's date is '$th_date', the release's $release_date"
zcat "$man_page" | groff -man -Tascii -P-cbou 2>/dev/null >"$work/man.txt"
grep -qF "$home_page" "$work/man.txt" || fail "the man page lacks the home page"
grep -qF "pixgrid $version" "$work/man.txt" || fail "the man page lacks the version"

# ---- run it from PATH ----
PATH="$work/root/usr/bin:$PATH"
export PATH
status=0
SDL_VIDEODRIVER=dummy pixgrid --help 2>"$work/help.txt" || status=$?
[ "$status" -eq 0 ] || fail "pixgrid --help ended with $status: $(cat "$work/help.txt")"
grep -qx "usage:  pixgrid \[options\]" "$work/help.txt" || fail "usage line: $(cat "$work/help.txt")"
grep -qx "$home_page" "$work/help.txt" || fail "--help lacks the home page"
grep -q "^pixgrid $version," "$work/help.txt" || fail "--help shows another version"
# The man page describes every option that the usage text lists, and the
# two short forms that it leaves out.
options=$(sed -n 's/^    \(-[-a-z?]*\).*/\1/p' "$work/help.txt")
[ -n "$options" ] || fail "no options in the usage text"
for option in $options -w '-?'; do
  grep -qF -- "$option" "$work/man.txt" || fail "the man page does not describe $option"
done

# One session in a window on a private Xvfb.
start_xvfb 800x600x24 "$work" || fail "no X server"
unset SDL_VIDEODRIVER
pixgrid --window 2>"$work/window.txt" &
pid=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^pixgrid$' | head -n 1) || true
[ -n "$win" ] || fail "no pixgrid window: $(cat "$work/window.txt")"
eval "$(xdotool getwindowgeometry --shell "$win")"
[ "$WIDTH" -eq 620 ] && [ "$HEIGHT" -eq 460 ] || fail "window is ${WIDTH}x$HEIGHT"
# The desktop entry, named by the id, finds the window by its class.
wm_class=$(xprop -id "$win" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
[ "$wm_class" = "$(sed -n 's/^StartupWMClass=//p' "$desktop")" ] ||
  fail "the window's class is '$wm_class', the desktop entry's StartupWMClass another"
# The first frame is a red crosshatch with lines along the top and left.
tries=0
until xwd -silent -root | xwdtopnm 2>/dev/null | pamcut -left "$X" -top "$Y" -width 2 -height 2 |
    pamdepth 255 | pnmtoplainpnm | tr -s ' \n' ' ' | grep -q ' 255 0 0 255 0 0 255 0 0 0 0 0 $'; do
  tries=$((tries + 1))
  [ "$tries" -lt 100 ] || fail "the window never showed the first frame"
  sleep 0.1
done
# Without a window manager the keyboard follows the pointer.
xdotool mousemove --window "$win" 1 1 key q
status=0
wait_child "$pid" 10 || status=$?
pid=""
[ "$status" -eq 0 ] || fail "pixgrid --window ended with $status: $(cat "$work/window.txt")"
echo "package test: $(basename "$deb") passed"
