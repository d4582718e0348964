#!/usr/bin/env bash
# Checks the Windows installer that scripts/package.sh built: check-msi.sh MSI [NEWER.msi]
# Reads its tables with msiinfo (the files, the Start-menu shortcut, the cut files'
# association, "Open with" for videos without taking their default, the icon in Apps, a
# per-user install with no administrator rights); then, under Wine in a prefix of its
# own, installs it silently, runs the installed tavrin.exe, installs NEWER over it in
# place when given, and uninstalls: every installed file and registry key goes, the
# user's settings and cut files stay.
set -euo pipefail
msi=$1
newer=${2:-}
fail=0
bad() { echo "check-msi: $*" >&2; fail=1; }
tmp=$(mktemp -d)
export WINEPREFIX=$tmp/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT
table() { msiinfo export "$msi" "$1" | tr -d '\r'; }
has() { grep -qF -- "$2" <<<"$1" || bad "$3"; }

# ---- the tables ----
files=$(table File | cut -f3)
for name in tavrin.exe tavrin-cli.exe tcl86.dll tk86.dll zlib1.dll ffmpeg.exe ffprobe.exe ffplay.exe init.tcl tk.tcl; do
  grep -Eq "(^|\|)$name$" <<<"$files" || bad "the installer has no $name"
done
dirs=$(table Directory)
has "$dirs" $'ProgramsDir\tLocalAppDataFolder\tPrograms' "not installed below %LOCALAPPDATA%\\Programs"
has "$dirs" $'INSTALLDIR\tProgramsDir\ttavrin' "not installed into Programs\\tavrin"
shortcut=$(table Shortcut)
has "$shortcut" $'\tProgramMenuFolder\ttavrin\t' "no Start-menu shortcut named tavrin"
has "$shortcut" $'[INSTALLDIR]tavrin.exe\t' "the shortcut does not start tavrin.exe"
has "$shortcut" $'\ttavrin.ico\t' "the shortcut has no icon"
registry=$(table Registry)
has "$registry" $'\t1\tSoftware\\Classes\\.tavrin\t\ttavrin.cut\t' ".tavrin is not tavrin.cut"
has "$registry" $'Software\\Classes\\tavrin.cut\\shell\\open\\command\t\t"[INSTALLDIR]tavrin.exe" "%1"' \
  "cut files do not open with tavrin.exe \"%1\""
has "$registry" $'Software\\Classes\\.mp4\\OpenWithProgids\ttavrin.video\t' "no \"Open with\" for .mp4"
has "$registry" $'Software\\Classes\\Applications\\tavrin.exe\\SupportedTypes\t.mov\t' "tavrin.exe does not list .mov"
# Videos keep their default program: nothing is written as a video type's own value.
if grep -P '\tSoftware\\Classes\\\.(mp4|mov|mkv)\t\t' <<<"$registry" >/dev/null; then
  bad "a video's default program is taken"
fi
has "$(table Property)" $'ARPPRODUCTICON\ttavrin.ico' "no icon in Apps"
has "$(table Upgrade)" "WIX_UPGRADE_DETECTED" "an older version is not replaced"
if grep -q $'^ALLUSERS\t' <<<"$(table Property)"; then bad "ALLUSERS is set: not a per-user install"; fi
source=$(msiinfo suminfo "$msi" | sed -n 's/^Source: \([0-9]*\).*/\1/p')
(( (source & 8) != 0 )) || bad "the package asks for administrator rights (Source $source)"

if [ $fail -ne 0 ]; then exit 1; fi
echo "check-msi: the tables of $msi are right"

