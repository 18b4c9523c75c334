# Sourced by the tests that run Windows programs: makes one throw-away Wine
# prefix in "$work/prefix", headless (with no display a message box returns
# at once), with Wine's own chatter switched off and never checked, and
# removes it and "$work" on exit. Needs $work set; exits 1 when Wine cannot
# make the prefix.
export WINEPREFIX="$work/prefix" HOME="$work/home" WINEDEBUG=-all LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k 2>/dev/null; chmod -R u+w "$work"; rm -rf "$work"' EXIT
mkdir -p "$HOME"
if ! wineboot -i >"$work/wineboot.log" 2>&1; then
  echo "FAIL: wineboot could not make a Wine prefix: $(cat "$work/wineboot.log")" >&2
  exit 1
fi
