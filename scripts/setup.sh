#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what Brivano needs to build and (with --test) to run its tests, on
# Debian 12 or a newer Debian/Ubuntu. Quick when everything is already there.
set -euo pipefail

# --test: also what the tests need, the Windows and arm64 builds included.
# --windows: what the Windows cross build and its tests under Wine need.
# --arm64: what the arm64 cross build and its tests under qemu-user need.
# --bench: what the benchmarks in bench/ need besides the tests' (the load
# generator); no test uses it.
want_bench=0
want_test=0
want_windows=0
want_arm64=0
[[ "${1:-}" == "--test" ]] && want_test=1 && want_windows=1 && want_arm64=1
[[ "${1:-}" == "--windows" ]] && want_windows=1
[[ "${1:-}" == "--arm64" ]] && want_arm64=1
[[ "${1:-}" == "--bench" ]] && want_bench=1

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi

# The fonts are the ones the package depends on (BRIVANO_FONT_PACKAGES in
# CMakeLists.txt), which the windows are measured in.
build_pkgs=(cmake g++ pkg-config qt6-base-dev libx11-dev libxi-dev libgtest-dev fonts-dejavu-core fonts-liberation2)
test_pkgs=(xvfb xauth xdotool socat pulseaudio pulseaudio-utils sox
           morse2ascii x11-utils imagemagick
           # a window manager that frames the windows on the small desks
           openbox
           # the Uno firmware, built and run in simavr; the package and its checks
           gcc-avr avr-libc arduino-core-avr make simavr libsimavr-dev libelf-dev
           dpkg-dev file desktop-file-utils lintian
           # the beacon's unit (systemd-analyze verify, which looks its manual page up)
           systemd man-db groff-base
           # the desktop's real-time kit on a system bus of the test's own
           dbus-daemon dbus-bin rtkit polkitd)
# mingw-w64 with the posix thread model, GoogleTest's sources to build for
# Windows, Wine to run the .exe files, NSIS for the installer, and the fonts
# the Wine prefix of the tests is given in place of a clean Windows' own
# (scripts/wine-prefix.sh).
windows_pkgs=(g++-mingw-w64-x86-64-posix mingw-w64-tools googletest wine wine64 nsis
              fonts-liberation2 fonts-dejavu-core fonts-wine)
# The aarch64 cross toolchain (the target's libc and libstdc++ come with it),
# GoogleTest's sources to build for arm64, qemu-user to run the programs (by
# name, without registering it with the kernel), socat for the end-to-end
# run's pseudo-terminal, and what makes and checks the .deb.
arm64_pkgs=(g++-aarch64-linux-gnu googletest qemu-user socat dpkg-dev file lintian)

# stress-ng loads the machine for bench/morse/realtime_under_load.sh.
bench_pkgs=(stress-ng)

pkgs=("${build_pkgs[@]}")
((want_test)) && pkgs+=("${test_pkgs[@]}")
((want_windows)) && pkgs+=("${windows_pkgs[@]}")
((want_arm64)) && pkgs+=("${arm64_pkgs[@]}")
((want_bench)) && pkgs+=("${bench_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done

updated=0
apt_update() {
  if ((updated == 0)); then
    $SUDO apt-get update -qq
    updated=1
  fi
}

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  apt_update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# miniaudio is packaged from Debian 13 on. On older releases, take that same
# package from the trixie suite of the mirror this machine already uses,
# through a private sources list: the system's apt configuration stays untouched.
if [[ ! -f /usr/include/miniaudio/miniaudio.h && ! -f /usr/include/miniaudio.h ]]; then
  apt_update
  if apt-cache policy libminiaudio-dev 2>/dev/null | grep -q 'Candidate: [0-9]'; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq libminiaudio-dev >/dev/null
  else
    mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
             awk '/^URIs:/ {print $2}' | grep -v -- '-security' | head -n1 || true)
    if [[ -z "$mirror" ]]; then
      mirror=$(grep -hE '^deb ' /etc/apt/sources.list 2>/dev/null |
               grep -v -- '-security' | awk '{print $2}' | head -n1 || true)
    fi
    [[ -n "$mirror" ]] || { echo "setup: no Debian mirror found in the apt sources" >&2; exit 1; }
    tmp=$(mktemp -d)
    chmod 755 "$tmp"
    trap 'rm -rf "$tmp"' EXIT
    mkdir -p "$tmp/lists/partial" "$tmp/parts"
    printf 'Types: deb\nURIs: %s\nSuites: trixie\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$mirror" > "$tmp/trixie.sources"
    opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$tmp/parts"
          -o "Dir::State::Lists=$tmp/lists" -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=")
    cp "$tmp/trixie.sources" "$tmp/parts/"
    $SUDO apt-get "${opts[@]}" update -qq
    (cd "$tmp" && apt-get "${opts[@]}" download libminiaudio-dev >/dev/null)
    $SUDO dpkg -i "$tmp"/libminiaudio-dev_*.deb >/dev/null
  fi
fi

if ((want_test)) && command -v clang >/dev/null; then
  # The settings reader's fuzz run needs clang's libFuzzer runtime; without
  # it the run is skipped, so a failure here stops nothing.
  major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n1)
  rt="libclang-rt-${major}-dev"
  if [[ -n "$major" ]] && ! dpkg-query -W -f='${Status}' "$rt" 2>/dev/null | grep -q "ok installed"; then
    apt_update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "$rt" \
      >/dev/null 2>&1 || echo "setup: $rt not available; fuzzing will be skipped"
  fi
fi
echo "setup: ready"
