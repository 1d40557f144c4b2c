# Debian packages for the setup scripts: `apt_need PKG...` notes the ones that are
# missing, `apt_install` installs them in one apt-get run (nothing when none is).
APT_MISSING=()

apt_need() {
  local pkg
  for pkg in "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || APT_MISSING+=("$pkg")
  done
}

apt_install() {
  [ ${#APT_MISSING[@]} -gt 0 ] || return 0
  local sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  echo "installing ${APT_MISSING[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${APT_MISSING[@]}"
  APT_MISSING=()
}
