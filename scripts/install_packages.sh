# Sourced by test.sh and run.sh: the Debian packages the build, the tests and the example need, and a
# function that installs those that are missing.
vq_packages=(cmake ninja-build clang libclang-rt-14-dev googletest libgtest-dev clang-format clang-tidy
             g++-mingw-w64-i686-posix wine wine32:i386 ffmpeg xvfb xauth)

install_missing() {
  local missing=() sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  for p in "${vq_packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return
  echo "Installing: ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || "${sudo[@]}" dpkg --add-architecture i386
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
