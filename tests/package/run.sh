#!/usr/bin/env bash
# Builds both packages (scripts/package.sh, into a folder of its own) and checks them:
# the .deb (check-deb.sh), and the installer (check-msi.sh) with a newer version of it
# installed over it under Wine. TAVRIN_SKIP_WINDOWS=1: the .deb alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(mktemp -d)
trap 'rm -rf "$dist"' EXIT
start=$(date +%s)
mapfile -t built < <(TAVRIN_DIST_DIR="$dist" "$root/scripts/package.sh")
"$root/tests/package/check-deb.sh" "${built[0]}"
if [ ${#built[@]} -gt 1 ]; then
  next=$(sed -n 's/^ProductVersion\t//p' <(msiinfo export "${built[1]}" Property | tr -d '\r') |
    awk -F. '{ print $1 "." $2 "." $3 + 1 }')
  newer=$(TAVRIN_DIST_DIR="$dist/newer" TAVRIN_PACKAGES=msi TAVRIN_MSI_VERSION="$next" "$root/scripts/package.sh")
  "$root/tests/package/check-msi.sh" "${built[1]}" "$newer"
fi
echo "test: the packages were built and checked in $(( $(date +%s) - start )) s"
