#!/usr/bin/env bash
# Installs the Debian packages Tabulon needs to build and test. Sourced by scripts/run and scripts/test.
# Installs only what is missing, so a machine that has everything does not touch apt at all.

TABULON_PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libqt6charts6-dev
  zlib1g-dev libpcre2-dev libcurl4-openssl-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)

tabulon_install_deps() {
  local missing=()
  local pkg
  for pkg in "${TABULON_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get update -qq || return 1
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" || return 1
}
