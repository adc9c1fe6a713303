#!/usr/bin/env bash
# Builds and installs the two programs with BUILD_TESTING=OFF as on a machine without the test stack:
# GoogleTest, Google Benchmark and Qt Test are hidden behind empty folders in a private mount namespace
# (as root; otherwise the build runs with them in sight and says so). Usage: build-without-tests.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-notest}
hidden=(/usr/include/gtest /usr/include/gmock /usr/src/googletest /usr/include/benchmark
  /usr/include/x86_64-linux-gnu/qt6/QtTest /usr/lib/x86_64-linux-gnu/cmake/GTest
  /usr/lib/x86_64-linux-gnu/cmake/benchmark /usr/lib/x86_64-linux-gnu/cmake/Qt6Test)
configure_and_build="cmake -G Ninja -DQAV_WERROR=${WERROR:-ON} -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} \
  -S . -B '$build' && cmake --build '$build' -j ${JOBS:-$(nproc)} && \
  DESTDIR='$PWD/$build/staged' cmake --install '$build' --prefix /usr/local >/dev/null && \
  test -x '$build/staged/usr/local/bin/qavprint' && test -x '$build/staged/usr/local/bin/qavprint-batch'"
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  hide=""
  for d in "${hidden[@]}"; do
    [ -e "$d" ] && hide+="mount --bind /var/empty '$d' 2>/dev/null || mount -t tmpfs none '$d' 2>/dev/null ||
      echo 'build-without-tests: cannot hide $d'; "
  done
  mkdir -p /var/empty
  # The hiding mounts stay private to this namespace; where they cannot be made, the build goes on.
  unshare -m bash -c "if mount --make-rprivate /; then $hide else echo 'build-without-tests: nothing hidden'; fi
    $configure_and_build"
else
  echo "build-without-tests: not root, so the test stack stays in sight; building with BUILD_TESTING=OFF"
  bash -c "$configure_and_build"
fi
echo "build-without-tests: qavprint and qavprint-batch built and installed without the test stack"
