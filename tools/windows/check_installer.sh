#!/usr/bin/env bash
# Checks the Windows installer under wine, in a fresh prefix of its own:
#   1. the installation's GoogleTest (batch files, tar, REG, uninstall.bat, failures), headless;
#   2. the real installer started with --silent: the bundle in "C:\Program Files\Common Files\VST3"
#      byte for byte as built, uninstall.bat, the five registry values as `reg query` reads them,
#      no temporary folder left; then uninstall.bat as Windows runs it;
#   3. --help: the usage on the standard output, exit status 0, no window; then --silent without
#      tar.exe: it says that tar is missing and which Windows ship it, exit status 1;
#   4. the wizard's layout (WizardTest's layout cases: every word shows, nothing overlaps) in the
#      fonts wine draws with, at the default DPI and at 150 %;
#   5. the wizard on a virtual display: its pages photographed (welcome, the warning, ready,
#      finish), with "Install" clicked, which installs once more; then at 150 % again.
# wine has no tar.exe (Windows 10 and later carry one in System32): the stand-in built with the
# tests, which unpacks exactly what the installer asks, is put there.
#   tools/windows/check_installer.sh [BUILD_DIR]   (default build/windows)
# The pictures go to BUILD_DIR/installer-check/wizard-*.png (wizard-*-150.png at 150 %).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build/windows}")
installer=$build/installer/hollowvane_installer.exe
test_program=$build/tests/installer/windows/WindowsInstallBundleTest.exe
wizard_test=$build/tests/installer/windows/WizardTest.exe
tar_standin=$build/tests/installer/windows/tar.exe
bundle=$build/Hollowvane_1_1_DEMO.vst3
for file in "$installer" "$test_program" "$wizard_test" "$tar_standin" "$bundle/Contents/x86_64-win/Hollowvane_1_1_DEMO.vst3"; do
  [ -f "$file" ] || { echo "check_installer: $file is missing; build $build first" >&2; exit 1; }
done

work=$build/installer-check
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wineserver -k 2>/dev/null || true
rm -rf "$work"
mkdir -p "$work"

display_pid=
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -z "$display_pid" ] || kill "$display_pid" 2>/dev/null || true
}
trap cleanup EXIT

fail() { echo "check_installer: FAILED: $*" >&2; exit 1; }

echo "-- a fresh wine prefix"
wine wineboot -i > "$work/wineboot.log" 2>&1
wineserver -w
c=$WINEPREFIX/drive_c
cp "$tar_standin" "$c/windows/system32/tar.exe"

echo "-- the installation's tests (headless)"
wine "$test_program" --gtest_color=no --gtest_brief=1

# A wineserver whose desktop started without a display never gives a later window program
# one: that program then waits for ever. The window programs get a server of their own.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

# The installer is a window program: it needs a display even when it shows nothing.
for n in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=:$n; break; }
done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
display_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.2; done
xdpyinfo > /dev/null 2>&1 || fail "the virtual display $display did not start"

folder='C:\Program Files\Common Files\VST3\Hollowvane_1_1_DEMO.vst3'
installed="$c/Program Files/Common Files/VST3/Hollowvane_1_1_DEMO.vst3"
key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Brass Light Hollowvane DEMO 1.2'

# The value as `reg query` prints it: "    NAME    REG_SZ    DATA".
registry_value() {
  wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_SZ *//p"
}

check_installed() {
  local expected actual
  [ -d "$installed" ] || fail "there is no bundle folder $folder"
  expected=$( (cd "$bundle" && find . -mindepth 1 | sed 's|^\./||'; echo uninstall.bat) | sort)
  actual=$(cd "$installed" && find . -mindepth 1 | sed 's|^\./||' | sort)
  [ "$expected" = "$actual" ] || fail "the installed bundle holds other files than the built one:
$(diff <(echo "$expected") <(echo "$actual") || true)"
  while IFS= read -r f; do
    cmp -s "$bundle/$f" "$installed/$f" || fail "$f differs from the built bundle"
  done < <(cd "$bundle" && find . -type f | sed 's|^\./||')
  printf '%s\n%s' "REG DELETE \"${key/HKLM/HKEY_LOCAL_MACHINE}\" /f" "@RD /S /Q \"$folder\"" > "$work/uninstall.expected"
  cmp -s "$work/uninstall.expected" "$installed/uninstall.bat" || fail "uninstall.bat is not the expected text"
  [ "$(registry_value DisplayName)" = "Brass Light Hollowvane DEMO 1.2" ] || fail "DisplayName"
  [ "$(registry_value InstallLocation)" = "$folder" ] || fail "InstallLocation"
  [ "$(registry_value UninstallString)" = "\"$folder\\uninstall.bat\"" ] || fail "UninstallString"
  [ "$(registry_value Publisher)" = "Brass Light" ] || fail "Publisher"
  wine reg query "$key" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -Eq '^ *DisplayVersion +REG_SZ *$' ||
    fail "DisplayVersion is not an empty string"
  [ "$(temporary_folders)" = "$temporary_before" ] || fail "a temporary folder was left behind"
  ! ls -d "$c/Program Files/Common Files/VST3"/.Hollowvane* > /dev/null 2>&1 || fail "a staging folder was left behind"
}

