#!/bin/sh
# Installs the build into a temporary prefix and checks that the program, the simulator, the desktop entry
# and the icon land in their XDG places. Usage: check-install.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "FAIL: $*"; exit 1; }
[ -x "$prefix/bin/muralto" ] || fail "bin/muralto missing"
[ -x "$prefix/bin/muralto-photo-service" ] || fail "bin/muralto-photo-service missing"
entry="$prefix/share/applications/muralto.desktop"
[ -f "$entry" ] || fail "desktop entry missing"
[ -f "$prefix/share/icons/hicolor/scalable/apps/muralto.svg" ] || fail "icon missing"
grep -qx 'Exec=muralto' "$entry" || fail "desktop entry does not start muralto"
grep -qx 'Categories=Graphics;Utility;' "$entry" || fail "desktop entry categories"
if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$entry" || fail "desktop-file-validate"
fi
# The timer's service runs the installed program; the timer is hourly.
units="$prefix/share/systemd/user"
grep -qx "ExecStart=$prefix/bin/muralto next" "$units/muralto-next.service" || fail "service does not run muralto next"
grep -qx 'OnCalendar=hourly' "$units/muralto-next.timer" || fail "timer is not hourly"
if command -v systemd-analyze >/dev/null 2>&1; then
    systemd-analyze verify "$units/muralto-next.service" "$units/muralto-next.timer" >/dev/null 2>&1 ||
        fail "systemd-analyze verify"
fi
# The installed program runs from its new place.
"$prefix/bin/muralto" --version | grep -q '^Muralto ' || fail "installed muralto does not run"
echo "install ok"
