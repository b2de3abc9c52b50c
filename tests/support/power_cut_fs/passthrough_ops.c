/*
 * Serves a file system through libfuse by passing calls on to a backing folder and telling the
 * model what changed. A change is made in the backing folder first; only when that succeeds does
 * the live table or the changed span of the model follow, while durable state moves at a sync or a
 * synchronous write. Opening stores a handle in fi->fh, which keeps the descriptor and a reference
 * to the object until release, so a file removed while open can still be written and synced. The
 * model has no lock, so calls must come one at a time.
 */
#define _GNU_SOURCE
#include "passthrough_ops.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// An open file or folder: the backing one and its object.
struct handle {
  // For a folder the stream in dir owns this descriptor, so closedir closes it.
  int fd;
  DIR *dir;
  // Opened with O_SYNC or O_DSYNC: each write makes the file durable once it returns.
  bool sync_writes;
  struct object *object;
};

static struct disk *disk(void) { return fuse_get_context()->private_data; }

// Turns "/a/b" into "a/b" for the *at calls, which would ignore the backing descriptor for an
// absolute path; the root becomes ".".
static const char *relative(const char *path) { return path[1] ? path + 1 : "."; }

static struct handle *handle_of(const struct fuse_file_info *fi) { return (struct handle *)(uintptr_t)fi->fh; }

// Must come straight after the system call, before anything can change errno.
static int result_of(int status) { return status == 0 ? 0 : -errno; }

// The backing folder changed but the model has no such name: no longer a model of the disk.
static int lost(const char *path) {
  fprintf(stderr, "power_cut_fs: %s is not in the model of the disk\n", path);
  return -EIO;
}

// A name just made in the backing folder: the caller's, an object of the model (durable with
// empty bytes, so a folder's sync alone leaves an empty file), live in its folder.
static int adopt(const char *path, int fd, const char *target, struct object **adopted) {
  struct disk *d = disk();
  const struct fuse_context *caller = fuse_get_context();
  const char *name;
  struct object *folder = model_find_parent(&d->model, path, &name);
  if (!folder) return lost(path);
  // The name was made by this process and so belongs to it; the program that asked for it may run
  // as another user.
  if (caller->uid != geteuid() || caller->gid != getegid()) {
    const int owned = fd >= 0 ? fchown(fd, caller->uid, caller->gid)
                              : fchownat(d->backing, relative(path), caller->uid, caller->gid, AT_SYMLINK_NOFOLLOW);
    if (owned != 0) return -errno;
  }
  // Read after the change of owner, so the object's durable attributes include it.
  struct stat st;
  if ((fd >= 0 ? fstat(fd, &st) : fstatat(d->backing, relative(path), &st, AT_SYMLINK_NOFOLLOW)) != 0) return -errno;
  struct object *object = object_new(&d->model, &st);
  if (!object || (target && !(object->target = strdup(target)))) return -ENOMEM;
  // Entered in the live table only; the durable one follows when the folder is synced, or the file
  // itself under file_sync_keeps_names.
  const int result = table_set(&d->model, &folder->live, name, object);
  if (result == 0 && adopted) *adopted = object;
  return result;
}

// A name just removed from the backing folder.
static int forget(const char *path) {
  struct model *model = &disk()->model;
  const char *name;
  struct object *folder = model_find_parent(model, path, &name);
  if (!folder || !table_get(&folder->live, name)) return lost(path);
  // Only the live name goes; a durable one stays, so a cut before the folder's sync brings the
  // object back.
  table_remove(model, &folder->live, name);
  return 0;
}

static int resize_live(struct object *file, int fd, off_t size) {
  // The old size must be read before ftruncate changes it. Going from 100 bytes to 10, or from 10
  // to 100, notes 10..100; an unchanged size gives an empty span, which is ignored.
  struct stat st;
  if (fstat(fd, &st) != 0 || ftruncate(fd, size) != 0) return -errno;
  if (size < st.st_size) object_note_change(file, size, st.st_size);
  else object_note_change(file, st.st_size, size);
  return 0;
}

static void *pc_init(struct fuse_conn_info *conn, struct fuse_config *config) {
  // Every write reaches the disk when the program makes it: a cache that held writes back would
  // decide what a cut loses, instead of the program's syncs.
  conn->want &= ~FUSE_CAP_WRITEBACK_CACHE;
  config->use_ino = 1;
  // A removed file that is still open is removed, not hidden in the backing folder under another
  // name; calls on it come without a path.
  config->hard_remove = 1;
  config->nullpath_ok = 1;
  return fuse_get_context()->private_data;
}

