#!/usr/bin/env bash
# Mounts small FAT, exFAT and NTFS images through FUSE, as sticks and shared disks are read, and
# runs the operations' tests on each (core_operations_tests, RealVolume.*), then unmounts it and
# checks it with the kind's own fsck, read-only: the volume must be clean. A volume kind whose
# tools, FUSE device or mounting is missing here prints one SKIP line with the reason. Every mount
# is undone before the script ends, whatever happens.
#   real-volumes.sh OPERATIONS_TESTS
set -u
tests="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/varomel-volumes.XXXXXX")"
mounts=()
loops=()
cleanup() {
  for m in "${mounts[@]}"; do
    fusermount3 -u "$m" 2>/dev/null || fusermount -u "$m" 2>/dev/null || umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null
  done
  for l in "${loops[@]}"; do losetup -d "$l" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

failed=0
ran=0
have() { command -v "$1" >/dev/null 2>&1; }

if [ ! -c /dev/fuse ] || ! { : <>/dev/fuse; } 2>/dev/null; then
  echo "SKIP: every FUSE volume: /dev/fuse is not available to this process"
  exit 0
fi

# Waits until the mount point shows as mounted (FUSE drivers return before they serve).
mounted() {
  for _ in $(seq 1 50); do
    mountpoint -q "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Runs the tests on the mounted volume, unmounts it, and checks it with `check` (a command given
# as the remaining arguments).
run_on() {
  local kind="$1" point="$2"
  shift 2
  mkdir -p "$point/tests"
  ran=$((ran + 1))
  if VAROMEL_REAL_VOLUME="$point/tests" VAROMEL_REAL_VOLUME_KIND="$kind" \
     "$tests" --gtest_filter='RealVolume.*' --gtest_brief=1; then
    echo "PASS: $kind"
  else
    echo "FAIL: $kind"
    failed=1
  fi
  # The driver may still be writing its tables when the unmount returns, after the mount point
  # is gone: the check waits until the driver's process has ended.
  local drivers
  drivers="$(pgrep -f -- "$point" || true)"
  fusermount3 -u "$point" 2>/dev/null || fusermount -u "$point" 2>/dev/null || umount "$point" 2>/dev/null
  for _ in $(seq 1 100); do
    if ! mountpoint -q "$point"; then
      local left=""
      for pid in $drivers; do kill -0 "$pid" 2>/dev/null && left=1; done
      [ -z "$left" ] && break
    fi
    sleep 0.1
  done
  local said
  if said="$("$@" 2>&1)"; then
    echo "CLEAN: $kind"
  else
    echo "NOT CLEAN: $kind ($*):"
    echo "$said" | tail -n 20
    failed=1
  fi
}

# FAT, read by the FUSE driver straight from an image file.
if have mkfs.vfat && have fusefat; then
  truncate -s 64M "$work/fat.img" && mkfs.vfat -n STICK "$work/fat.img" >/dev/null
  mkdir -p "$work/fat"
  if fusefat -o rw+ "$work/fat.img" "$work/fat" >/dev/null 2>&1 && mounted "$work/fat"; then
    mounts+=("$work/fat")
    run_on FAT "$work/fat" fsck.vfat -n "$work/fat.img"
  else
    echo "SKIP: FAT: fusefat could not mount an image here"
  fi
else
  echo "SKIP: FAT: mkfs.vfat or fusefat is not installed"
fi

# exFAT: its FUSE driver reads block devices only, so the image goes through a loop device.
if have mkfs.exfat && have mount.exfat-fuse && have losetup; then
  truncate -s 64M "$work/exfat.img" && mkfs.exfat "$work/exfat.img" >/dev/null
  mkdir -p "$work/exfat"
  if loop="$(losetup -f --show "$work/exfat.img" 2>/dev/null)"; then
    loops+=("$loop")
    if mount.exfat-fuse "$loop" "$work/exfat" >/dev/null 2>&1 && mounted "$work/exfat"; then
      mounts+=("$work/exfat")
      run_on exFAT "$work/exfat" fsck.exfat -n "$loop"
    else
      echo "SKIP: exFAT: the FUSE driver could not mount a loop device here"
    fi
  else
    echo "SKIP: exFAT: no loop device can be set up here"
  fi
else
  echo "SKIP: exFAT: mkfs.exfat, mount.exfat-fuse or losetup is not installed"
fi

# NTFS through ntfs-3g, also from an image file.
if have mkntfs && have ntfs-3g; then
  truncate -s 64M "$work/ntfs.img" && mkntfs -F -q -f "$work/ntfs.img" >/dev/null 2>&1
  mkdir -p "$work/ntfs"
  if ntfs-3g "$work/ntfs.img" "$work/ntfs" >/dev/null 2>&1 && mounted "$work/ntfs"; then
    mounts+=("$work/ntfs")
    run_on NTFS "$work/ntfs" ntfsfix -n "$work/ntfs.img"
  else
    echo "SKIP: NTFS: ntfs-3g could not mount an image here"
  fi
else
  echo "SKIP: NTFS: mkntfs or ntfs-3g is not installed"
fi

[ "$ran" -gt 0 ] || echo "no volume could be mounted here"
exit "$failed"
