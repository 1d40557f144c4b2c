# Debian packages for the setup scripts: `apt_need PKG[=COMMAND]...` notes the packages
# that are missing (a package whose COMMAND is on PATH counts as there, so that a tool
# installed another way, such as Node from its own packages, is not installed again),
# `apt_install` installs them in one apt-get run (nothing when none is missing).
APT_MISSING=()

apt_need() {
  local item pkg cmd
  for item in "$@"; do
    pkg=${item%%=*}
    cmd=${item#*=}
    [ "$cmd" != "$item" ] && command -v "$cmd" >/dev/null 2>&1 && continue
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