static int pc_getattr(const char *path, struct stat *st, struct fuse_file_info *fi) {
  // path may be null here because of nullpath_ok, so an open handle is used before path is looked
  // at.
  if (fi) return result_of(fstat(handle_of(fi)->fd, st));
  return result_of(fstatat(disk()->backing, relative(path), st, AT_SYMLINK_NOFOLLOW));
}

static int pc_readlink(const char *path, char *buffer, size_t size) {
  // readlinkat writes no terminator; one byte is held back for it, and a longer target is cut
  // short.
  const ssize_t length = readlinkat(disk()->backing, relative(path), buffer, size - 1);
  if (length < 0) return -errno;
  buffer[length] = '\0';
  return 0;
}

static int pc_mknod(const char *path, mode_t mode, dev_t rdev) {
  if (mknodat(disk()->backing, relative(path), mode, rdev) != 0) return -errno;
  return adopt(path, -1, NULL, NULL);
}

static int pc_mkdir(const char *path, mode_t mode) {
  if (mkdirat(disk()->backing, relative(path), mode) != 0) return -errno;
  return adopt(path, -1, NULL, NULL);
}

static int pc_symlink(const char *target, const char *path) {
  if (symlinkat(target, disk()->backing, relative(path)) != 0) return -errno;
  return adopt(path, -1, target, NULL);
}

static int pc_unlink(const char *path) {
  if (unlinkat(disk()->backing, relative(path), 0) != 0) return -errno;
  return forget(path);
}

static int pc_rmdir(const char *path) {
  if (unlinkat(disk()->backing, relative(path), AT_REMOVEDIR) != 0) return -errno;
  return forget(path);
}

static int pc_rename(const char *from, const char *to, unsigned int flags) {
  struct disk *d = disk();
  if (renameat2(d->backing, relative(from), d->backing, relative(to), flags) != 0) return -errno;
  const char *from_name;
  const char *to_name;
  struct object *from_folder = model_find_parent(&d->model, from, &from_name);
  struct object *to_folder = model_find_parent(&d->model, to, &to_name);
  struct object *moved = from_folder ? table_get(&from_folder->live, from_name) : NULL;
  if (!moved || !to_folder) return lost(from);
  struct object *replaced = table_get(&to_folder->live, to_name);
  if (flags & RENAME_EXCHANGE) {
    if (!replaced) return lost(to);
    // Setting to_name drops that table's reference, perhaps the last one, before replaced is
    // entered under from_name.
    object_ref(replaced);
    int result = table_set(&d->model, &to_folder->live, to_name, moved);
    if (result == 0) result = table_set(&d->model, &from_folder->live, from_name, replaced);
    object_unref(&d->model, replaced);
    return result;
  }
  // Two names of one file: rename leaves both.
  if (replaced == moved) return 0;
  // The new name is set before the old one is removed, so moved keeps a reference throughout. Both
  // steps change only the live tables, so a cut before a sync leaves the old durable names.
  const int result = table_set(&d->model, &to_folder->live, to_name, moved);
  if (result == 0) table_remove(&d->model, &from_folder->live, from_name);
  return result;
}

static int pc_link(const char *from, const char *to) {
  struct disk *d = disk();
  if (linkat(d->backing, relative(from), d->backing, relative(to), 0) != 0) return -errno;
  const char *name;
  struct object *folder = model_find_parent(&d->model, to, &name);
  // Both names lead to one object, so bytes synced through either are durable for both.
  struct object *linked = model_find(&d->model, from);
  if (!folder || !linked) return lost(to);
  return table_set(&d->model, &folder->live, name, linked);
}

// The model is not told: a new mode, like an owner or time, becomes durable when a later sync
// reads the attributes with fstat.
static int pc_chmod(const char *path, mode_t mode, struct fuse_file_info *fi) {
  if (fi) return result_of(fchmod(handle_of(fi)->fd, mode));
  return result_of(fchmodat(disk()->backing, relative(path), mode, 0));
}

static int pc_chown(const char *path, uid_t uid, gid_t gid, struct fuse_file_info *fi) {
  if (fi) return result_of(fchown(handle_of(fi)->fd, uid, gid));
  return result_of(fchownat(disk()->backing, relative(path), uid, gid, AT_SYMLINK_NOFOLLOW));
}

