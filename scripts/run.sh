#!/usr/bin/env bash
# Installs what is missing, builds, starts the demo site on 127.0.0.1:8790 and opens the
# program on it. The demo site stops when the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DLOREVANE_BUILD_TESTS=OFF \
      -DLOREVANE_BUILD_DEMO=ON
cmake --build build/release -j"$(nproc)" --target lorevane lorevane-demo-site

demo_pid=
if ! (exec 3<>/dev/tcp/127.0.0.1/8790) 2>/dev/null; then
  build/release/demo/lorevane-demo-site 8790 > build/release/demo-site.log 2>&1 &
  demo_pid=$!
  trap 'kill "$demo_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    (exec 3<>/dev/tcp/127.0.0.1/8790) 2>/dev/null && break
    sleep 0.1
  done
fi
build/release/app/lorevane
