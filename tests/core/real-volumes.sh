#!/usr/bin/env bash
# Mounts small FAT, exFAT and NTFS images through FUSE, as sticks and shared disks are read, and
# runs the operations' tests on each (core_operations_tests, RealVolume.*), then unmounts it and
# checks it with the kind's own fsck, read-only, once its driver has ended: the volume must be
# clean. A volume kind whose tools, FUSE device or mounting is missing here prints one SKIP line
# with the reason. Every mount is undone before the script ends, whatever happens.
#
# Run as root (as CI runs it), the tests run as an ordinary user (nobody), mounted as a desktop
# mounts for its user: FAT from an image file the user owns, mounted by the user where FUSE lets
# it, else by root for the user (allow_other, uid=, gid=); exFAT and NTFS from a loop device, and
# NTFS from an image file too, mounted by root for the user. The devices and images that root
# mounts stay unreadable to the tests, as a desktop's disks are to its user. Then also a FAT image
# mounted right after an NTFS one is unmounted (FUSE gives it the NTFS volume's device number).
# Run as another user, the tests run as that user on what it can mount itself.
#   real-volumes.sh OPERATIONS_TESTS
set -u
tests="$1"
have() { command -v "$1" >/dev/null 2>&1; }

# The ordinary user the tests run as, when this runs as root.
user=()
if [ "$(id -u)" = 0 ] && have setpriv && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
  user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