# What the installation's tests above left in the temporary folder is theirs; only what the
# installer itself leaves counts against it.
temporary_folders() { ls -d "$c"/users/*/Temp/hollowvane-install-* 2>/dev/null | sort || true; }
temporary_before=$(temporary_folders)

echo "-- silent installation"
status=0
wine "$installer" --silent > "$work/silent.log" 2>&1 || status=$?
cat "$work/silent.log"
[ "$status" = 0 ] || fail "the silent installation ended with status $status"
check_installed
echo "   the bundle, uninstall.bat and the five registry values are in place"

echo "-- uninstall.bat, as Windows runs the uninstall command"
wine cmd /c "$folder\\uninstall.bat" > "$work/uninstall.log" 2>&1 || true
wine reg query "$key" > /dev/null 2>&1 && fail "the uninstall entry is still registered"
# wine's command interpreter holds the running batch file open to its end, so the folder itself
# stays there, empty; Windows reads a batch file line by line and removes the folder too.
[ -z "$(find "$installed" -mindepth 1 2>/dev/null)" ] || fail "uninstall.bat left files in the bundle folder"
echo "   the entry and everything in the bundle folder are gone"

echo "-- --help"
status=0
timeout 60 wine "$installer" --help > "$work/help.log" 2> "$work/help.err" || status=$?
[ "$status" = 0 ] || fail "--help ended with status $status: $(cat "$work/help.log" "$work/help.err")"
grep -q '^Usage: ' "$work/help.log" && grep -q -- '-s, --silent' "$work/help.log" &&
  grep -q -- '-h, --help' "$work/help.log" || fail "--help printed no usage: $(cat "$work/help.log")"
echo "   the usage, on the standard output, exit status 0"

echo "-- silent installation without tar.exe"
mv "$c/windows/system32/tar.exe" "$work/tar.exe.away"
status=0
wine "$installer" --silent > "$work/no-tar.log" 2>&1 || status=$?
mv "$work/tar.exe.away" "$c/windows/system32/tar.exe"
tr -d '\r' < "$work/no-tar.log"
[ "$status" = 1 ] || fail "without tar the installation ended with status $status"
tr -d '\r' < "$work/no-tar.log" | tr '\n' ' ' | grep -q 'tar.exe, which unpacks the bundle, is missing from .*Windows 10 version 1803 and later ship it' ||
  fail "without tar the installation did not say that tar is missing"
! grep -q 9009 "$work/no-tar.log" || fail "without tar the message is the command interpreter's"
[ "$(temporary_folders)" = "$temporary_before" ] || fail "a temporary folder was left behind"
! ls -d "$c/Program Files/Common Files/VST3"/.Hollowvane* > /dev/null 2>&1 || fail "a staging folder was left behind"
echo "   it says that tar is missing and which Windows ship it, exit status 1"

# The window programs' DPI: wine reads it when its server starts.
set_dpi() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f > /dev/null 2>&1
  wine reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$1" /f > /dev/null 2>&1
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

layout() {
  echo "-- the wizard's layout at $1 DPI (WizardTest)"
  wine "$wizard_test" --gtest_color=no --gtest_brief=1 --gtest_filter='*Layout*' > "$work/layout-$1.log" 2>&1 ||
    { cat "$work/layout-$1.log"; fail "the wizard's layout at $1 DPI"; }
  echo "   every page shows every word, without overlaps"
}

# Clicks through the wizard as a user would, photographing every page; "Install" installs again.
wizard() {
  local suffix=$1 window= wizard_pid
  wine "$installer" > "$work/wizard$suffix.log" 2>&1 &
  wizard_pid=$!
  for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name "Installation Wizard" 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || fail "the wizard's window did not appear"
  xdotool windowmove --sync "$window" 0 0
  sleep 2
  # The window's client area (the page) within the X window: wine draws the caption and border.
  eval "$(xdotool getwindowgeometry --shell "$window")"
  border=$(( (WIDTH - 560) / 2 )); [ "$border" -ge 0 ] || border=0
  caption=$(( HEIGHT - 480 + border )); [ "$caption" -ge 0 ] || caption=0
  page_x() { echo $(( X + border + $1 )); }
  page_y() { echo $(( Y + caption + $1 )); }
  click() { xdotool mousemove --sync "$(page_x "$1")" "$(page_y "$2")" click 1; sleep 1.5; }
  shoot() { import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$work/wizard-$1$suffix.png"; }

  shoot welcome
  click 410 405          # "Next" without the box ticked: the warning
  shoot warning
  click 400 365          # "I agree."
  click 410 405          # "Next"
  shoot ready
  click 410 405          # "Install"
  for _ in $(seq 100); do [ -f "$installed/uninstall.bat" ] && break; sleep 0.3; done
  # The installation ends by removing its temporary folder, which takes a while on a busy machine.
  for _ in $(seq 100); do [ "$(temporary_folders)" = "$temporary_before" ] && break; sleep 0.3; done
  sleep 2
  shoot finish
  check_installed
  echo "   \"Install\" in the wizard installed the bundle again"
  click 410 405          # "Close"
  for _ in $(seq 50); do kill -0 "$wizard_pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$wizard_pid" 2>/dev/null && fail "the wizard did not end after \"Close\""
  echo "   pictures: $work/wizard-{welcome,warning,ready,finish}$suffix.png"
}

layout 96
echo "-- the wizard"
wizard ""
set_dpi 144
layout 144
echo "-- the wizard at 150 %"
wizard -150
echo "check_installer: passed"
