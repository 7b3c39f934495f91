#!/usr/bin/env bash
# Builds the Debian package and tries it on a fresh Debian 12 made by
# debootstrap: installs it with its dependencies from Debian, runs the sample
# job from the installed program, then purges it and checks nothing is left.
# Needs root and the network; takes some minutes. Not part of CI.
# Usage: package-test.sh [build folder, default build-release] [chroot folder]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-release}"
ROOTFS="${2:-$(mktemp -d)/bookworm}"
[ -d "$BUILD" ] || BUILD_DIR="$BUILD" bash scripts/build.sh
(cd "$BUILD" && cpack -G DEB > /dev/null)
deb=$(ls "$BUILD"/corvane-quarix_*_amd64.deb | tail -n 1)

command -v debootstrap > /dev/null || apt-get -o DPkg::Lock::Timeout=600 install -y -q debootstrap
[ -x "$ROOTFS/bin/bash" ] || debootstrap --variant=minbase bookworm "$ROOTFS" http://deb.debian.org/debian
cp "$deb" "$ROOTFS/tmp/corvane-quarix.deb"
mount -t proc proc "$ROOTFS/proc"
trap 'umount "$ROOTFS/proc"' EXIT
chroot "$ROOTFS" /bin/bash -euc '
  apt-get update -q > /dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends /tmp/corvane-quarix.deb > /dev/null
  ex=/usr/share/doc/corvane-quarix/examples
  corvane-quarix --batch --toolpath_type kr2x --params_xml $ex/pocket2x_params.xml --geom_dxf $ex/pocket2x.dxf \
    --post_template /usr/lib/corvane-quarix/Posts/Post-MM/LinuxCNC_mm.krpst --post_output /tmp/out.ngc 2> /dev/null
  grep -q M30 /tmp/out.ngc
  grep -q "application/x-corvane-project:\*.krxc" /usr/share/mime/globs2
  apt-get purge -y -q corvane-quarix > /dev/null
  if [ -e /usr/lib/corvane-quarix ] || [ -e /usr/bin/corvane-quarix ] || grep -q krxc /usr/share/mime/globs2; then
    echo "the package left files behind"; exit 1
  fi'
echo "package $deb installs on a fresh Debian 12, runs the sample job and purges cleanly"
