#!/usr/bin/env bash
# Downloads the upstream tarballs (NAME_VERSION.orig.tar.*) of Debian source packages
# from unstable (sid), or from another suite with NAME/SUITE, into a folder: -d DIR,
# else $TAVRIN_SOURCE_DIR, else the current folder. The builds use upstream's sources
# with options of their own, so Debian's packaging is not fetched.
#   fetch-source.sh [-d DIR] NAME[/SUITE][=UPSTREAM]...
# NAME=UPSTREAM pins the upstream version: the fetch fails unless the suite's source
# package is of that upstream version (any Debian revision will do).
# sid is never added to the system's apt sources: a private apt configuration in
# DIR/.apt-src (deb-src entries on the system's own mirror, package lists of its own)
# serves these downloads alone, and apt checks the signed Release file and the
# tarballs' hashes as usual. Quiet on success.
set -euo pipefail
dest=${TAVRIN_SOURCE_DIR:-.}
if [ "${1:-}" = "-d" ]; then
  [ $# -ge 2 ] || { echo "fetch-source: -d needs a folder" >&2; exit 2; }
  dest=$2
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: fetch-source.sh [-d DIR] NAME[/SUITE][=UPSTREAM]..." >&2; exit 2; }

# The mirror the system already uses for Debian itself (not its security archive).
mirror=
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  mirror=$(awk '$1 == "URIs:" && $2 !~ /security/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  mirror=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z+]+:\/\//) { if ($i !~ /security/) { print $i; exit } break } }' \
    /etc/apt/sources.list)
fi
mirror=${mirror:-http://deb.debian.org/debian}

# NAME[/SUITE][=UPSTREAM] -> apt's NAME[/SUITE], the suites to index, the pins.
requests=() suites=(sid) pins=()
for item in "$@"; do
  request=${item%%=*}
  requests+=("$request")
  [[ $request == */* ]] && suites+=("${request#*/}")
  [ "$item" != "$request" ] && pins+=("$request=${item#*=}")
done

mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
apt_dir=$dest/.apt-src
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
cat >"$apt_dir/src.sources" <<EOF
Types: deb-src
URIs: $mirror
Suites: $(printf '%s\n' "${suites[@]}" | sort -u | paste -sd ' ')
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
apt_options=(
  -o Dir::Etc::SourceList="$apt_dir/src.sources"
  -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State::Lists="$apt_dir/lists"
  -o Dir::Cache="$apt_dir/cache"
)
log=$apt_dir/apt.log
# A failure names its cause; apt's own last words follow where apt failed.
fail() {
  echo "fetch-source: $1" >&2
  [ "${2:-}" = apt ] && tail -n 20 "$log" >&2
  exit 1
}

apt-get "${apt_options[@]}" update >"$log" 2>&1 || fail "cannot read the source index of ${suites[*]} from $mirror" apt

# The pins, checked against the index before anything is downloaded.
uris=$(apt-get "${apt_options[@]}" source --print-uris --tar-only "${requests[@]}" 2>>"$log") ||
  fail "no source package for ${requests[*]}" apt
for pin in ${pins[@]+"${pins[@]}"}; do
  request=${pin%%=*} upstream=${pin#*=}
  name=${request%%/*} suite=sid
  [[ $request == */* ]] && suite=${request#*/}
  tarball=$(awk -v p="${name}_" '{ f = $2 } index(f, p) == 1 && f ~ /\.orig\.tar\.[a-z0-9]+$/ { print f; exit }' <<<"$uris")
  case "$tarball" in
    "${name}_${upstream}.orig.tar."*) ;;
    "") fail "the source package $name has no upstream tarball" ;;
    *)
      found=${tarball#"${name}_"}
      fail "Debian's $suite now carries $name ${found%%.orig.tar.*}, not the $upstream this build expects" ;;
  esac
done

(cd "$dest" && apt-get "${apt_options[@]}" source --download-only --tar-only "${requests[@]}" >>"$log" 2>&1) ||
  fail "downloading ${requests[*]} failed" apt
for pin in ${pins[@]+"${pins[@]}"}; do
  name=${pin%%[/=]*} upstream=${pin#*=}
  compgen -G "$dest/${name}_${upstream}.orig.tar.*" >/dev/null || fail "no ${name}_${upstream}.orig.tar.* came down into $dest"
done
