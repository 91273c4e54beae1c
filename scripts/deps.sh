#!/usr/bin/env bash
# Installs the Debian packages Tabulon needs to build and test. Sourced by scripts/run and scripts/test.
# Installs only what is missing, so a machine that has everything does not touch apt at all.

# What the program needs to build, installed with their recommended packages (as the project is developed).
TABULON_PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-charts-dev
  zlib1g-dev libpcre2-dev libcurl4-openssl-dev libssl-dev
)
# Test only: the test and benchmark libraries, the independent implementations the file-format tests check
# against, and the virtual display the end-to-end test types into (without recommends).
TABULON_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  python3-olefile python3-xlwt python3-xlrd python3-openpyxl libgsf-bin gnumeric libreoffice-calc-nogui
  xvfb xauth xdotool
)

tabulon_missing_packages() {
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$pkg"
    fi
  done
}

# Installs the named packages that are missing (without recommends).
tabulon_install_packages() {
  local missing
  mapfile -t missing < <(tabulon_missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq || return 1
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

tabulon_install_deps() {
  local with_tests="${1:-}"
  local build_missing test_missing=()
  mapfile -t build_missing < <(tabulon_missing_packages "${TABULON_PACKAGES[@]}")
  if [ "$with_tests" = "--with-tests" ]; then
    mapfile -t test_missing < <(tabulon_missing_packages "${TABULON_TEST_PACKAGES[@]}")
  fi
  if [ ${#build_missing[@]} -eq 0 ] && [ ${#test_missing[@]} -eq 0 ]; then
    return 0
  fi
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get update -qq || return 1
  if [ ${#build_missing[@]} -gt 0 ]; then
    echo "Installing: ${build_missing[*]}"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${build_missing[@]}" || return 1
  fi
  if [ ${#test_missing[@]} -gt 0 ]; then
    echo "Installing: ${test_missing[*]}"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${test_missing[@]}" || return 1
  fi
}
