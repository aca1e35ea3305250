#!/usr/bin/env bash
# Runs a command on a private Xvfb through Qt's xcb platform:
#   with_xvfb.sh <command> [arguments...]
set -euo pipefail
source "$(dirname "$0")/xvfb.sh"

scratch_dir
start_xvfb "$scratch"
QT_QPA_PLATFORM=xcb "$@"
