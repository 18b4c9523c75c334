#!/usr/bin/env bash
# Checks the Debian package as a user's system takes it: its control data
# and file list, the files unpacked (the program, the desktop entry, the
# manual page, the icons), lintian's verdict, and the program started as
# its desktop entry says, under Xvfb (package/desktop_dialog_test.sh).
# Usage: linux_package_test.sh <package.deb> <source dir>
set -uo pipefail

deb=$(realpath "$1")
src=$(realpath "$2")
for tool in dpkg-deb lintian desktop-file-validate man groff python3; do
  command -v "$tool" >/dev/null || {
    echo "SKIP: the Linux package: $tool is not installed"
    exit 0
  }
done
work=$(mktemp -d /tmp/dekluno-deb-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Control data: named and versioned as the program, depending on the C
# library alone (the C++ runtime is linked in), a dialog tool recommended.
field() { dpkg-deb -f "$deb" "$1"; }
version=$(sed -n 's/^#define DEKLUNO_VERSION_TEXT "\([0-9]*\.[0-9]*\.[0-9]*\)\..*/\1/p' "$src/app/dekluno.rc")
[[ $(field Package) == dekluno ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', not $version"
[[ $(basename "$deb") == "dekluno_${version}_$(field Architecture).deb" ]] || fail "the file is named $(basename "$deb")"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture is '$(field Architecture)'"
[[ $(field Depends) =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || fail "Depends is '$(field Depends)'"
[[ $(field Recommends) == "zenity | kdialog | x11-utils" ]] || fail "Recommends is '$(field Recommends)'"
[[ -z $(field Pre-Depends)$(field Suggests) ]] || fail "the package asks for more than it needs"
info=$(dpkg-deb -I "$deb")
grep -q '^ *[0-9]* bytes, *[0-9]* lines *md5sums' <<<"$info" || fail "the package has no md5sums"

# Its files, owned by root, with the modes a system expects.
expected=$(
  cat <<'EOF'
-rwxr-xr-x root/root ./usr/bin/dekluno
-rw-r--r-- root/root ./usr/share/applications/dekluno.desktop
-rw-r--r-- root/root ./usr/share/doc/dekluno/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/dekluno/copyright
-rw-r--r-- root/root ./usr/share/icons/hicolor/128x128/apps/dekluno.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/16x16/apps/dekluno.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/24x24/apps/dekluno.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/dekluno.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/dekluno.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/48x48/apps/dekluno.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/64x64/apps/dekluno.png
-rw-r--r-- root/root ./usr/share/lintian/overrides/dekluno
-rw-r--r-- root/root ./usr/share/man/man1/dekluno.1.gz
EOF
)
files=$(dpkg-deb -c "$deb" | grep -v '^d' | awk '{print $1, $2, $6}' | LC_ALL=C sort -k3)
[[ $files == "$expected" ]] || fail "the package's files are:"$'\n'"$files"
[[ -z $(dpkg-deb -c "$deb" | grep '^d' | grep -v '^drwxr-xr-x root/root ') ]] ||
  fail "a folder is not root's with mode 755"

root="$work/root"
dpkg -x "$deb" "$root"

# The program runs from where the package puts it: the usage box.
"$root/usr/bin/dekluno" >"$work/stdout" 2>"$work/stderr"
status=$?
[[ $status -eq 0 && ! -s "$work/stdout" ]] || fail "dekluno without arguments: status $status, output $(cat "$work/stdout")"
[[ $(head -1 "$work/stderr") == "DEKLUNO 1.12" ]] || fail "dekluno without arguments: $(cat "$work/stderr")"

# The desktop entry, by freedesktop.org's own validator; it opens DBF
# tables under every name shared-mime-info gives them.
entry="$root/usr/share/applications/dekluno.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate refuses the entry"
[[ $(sed -n 's/^MimeType=//p' "$entry") == "application/x-dbf;application/dbf;application/x-dbase;application/dbase;" ]] ||
  fail "the entry's MimeType is $(sed -n 's/^MimeType=//p' "$entry")"
mime_types=/usr/share/mime/packages/freedesktop.org.xml
if [[ -f $mime_types ]]; then
  IFS=';' read -r -a types <<<"$(sed -n 's/^MimeType=//p' "$entry")"
  for type in "${types[@]}"; do
    grep -q "type=\"$type\"" "$mime_types" || fail "shared-mime-info does not know $type"
  done
else
  echo "SKIP: the MIME types: shared-mime-info is not installed"
fi
[[ $(sed -n 's/^Exec=//p' "$entry") == "env DEKLUNO_DESKTOP=1 dekluno %f" ]] || fail "the entry's Exec line changed"

# The manual page renders without a warning.
man_page="$root/usr/share/man/man1/dekluno.1.gz"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_page" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man warns: $warnings"
warnings=$(gzip -dc "$man_page" | groff -k -Tutf8 -man -ww -z 2>&1)
[[ -z $warnings ]] || fail "groff warns: $warnings"
page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man_page" 2>/dev/null)
grep -q "^DIAGNOSTICS" <<<"$page" || fail "the manual page has no DIAGNOSTICS"

# The icons are what app/make_icon.py draws.
mkdir "$work/icons"
python3 "$src/app/make_icon.py" --png "$work/icons"
for icon in "$work"/icons/*.png; do
  size=$(basename "$icon" .png)
  cmp -s "$icon" "$root/usr/share/icons/hicolor/${size}x$size/apps/dekluno.png" ||
    fail "the ${size}x$size icon is not what app/make_icon.py draws"
done

# lintian: no error and no warning but those the package overrides, each
# with its reason (package/lintian-overrides).
lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1 || fail "lintian: $(cat "$work/lintian")"

# The program has every defence Debian's hardening flags give: no hardening
# tag of lintian's, its informational ones included, and hardening-check's
# verdict (position-independent, stack protector, checked C library calls,
# read-only relocations, immediate binding). Control-flow marks are not
# asked for: Debian 12's flags do not give them, and its start files lack
# them, so that no program linked there carries them.
lintian --display-info "$deb" >"$work/lintian-info" 2>&1
hardening_tags=$(grep -E ': hardening-' "$work/lintian-info" || true)
[[ -z $hardening_tags ]] || fail "lintian finds defences missing: $hardening_tags"
if command -v hardening-check >/dev/null; then
  hardening-check --nocfprotection "$root/usr/bin/dekluno" >"$work/hardening" 2>&1 ||
    fail "hardening-check finds defences missing: $(cat "$work/hardening")"
else
  echo "SKIP: the program's defences by hardening-check: devscripts is not installed"
fi

"$src/package/desktop_dialog_test.sh" "$root" "$src" || failures=$((failures + 1))

echo "$failures failed"
((failures == 0))
