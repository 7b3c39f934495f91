#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Run as root on
# Debian 12. Quick when everything is present; waits on a held dpkg lock.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libboost-serialization-dev libboost-program-options-dev libboost-thread-dev
  libboost-iostreams-dev libboost-filesystem-dev
  libocct-data-exchange-dev libtbb-dev libdxflib-dev libloki-dev
  libpolyclipping-dev libeigen3-dev libwxgtk3.2-dev libosmesa6-dev
  # GL and GLU headers for the drawing library (also pulled in by wx).
  libgl-dev libglu1-mesa-dev
  xvfb xauth
  libgtest-dev libgmock-dev libbenchmark-dev
  openscad-testing-data
  # Real STL files, and admesh to check the STL files the program writes;
  # real STEP and IGES files (occt-misc, netgen-doc's examples).
  occt-misc admesh netgen-doc
  # rs274, LinuxCNC's offline G-code interpreter, checks posted NC in the tests.
  linuxcnc-uspace
  # An independent DXF reader for the tests of the DXF the program writes.
  python3-ezdxf
  # The installed program's desktop entry, MIME type and package are checked
  # with the desktop's own tools.
  desktop-file-utils xdg-utils shared-mime-info libglib2.0-bin dpkg-dev libpng-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
APT=(apt-get -o DPkg::Lock::Timeout=600 -o Acquire::Retries=3)
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
$SUDO "${APT[@]}" update -q
$SUDO "${APT[@]}" install -y -q --no-install-recommends "${missing[@]}"
