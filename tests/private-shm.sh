#!/bin/sh
# Runs a command with its own empty /dev/shm, so that it can never see or leave behind
# the bridge region of plug-ins a user is running.
exec unshare --mount --propagation private sh -c 'mount -t tmpfs -o size=512m tmpfs /dev/shm && exec "$@"' sh "$@"