as_user() { ${user[@]+"${user[@]}"} "$@"; }
# Options of a mount made by root for the user, as a desktop's mounter makes it.
for_user=""
[ ${#user[@]} -gt 0 ] && for_user="allow_other,uid=65534,gid=65534"

# The work folder must be reachable by the user: the temporary folder the tests were given may
# be private to root.
base="${TMPDIR:-/tmp}"
as_user test -w "$base" -a -x "$base" 2>/dev/null || base=/tmp
work="$(mktemp -d "$base/varomel-volumes.XXXXXX")"
chmod 0755 "$work"
mounts=()
loops=()
cleanup() {
  for m in ${mounts[@]+"${mounts[@]}"}; do
    mountpoint -q "$m" || continue
    fusermount3 -u "$m" 2>/dev/null || fusermount -u "$m" 2>/dev/null || umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null
  done
  for l in ${loops[@]+"${loops[@]}"}; do losetup -d "$l" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# A folder of the user's own (a mount point, a home): made here, owned by the user.
own_folder() {
  mkdir -p "$1"
  [ ${#user[@]} -gt 0 ] && chown 65534:65534 "$1"
  return 0
}
# A file the user owns; one that root mounts for the user stays root's alone.
users_file() { [ ${#user[@]} -gt 0 ] && chown 65534:65534 "$1"; chmod 0644 "$1"; }
roots_file() { chmod 0600 "$1"; }

# The test program, where the user can run it: a folder on its path may be closed to others.
if ! as_user test -x "$tests" 2>/dev/null || ! as_user test -r "$tests" 2>/dev/null; then
  mkdir -p "$work/bin"
  cp "$tests" "$work/bin/" && chmod 0755 "$work/bin" "$work/bin/$(basename "$tests")"
  # Libraries of its own beside it (a shared build) are copied too.
  for lib in $(ldd "$tests" 2>/dev/null | sed -n 's/.*=> \(\/[^ ]*\) .*/\1/p'); do
    if ! as_user test -r "$lib" 2>/dev/null; then
      cp "$lib" "$work/bin/" && chmod 0644 "$work/bin/$(basename "$lib")"
      export LD_LIBRARY_PATH="$work/bin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
    fi
  done
  tests="$work/bin/$(basename "$tests")"
fi

# The user's own home, settings and temporary folder.
own_folder "$work/home"
for d in config data cache runtime tmp; do own_folder "$work/home/$d"; done
chmod 0700 "$work/home/runtime"
test_env=(env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
          XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home/runtime" TMPDIR="$work/home/tmp")

failed=0
ran=0

if [ ! -c /dev/fuse ] || ! { : <>/dev/fuse; } 2>/dev/null; then
  echo "SKIP: every FUSE volume: /dev/fuse is not available to this process"
  exit 0
fi
# Whether the user mounts FUSE volumes itself (fusermount3 opens the device for it).
user_mounts=1
if [ ${#user[@]} -gt 0 ]; then
  { as_user sh -c ': <>/dev/fuse' 2>/dev/null && have fusermount3; } || user_mounts=0
fi

# Waits until the mount point shows as mounted (FUSE drivers return before they serve).
mounted() {
  for _ in $(seq 1 50); do
    mountpoint -q "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Runs the tests named by the gtest filter $3 (when empty, all RealVolume.* but the one that needs a
# second volume, which has a step of its own) on the mounted volume
# of kind $1 at $2, as the user, with any further arguments put in the environment.
run_tests() {
  local kind="$1" point="$2" filter="${3:-RealVolume.*-RealVolume.AVolumeMountedAfterAnotherIsToldByItsOwnKind}"
  shift 3
  as_user mkdir -p "$point/tests"
  ran=$((ran + 1))
  if as_user "${test_env[@]}" VAROMEL_REAL_VOLUME="$point/tests" VAROMEL_REAL_VOLUME_KIND="$kind" "$@" \
     "$tests" --gtest_filter="$filter" --gtest_brief=1; then
    return 0
  fi
  return 1
}

# Unmounts the volume at $1 and waits until its driver has ended: the driver may still be writing
# its tables when the unmount returns, after the mount point is gone.
unmount() {
  local point="$1" drivers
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
}

# Checks the unmounted volume named $1 with the command given as the remaining arguments.
check() {
  local name="$1" said
  shift
  if said="$("$@" 2>&1)"; then
    echo "CLEAN: $name"
  else
    echo "NOT CLEAN: $name ($*):"
    echo "$said" | tail -n 20
    failed=1
  fi
}

# Runs the tests on the volume of kind $1 mounted at $2 (shown as $3), unmounts it and checks it.
run_on() {
  local kind="$1" point="$2" name="$3"
  shift 3
  if run_tests "$kind" "$point" "" ${label:+VAROMEL_REAL_VOLUME_LABEL="$label"}; then echo "PASS: $name"; else echo "FAIL: $name"; failed=1; fi
  unmount "$point"
  check "$name" "$@"
}

# Mounts the FAT image $1 at $2 through fusefat: by the user where it may, else by root for it.
mount_fat() {
  own_folder "$2"
  if [ "$user_mounts" = 1 ]; then
    as_user fusefat -o rw+ "$1" "$2" >/dev/null 2>&1
  else
    fusefat -o "rw+,$for_user" "$1" "$2" >/dev/null 2>&1
  fi
  mounted "$2" && mounts+=("$2")
}

# Mounts NTFS from $1 (an image file or a loop device) at $2, as root does for the user.
mount_ntfs() {
  own_folder "$2"
  ntfs-3g ${for_user:+-o "$for_user"} "$1" "$2" >/dev/null 2>&1
  mounted "$2" && mounts+=("$2")
}

# A new image of $2 bytes at $1, made by the command given as the remaining arguments.
make_image() {
  local image="$1" size="$2"
  shift 2
  truncate -s "$size" "$image" && "$@" "$image" >/dev/null 2>&1
}

# FAT, read by the FUSE driver straight from an image file the user owns.
if have mkfs.vfat && have fusefat; then
  # 64 MB FAT16, as a small stick comes (2 KiB clusters).
  if make_image "$work/fat.img" 64M mkfs.vfat -F 16 -n STICK && users_file "$work/fat.img" && mount_fat "$work/fat.img" "$work/fat"; then
    label=STICK run_on FAT "$work/fat" FAT fsck.vfat -n "$work/fat.img"
  else
    echo "SKIP: FAT: fusefat could not mount an image here"
  fi
else
  echo "SKIP: FAT: mkfs.vfat or fusefat is not installed"
fi

# A phone's 150 photos copied, and moved, each onto a fresh 64 MB FAT16 stick, which is thrown
# away after: the driver spoils such a folder from which many files are removed as well.
if have mkfs.vfat && have fusefat; then
  for action in Copied Moved; do
    image="$work/photos-$action.img" point="$work/photos-$action" name="phone photos $action onto 64 MB FAT16"
    if make_image "$image" 64M mkfs.vfat -F 16 -n STICK && users_file "$image" && mount_fat "$image" "$point"; then
      if run_tests FAT "$point" "FreshVolume.PhonePhotos${action}ArriveWhole"; then echo "PASS: $name"; else echo "FAIL: $name"; failed=1; fi
      unmount "$point"
      check "$name" fsck.vfat -n "$image"
    else
      echo "SKIP: $name: fusefat could not mount an image here"
    fi
  done
fi

# exFAT: its FUSE driver reads block devices only, so the image goes through a loop device.
if have mkfs.exfat && have mount.exfat-fuse && have losetup; then
  make_image "$work/exfat.img" 64M mkfs.exfat && roots_file "$work/exfat.img"
  own_folder "$work/exfat"
  if loop="$(losetup -f --show "$work/exfat.img" 2>/dev/null)"; then
    loops+=("$loop")
    if mount.exfat-fuse ${for_user:+-o "$for_user"} "$loop" "$work/exfat" >/dev/null 2>&1 && mounted "$work/exfat"; then
      mounts+=("$work/exfat")
      run_on exFAT "$work/exfat" exFAT fsck.exfat -n "$loop"
    else
      echo "SKIP: exFAT: the FUSE driver could not mount a loop device here"
    fi
  else
    echo "SKIP: exFAT: no loop device can be set up here"
  fi
else
  echo "SKIP: exFAT: mkfs.exfat, mount.exfat-fuse or losetup is not installed"
fi

# NTFS through ntfs-3g, from an image file and from a loop device.
if have mkntfs && have ntfs-3g; then
  make_image "$work/ntfs.img" 64M mkntfs -F -q -f && roots_file "$work/ntfs.img"
  if mount_ntfs "$work/ntfs.img" "$work/ntfs"; then
    run_on NTFS "$work/ntfs" "NTFS from an image file" ntfsfix -n "$work/ntfs.img"
  else
    echo "SKIP: NTFS from an image file: ntfs-3g could not mount an image here"
  fi
  if ! have losetup; then
    echo "SKIP: NTFS from a loop device: losetup is not installed"
  elif make_image "$work/ntfs-loop.img" 64M mkntfs -F -q -f && roots_file "$work/ntfs-loop.img" &&
       loop="$(losetup -f --show "$work/ntfs-loop.img" 2>/dev/null)"; then
    loops+=("$loop")
    if mount_ntfs "$loop" "$work/ntfs-loop"; then
      run_on NTFS "$work/ntfs-loop" "NTFS from a loop device" ntfsfix -n "$loop"
    else
      echo "SKIP: NTFS from a loop device: ntfs-3g could not mount a loop device here"
    fi
  else
    echo "SKIP: NTFS from a loop device: no loop device can be set up here"
  fi
else
  echo "SKIP: NTFS: mkntfs or ntfs-3g is not installed"
fi

# A FAT image mounted right after an NTFS one is unmounted, while the tests' process, which has
# learned the NTFS volume's kind, goes on: it must tell the FAT volume for what it is.
swap="FAT mounted after NTFS"
if have mkntfs && have ntfs-3g && have mkfs.vfat && have fusefat; then
  if make_image "$work/before.img" 64M mkntfs -F -q -f && roots_file "$work/before.img" &&
     make_image "$work/after.img" 64M mkfs.vfat -n AFTER && users_file "$work/after.img" &&
     mount_ntfs "$work/before.img" "$work/before"; then
    own_folder "$work/swap"
    run_tests NTFS "$work/before" RealVolume.AVolumeMountedAfterAnotherIsToldByItsOwnKind \
      VAROMEL_NEXT_VOLUME="$work/after/tests" VAROMEL_NEXT_VOLUME_KIND=FAT VAROMEL_VOLUME_SWAP="$work/swap" &
    tested=$!
    for _ in $(seq 1 600); do
      [ -e "$work/swap/asked" ] || ! kill -0 "$tested" 2>/dev/null && break
      sleep 0.1
    done
    device="$(stat -c %d "$work/before")"
    unmount "$work/before"
    check "NTFS before FAT" ntfsfix -n "$work/before.img"
    if mount_fat "$work/after.img" "$work/after"; then
      as_user mkdir -p "$work/after/tests"
      echo "the FAT volume's device number: $(stat -c %d "$work/after") (the NTFS volume's was $device)"
      echo mounted >"$work/swap/done"
    else
      echo failed >"$work/swap/done"
    fi
    chmod 0644 "$work/swap/done"
    if wait "$tested"; then echo "PASS: $swap"; else echo "FAIL: $swap"; failed=1; fi
    if mountpoint -q "$work/after"; then
      unmount "$work/after"
      check "$swap" fsck.vfat -n "$work/after.img"
    fi
  else
    echo "SKIP: $swap: ntfs-3g could not mount an image here"
  fi
else
  echo "SKIP: $swap: mkntfs, ntfs-3g, mkfs.vfat or fusefat is not installed"
fi

[ "$ran" -gt 0 ] || echo "no volume could be mounted here"
exit "$failed"