static int pc_truncate(const char *path, off_t size, struct fuse_file_info *fi) {
  if (fi) return resize_live(handle_of(fi)->object, handle_of(fi)->fd, size);
  struct disk *d = disk();
  struct object *file = model_find(&d->model, path);
  if (!file) return lost(path);
  const int fd = openat(d->backing, relative(path), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  const int result = resize_live(file, fd, size);
  close(fd);
  return result;
}

// The backing file for a program's open: without the sync flags (the model keeps durability,
// the backing folder's own would only slow the disk) and without O_APPEND (the kernel already
// placed each write); for reading too, since a sync reads what it keeps.
static int open_backing(const char *path, int flags, mode_t mode) {
  // O_TRUNC is left out for start_handle, which truncates through resize_live so that the model
  // notes the lost bytes.
  const int kept = flags & ~(O_ACCMODE | O_APPEND | O_SYNC | O_DSYNC | O_DIRECT | O_TRUNC | O_CREAT | O_EXCL);
  const int created = flags & (O_CREAT | O_EXCL);
  int fd = openat(disk()->backing, relative(path), kept | created | O_RDWR | O_CLOEXEC, mode);
  // Reading and writing together may be refused where the program's own access is allowed, as for
  // a file of mode 0444, so that access is tried next. An O_EXCL open is not repeated.
  if (fd < 0 && (flags & O_ACCMODE) != O_RDWR && !(flags & O_EXCL))
    fd = openat(disk()->backing, relative(path), kept | created | (flags & O_ACCMODE) | O_CLOEXEC, mode);
  return fd < 0 ? -errno : fd;
}

// Takes over fd: on failure it is closed here, so callers must not close it again.
static int start_handle(struct object *file, int fd, struct fuse_file_info *fi) {
  int result = fi->flags & O_TRUNC ? resize_live(file, fd, 0) : 0;
  struct handle *handle = result == 0 ? calloc(1, sizeof *handle) : NULL;
  if (!handle) {
    close(fd);
    return result ? result : -ENOMEM;
  }
  handle->fd = fd;
  // On Linux O_SYNC contains the bit of O_DSYNC, so this one test covers both.
  handle->sync_writes = (fi->flags & O_DSYNC) != 0;
  handle->object = file;
  object_ref(file);
  fi->fh = (uintptr_t)handle;
  return 0;
}

static int pc_open(const char *path, struct fuse_file_info *fi) {
  struct object *file = model_find(&disk()->model, path);
  if (!file) return lost(path);
  const int fd = open_backing(path, fi->flags, 0);
  return fd < 0 ? fd : start_handle(file, fd, fi);
}

static int pc_create(const char *path, mode_t mode, struct fuse_file_info *fi) {
  // Looked up before the open: null means the name is new to the model and needs adopt; a file
  // already there keeps its object and its durable bytes.
  struct object *file = model_find(&disk()->model, path);
  const int fd = open_backing(path, fi->flags | O_CREAT, mode);
  if (fd < 0) return fd;
  if (!file) {
    const int result = adopt(path, fd, NULL, &file);
    if (result != 0) {
      close(fd);
      return result;
    }
  }
  return start_handle(file, fd, fi);
}

static int pc_read(const char *path, char *buffer, size_t size, off_t offset, struct fuse_file_info *fi) {
  (void)path;
  const ssize_t got = pread(handle_of(fi)->fd, buffer, size, offset);
  return got < 0 ? -errno : (int)got;
}

static int pc_write(const char *path, const char *buffer, size_t size, off_t offset, struct fuse_file_info *fi) {
  (void)path;
  struct handle *handle = handle_of(fi);
  const ssize_t done = pwrite(handle->fd, buffer, size, offset);
  if (done < 0) return -errno;
  // Counts the bytes written, not those asked for: 10 of 100 at offset 50 note 50..60. Noted
  // before the sync below, which copies only the noted span.
  object_note_change(handle->object, offset, offset + done);
  if (handle->sync_writes && done > 0) {
    const int result = model_sync_file(&disk()->model, handle->object, handle->fd);
    if (result != 0) return result;
  }
  return (int)done;
}

static int pc_statfs(const char *path, struct statvfs *st) {
  (void)path;
  return result_of(fstatvfs(disk()->backing, st));
}

static int pc_release(const char *path, struct fuse_file_info *fi) {
  (void)path;
  struct handle *handle = handle_of(fi);
  close(handle->fd);
  // Frees the object when no table and no other handle refers to it.
  object_unref(&disk()->model, handle->object);
  free(handle);
  return 0;
}

static int pc_fsync(const char *path, int datasync, struct fuse_file_info *fi) {
  (void)path;
  (void)datasync;
  // datasync is not told apart: both kinds make bytes, size and attributes durable.
  return model_sync_file(&disk()->model, handle_of(fi)->object, handle_of(fi)->fd);
}

static int pc_opendir(const char *path, struct fuse_file_info *fi) {
  struct object *folder = model_find(&disk()->model, path);
  if (!folder) return lost(path);
  const int fd = openat(disk()->backing, relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct handle *handle = calloc(1, sizeof *handle);
  // Once fdopendir succeeds the stream owns fd. After either failure it is still ours to close,
  // and errno is saved first because free and close may change it.
  DIR *dir = handle ? fdopendir(fd) : NULL;
  if (!dir) {
    const int error = handle ? errno : ENOMEM;
    free(handle);
    close(fd);
    return -error;
  }
  *handle = (struct handle){fd, dir, false, folder};
  object_ref(folder);
  fi->fh = (uintptr_t)handle;
  return 0;
}

// The whole folder at each call (offsets of zero): libfuse keeps the listing for the kernel.
static int pc_readdir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info *fi,
                      enum fuse_readdir_flags flags) {
  (void)path;
  (void)offset;
  (void)flags;
  DIR *dir = handle_of(fi)->dir;
  // Each call lists from the start, so a second listing through the same handle also sees names
  // made since the first.
  rewinddir(dir);
  for (;;) {
    errno = 0;
    const struct dirent *entry = readdir(dir);
    if (!entry) return -errno;
    const struct stat st = {.st_ino = entry->d_ino, .st_mode = DTTOIF(entry->d_type)};
    if (fill(buffer, entry->d_name, &st, 0, 0) != 0) return 0;
  }
}

static int pc_releasedir(const char *path, struct fuse_file_info *fi) {
  (void)path;
  struct handle *handle = handle_of(fi);
  closedir(handle->dir);
  object_unref(&disk()->model, handle->object);
  free(handle);
  return 0;
}

static int pc_fsyncdir(const char *path, int datasync, struct fuse_file_info *fi) {
  (void)path;
  (void)datasync;
  struct stat st;
  if (fstat(handle_of(fi)->fd, &st) != 0) return -errno;
  // Attributes come from the descriptor and names from the live table, so what becomes durable is
  // the folder as it is now.
  return model_sync_folder(&disk()->model, handle_of(fi)->object, &st);
}

static int pc_utimens(const char *path, const struct timespec times[2], struct fuse_file_info *fi) {
  if (fi) return result_of(futimens(handle_of(fi)->fd, times));
  return result_of(utimensat(disk()->backing, relative(path), times, AT_SYMLINK_NOFOLLOW));
}

static int pc_fallocate(const char *path, int mode, off_t offset, off_t length, struct fuse_file_info *fi) {
  (void)path;
  struct handle *handle = handle_of(fi);
  if (fallocate(handle->fd, mode, offset, length) != 0) return -errno;
  // The span may reach past the end of the file, as when the mode keeps the size; model_sync_file
  // cuts it at the file's size.
  object_note_change(handle->object, offset, offset + length);
  return 0;
}

// No lock calls: the kernel then keeps flock and fcntl locks itself, as on a local disk.
static const struct fuse_operations operations = {
    .init = pc_init,
    .getattr = pc_getattr,
    .readlink = pc_readlink,
    .mknod = pc_mknod,
    .mkdir = pc_mkdir,
    .symlink = pc_symlink,
    .unlink = pc_unlink,
    .rmdir = pc_rmdir,
    .rename = pc_rename,
    .link = pc_link,
    .chmod = pc_chmod,
    .chown = pc_chown,
    .truncate = pc_truncate,
    .open = pc_open,
    .create = pc_create,
    .read = pc_read,
    .write = pc_write,
    .statfs = pc_statfs,
    .release = pc_release,
    .fsync = pc_fsync,
    .opendir = pc_opendir,
    .readdir = pc_readdir,
    .releasedir = pc_releasedir,
    .fsyncdir = pc_fsyncdir,
    .utimens = pc_utimens,
    .fallocate = pc_fallocate,
};

const struct fuse_operations *power_cut_operations(void) { return &operations; }
