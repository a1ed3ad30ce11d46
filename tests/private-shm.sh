#!/bin/sh
# Runs a command with its own empty /dev/shm, so that it can never see or leave behind
# the bridge region of plug-ins a user is running. Root gets a mount namespace directly;
# anyone else gets one inside a user namespace (as the build does on a user's machine).
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --mount --propagation private sh -c 'mount -t tmpfs -o size=512m tmpfs /dev/shm && exec "$@"' sh "$@"
fi
exec unshare --user --map-root-user --mount --propagation private sh -c 'mount -t tmpfs -o size=512m tmpfs /dev/shm && exec "$@"' sh "$@"
