// power_cut_fs [-o ext4] BACKING MOUNTPOINT
//
// A disk for crash tests: mounts BACKING's files at MOUNTPOINT (which may be BACKING itself) and
// keeps, besides them, the state a power cut would leave. A file's bytes and size become
// durable through its fsync or fdatasync, or as a write through an O_SYNC or O_DSYNC descriptor
// returns (the whole file's: the kernel follows such a write with the file's fsync); a name made,
// renamed or removed becomes durable through an fsync of its folder. With -o ext4, a file's own
// sync also makes its names durable (and those of the folders on the way), as ext4's journal
// commits them with the file. What BACKING holds at the mount is durable.
//
// Runs in the foreground and prints "mounted" on its standard output once mounted. The unmount
// is the power cut: BACKING is left with the last durable state, and the program ends (with 0
// when the state was laid out). SIGTERM, SIGINT and SIGHUP unmount too.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "backing_tree.h"
#include "passthrough_ops.h"

static int usage(void) {
  fprintf(stderr, "usage: power_cut_fs [-o ext4] BACKING MOUNTPOINT\n");
  return 2;
}

// Serves the mount until it goes away. 0, or 1 after printing why it could not mount.
static int serve(struct disk *disk, const char *mountpoint) {
  // allow_other: the programs under test may run as other users; default_permissions: the
  // kernel checks their access by the files' modes, as a local disk does.
  char *arguments[] = {"power_cut_fs", "-o",
                       "allow_other,default_permissions,fsname=power_cut_fs,subtype=power_cut_fs"};
  struct fuse_args args = FUSE_ARGS_INIT(3, arguments);
  struct fuse *fuse = fuse_new(&args, power_cut_operations(), sizeof *power_cut_operations(), disk);
  fuse_opt_free_args(&args);
  if (!fuse) return 1;
  if (fuse_mount(fuse, mountpoint) != 0) {
    fuse_destroy(fuse);
    return 1;
  }
  struct fuse_session *session = fuse_get_session(fuse);
  int result = fuse_set_signal_handlers(session) == 0 ? 0 : 1;
  if (result == 0) {
    printf("mounted\n");
    fflush(stdout);
    // One thread: the model has no locks, and no call blocks (the kernel keeps the locks).
    // A signal ends the loop with -EINTR: an unmount as well.
    const int served = fuse_loop(fuse);
    result = served < 0 && served != -EINTR ? 1 : 0;
    fuse_remove_signal_handlers(session);
  }
  fuse_unmount(fuse);
  fuse_destroy(fuse);
  return result;
}

int main(int argc, char **argv) {
  struct disk disk = {.backing = -1};
  int first = 1;
  if (argc > first && strncmp(argv[first], "-o", 2) == 0) {
    const char *option = argv[first][2] ? argv[first] + 2 : (argc > first + 1 ? argv[++first] : "");
    if (strcmp(option, "ext4") != 0) return usage();
    disk.model.file_sync_keeps_names = true;
    ++first;
  }
  if (argc != first + 2) return usage();
  const char *backing = argv[first];
  const char *mountpoint = argv[first + 1];

  disk.backing = open(backing, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (disk.backing < 0) {
    fprintf(stderr, "power_cut_fs: cannot open %s: %s\n", backing, strerror(errno));
    return 1;
  }
  int result = backing_load(&disk.model, disk.backing);
  if (result != 0) {
    fprintf(stderr, "power_cut_fs: cannot read %s: %s\n", backing, strerror(-result));
    model_free(&disk.model);
    return 1;
  }
  result = serve(&disk, mountpoint);
  if (result == 0 && backing_restore(&disk.model, disk.backing) != 0) result = 1;
  model_free(&disk.model);
  close(disk.backing);
  return result;
}