# ---- installed and uninstalled under Wine ----
wineboot -i >/dev/null 2>&1
local_app=$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')")
roaming=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')")
home=$(winepath -u "$(wine cmd /c 'echo %USERPROFILE%' 2>/dev/null | tr -d '\r')")
dir=$local_app/Programs/tavrin
# A registry key's values as `reg query` lists them; nothing when it is not there.
key() {
  local out
  out=$(wine reg query "$@" </dev/null 2>/dev/null) || return 0
  tr -d '\r' <<<"$out"
}
# The entries of Apps (Add or Remove Programs) named tavrin, with their versions.
apps() {
  local hive
  for hive in HKCU HKLM; do key "$hive\Software\Microsoft\Windows\CurrentVersion\Uninstall" /s; done |
    awk '$1 == "DisplayName" && $3 == "tavrin" { name = 1 }
         name && $1 == "DisplayVersion" { print "tavrin", $3; name = 0 }'
}
install() {
  wine msiexec /i "$(winepath -w "$1")" /qn </dev/null >/dev/null 2>&1 || bad "msiexec /i $1 failed"
  wineserver -w
}
install "$msi"
for name in tavrin.exe tavrin-cli.exe tk86.dll ffmpeg.exe lib/tcl8.6/init.tcl lib/tk8.6/tk.tcl; do
  [ -f "$dir/$name" ] || bad "not installed: $name"
done
has "$(key 'HKCU\Software\Classes\.tavrin' /ve)" "tavrin.cut" ".tavrin is not registered"
has "$(key 'HKCU\Software\Classes\tavrin.cut\shell\open\command' /ve)" "tavrin.exe\" \"%1\"" \
  "the cut files' command is not registered"
shortcut_file="$roaming/Microsoft/Windows/Start Menu/Programs/tavrin.lnk"
[ -f "$shortcut_file" ] || bad "no Start-menu shortcut"
said=$(wine "$dir/tavrin.exe" --version </dev/null 2>/dev/null | tr -d '\r') || true
version=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ProductVersion\t//p')
[ "$said" = "tavrin ${version}" ] || bad "the installed tavrin.exe says '$said', the installer is $version"
[ "$(apps)" = "tavrin $version" ] || bad "Apps lists '$(apps)'"
# What the user made, which no uninstall touches.
mkdir -p "$roaming/tavrin" "$home/Documents"
echo '{}' >"$roaming/tavrin/settings.json"
echo '{}' >"$home/Documents/trip.tavrin"

last=$msi
if [ -n "$newer" ]; then
  install "$newer"
  wine msiexec /x "$(winepath -w "$msi")" /qn </dev/null >/dev/null 2>&1 && bad "the older version is still installed"
  newer_version=$(msiinfo export "$newer" Property | tr -d '\r' | sed -n 's/^ProductVersion\t//p')
  [ -f "$dir/tavrin.exe" ] && [ -f "$dir/lib/tk8.6/tk.tcl" ] || bad "the upgrade left tavrin incomplete"
  [ "$(apps)" = "tavrin $newer_version" ] || bad "Apps lists '$(apps)' after the upgrade"
  echo "check-msi: $newer_version installed over $version in place"
  last=$newer
fi

wine msiexec /x "$(winepath -w "$last")" /qn </dev/null >/dev/null 2>&1 || bad "msiexec /x failed"
wineserver -w
[ ! -e "$dir" ] || bad "left after uninstalling: $(cd "$dir" && find . | head -5 | tr '\n' ' ')"
[ -z "$(key 'HKCU\Software\Classes\.tavrin')" ] || bad ".tavrin is still registered"
[ -z "$(key 'HKCU\Software\Classes\tavrin.cut')" ] || bad "tavrin.cut is still registered"
[ -z "$(key 'HKCU\Software\Classes\Applications\tavrin.exe')" ] || bad "Applications\\tavrin.exe is still registered"
[ -z "$(key 'HKCU\Software\tavrin')" ] || bad "HKCU\\Software\\tavrin is still there"
[ ! -e "$shortcut_file" ] || bad "the Start-menu shortcut is still there"
[ -z "$(apps)" ] || bad "Apps still lists $(apps)"
[ -z "$(key 'HKCU\Software\Classes\.mp4\OpenWithProgids' /v tavrin.video)" ] || bad ".mp4 still offers tavrin"
[ -f "$roaming/tavrin/settings.json" ] || bad "the settings went with the uninstall"
[ -f "$home/Documents/trip.tavrin" ] || bad "the user's cut file went with the uninstall"
[ $fail -eq 0 ] && echo "check-msi: installed, ran and uninstalled under Wine"
exit $fail
