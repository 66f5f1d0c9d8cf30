#!/bin/sh
# The release tarball as a packager gets it: made by the dist target from
# this source tree, checked to hold exactly the files git tracks (those
# marked export-ignore aside) in one top folder, as the working tree has
# them, and on a clone with strays added, to leave them out; then unpacked, built by the steps of doc/PACKAGING.md, the tests
# labelled nodisplay run there with no display at all, and installed.
# usage: tarball_test.sh SOURCE_DIR WORK_DIR
# Ends with 77 (skipped) outside a git checkout, which has no tarball to make.
set -eu
source_dir=$1
work=$2

fail() {
  echo "tarball test: $*" >&2
  exit 1
}
# step LOG SECONDS COMMAND...: runs COMMAND with its output in WORK/LOG,
# shown if it fails or outlasts its limit.
step() {
  log=$work/$1
  limit=$2
  shift 2
  status=0
  timeout -k 10 "$limit" "$@" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] && return 0
  cat "$log" >&2
  [ "$status" -ne 124 ] || fail "$* took over $limit s"
  fail "$* ended with $status"
}

git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
  { echo "tarball test: $source_dir is no git checkout"; exit 77; }
rm -rf "$work"
mkdir -p "$work"

# ---- make it ----
# Only the dist target: neither the program nor the tests are built here.
step configure.log 60 cmake -S "$source_dir" -B "$work/maker" -DBUILD_TESTING=OFF -DPIXGRID_BENCH=OFF
step dist.log 60 cmake --build "$work/maker" --target dist
set -- "$work"/maker/pixgrid-*.tar.xz
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one pixgrid-*.tar.xz, found: $*"
tarball=$1
name=$(basename "$tarball" .tar.xz)
version=$(dpkg-parsechangelog -l "$source_dir/doc/changelog" -S Version)
[ "$name" = "pixgrid-$version" ] || fail "the tarball is $name, the changelog's version $version"

# ---- what is in it ----
# Every entry in the one top folder; its files those that git tracks and
# the working tree still has, less the export-ignore ones, each with the
# working tree's content and mode.
tar -tJf "$tarball" >"$work/entries.txt"
! grep -v "^$name/" "$work/entries.txt" || fail "entries outside $name/ (above)"
grep -v '/$' "$work/entries.txt" | sed "s|^$name/||" | sort >"$work/files.txt"
(
  cd "$source_dir"
  git ls-files --deleted >"$work/deleted.txt"
  git ls-files | grep -vxFf "$work/deleted.txt" | git check-attr --stdin export-ignore |
    sed -n 's/: export-ignore: unspecified$//p' | sort
) >"$work/tracked.txt"
[ -s "$work/tracked.txt" ] || fail "git lists no files"
diff -u "$work/tracked.txt" "$work/files.txt" >&2 ||
  fail "the tarball's files (+) differ from the tracked ones (-)"
! grep -qE '^(Testing|build[^/]*|usr)/' "$work/files.txt" || fail "generated or stray files in it"
tar -xJf "$tarball" -C "$work"
tree="$work/$name"
while read -r file; do
  cmp -s "$source_dir/$file" "$tree/$file" || fail "$file differs from the working tree's"
  wanted=no got=no
  [ ! -x "$source_dir/$file" ] || wanted=yes
  [ ! -x "$tree/$file" ] || got=yes
  [ "$wanted" = "$got" ] || fail "$file: executable $got in the tarball, $wanted in the tree"
done <"$work/files.txt"

# ---- what it leaves out, on a clone of the test's own ----
# A clone of the last commit with what a working tree gathers: a stray file,
# a test log where ctest writes one, a build folder, a new file not yet
# added, and an edit of a tracked file. Only the edit may reach the tarball.
# A clean clone gives the same bytes twice.
clone="$work/clone"
step clone.log 60 git clone --quiet --no-hardlinks "$source_dir" "$clone"
# dist_of NAME: the clone's tarball, made by the script the target runs.
dist_of() {
  step "dist-$1.log" 60 cmake -DSOURCE_DIR="$clone" -DNAME="$name" \
    -DOUTPUT="$work/$1.tar.xz" -P "$source_dir/cmake/dist.cmake"
}
dist_of clean
dist_of again
cmp -s "$work/clean.tar.xz" "$work/again.tar.xz" || fail "a clean tree's tarball differs from run to run"
mkdir -p "$clone/Testing/Temporary" "$clone/build-other"
echo stray >"$clone/stray.log"
echo log >"$clone/Testing/Temporary/LastTest.log"
echo object >"$clone/build-other/main.o"
echo new >"$clone/src/not_added.cpp"
echo "an edit" >>"$clone/LICENSE"
dist_of dirty
tar -tJf "$work/dirty.tar.xz" | sed "s|^$name/||" >"$work/dirty.txt"
for stray in stray.log Testing/Temporary/LastTest.log build-other/main.o src/not_added.cpp; do
  ! grep -qxF "$stray" "$work/dirty.txt" || fail "$stray, untracked, is in the tarball"
done
tar -xJOf "$work/dirty.tar.xz" "$name/LICENSE" | cmp -s - "$clone/LICENSE" ||
  fail "the edit of a tracked file is not in the tarball"

# ---- build it and run the tests that need no display ----
# The steps of doc/PACKAGING.md, with four jobs; no display of any kind.
unset DISPLAY WAYLAND_DISPLAY
step build-configure.log 60 cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=Release \
  -DPIXGRID_BENCH=OFF
step build.log 300 cmake --build "$tree/build" --parallel 4
step ctest.log 120 ctest --test-dir "$tree/build" -L nodisplay --parallel 4 --output-on-failure
count=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$work/ctest.log")
[ -n "$count" ] && [ "$count" -gt 0 ] || { cat "$work/ctest.log" >&2; fail "no tests ran"; }
# The install step of the notes, into a folder of the test's own: the
# program and the metainfo with the default id, valid with the desktop
# entry it launches.
step install.log 60 env DESTDIR="$work/stage" cmake --install "$tree/build" --strip --prefix /usr
[ -x "$work/stage/usr/bin/pixgrid" ] || fail "the install has no usr/bin/pixgrid"
metainfo="$work/stage/usr/share/metainfo/org.example.pixgrid.metainfo.xml"
[ -f "$metainfo" ] || fail "the install has no metainfo: $(ls "$work/stage/usr/share/metainfo" 2>&1)"
step appstream.log 30 appstreamcli validate-tree --pedantic --no-net --no-color "$work/stage"
echo "tarball test: $name built and installed, $count tests without a display passed"
