#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the demo need.
# Idempotent and non-interactive; run as root.
set -euo pipefail
packages=(
  # build
  cmake ninja-build g++ pkg-config clang-format
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
  # the server the tests of the server road start on a port of their own
  firebird3.0-server
  libxml2-dev libxml2-utils libxlsxwriter-dev libcurl4-openssl-dev qt6-base-dev
  libfmt-dev nlohmann-json3-dev uuid-dev libgtest-dev libgmock-dev
  # independent readers and servers used by the tests
  python3 python3-dbfread python3-openpyxl python3-aiosmtpd shapelib poppler-utils
  openssl ca-certificates locales
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if ((EUID != 0)); then
    echo "install.sh: missing packages: ${missing[*]}" >&2
    echo "install.sh: run as root to install them (for example: sudo bash scripts/install.sh)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  if printf '%s\n' "${missing[@]}" | grep -qx firebird3.0-server; then
    # Installed without a prompt (the system's SYSDBA password is preseeded with a random one that
    # nothing uses) and without its system service: the tests start a server of their own, so the
    # service start of the package's installation is refused for its time.
    password=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
    echo "firebird3.0-server shared/firebird/sysdba_password/first_install password $password" |
      debconf-set-selections
    if [ ! -e /usr/sbin/policy-rc.d ]; then
      printf '#!/bin/sh\n[ "$1" = firebird3.0 ] && exit 101\nexit 0\n' >/usr/sbin/policy-rc.d
      chmod 755 /usr/sbin/policy-rc.d
      trap 'rm -f /usr/sbin/policy-rc.d' EXIT
    fi
  fi
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
