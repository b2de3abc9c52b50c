/*
 * Copies a folder tree into the in-memory model and, later, writes the model's durable state back
 * over the same folder. Loading walks the tree depth first and enters each name in both the live
 * and the durable table of its folder, with hard-linked names sharing one object. Restoring
 * empties the folder, then walks the durable tables from the root and creates each object at the
 * first path it meets, linking a file's later names to that path. Errors travel up as negative
 * errno values, and the first one ends the walk.
 */
#include "backing_tree.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Files met with more than one name while loading, to give every name the same object.
struct hard_link {
  // Both are needed to tell files apart, as an inode number is unique only within its device.
  dev_t dev;
  ino_t ino;
  struct object *object;
};

struct hard_links {
  struct hard_link *links;
  size_t count;
  size_t capacity;
};

static struct object *hard_link_find(const struct hard_links *seen, const struct stat *st) {
  for (size_t i = 0; i < seen->count; ++i)
    if (seen->links[i].dev == st->st_dev && seen->links[i].ino == st->st_ino) return seen->links[i].object;
  return NULL;
}

static int hard_link_add(struct hard_links *seen, const struct stat *st, struct object *object) {
  // Grows 8, 16, 32 and so on; seen->links is replaced only after realloc succeeds, so on failure
  // the old list is still there for backing_load to free.
  if (seen->count == seen->capacity) {
    const size_t capacity = seen->capacity ? 2 * seen->capacity : 8;
    struct hard_link *links = realloc(seen->links, capacity * sizeof *links);
    if (!links) return -ENOMEM;
    seen->links = links;
    seen->capacity = capacity;
  }
  seen->links[seen->count++] = (struct hard_link){st->st_dev, st->st_ino, object};
  return 0;
}

// Names in a folder but "." and "..", read before the caller changes the folder.
static int folder_names(int folder, char ***names, size_t *count) {
  *names = NULL;
  *count = 0;
  const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *dir = fd < 0 ? NULL : fdopendir(fd);
  if (!dir) {
    const int error = errno;
    if (fd >= 0) close(fd);
    return -error;
  }
  size_t capacity = 0;
  int result = 0;
  for (;;) {
    // readdir returns null both at the end and on error; only errno, cleared beforehand, tells
    // them apart, so a plain end gives 0.
    errno = 0;
    const struct dirent *entry = readdir(dir);
    if (!entry) {
      result = -errno;
      break;
    }
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    if (*count == capacity) {
      capacity = capacity ? 2 * capacity : 16;
      char **more = realloc(*names, capacity * sizeof *more);
      if (!more) {
        result = -ENOMEM;
        break;
      }
      *names = more;
    }
    // Copied because the entry belongs to the stream. *count rises only after a successful copy,
    // so on failure names_free frees exactly the names that were stored.
    if (!((*names)[*count] = strdup(entry->d_name))) {
      result = -ENOMEM;
      break;
    }
    ++*count;
  }
  closedir(dir);
  return result;
}

static void names_free(char **names, size_t count) {
  for (size_t i = 0; i < count; ++i) free(names[i]);
  free(names);
}

static int read_file(int folder, const char *name, struct object *file, size_t size) {
  const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  // One byte for an empty file, since malloc(0) may return null and would look like a lack of
  // memory.
  file->data = malloc(size ? size : 1);
  int result = file->data ? 0 : -ENOMEM;
  file->data_capacity = size;
  for (size_t done = 0; result == 0 && done < size;) {
    const ssize_t got = pread(fd, file->data + done, size - done, (off_t)done);
    // Zero bytes before size is reached means the file is shorter than fstatat said: -EIO rather
    // than a model with missing bytes.
    if (got <= 0) result = got == 0 ? -EIO : -errno;
    else done += (size_t)got;
  }
  if (result == 0) file->size = size;
  close(fd);
  return result;
}

static int read_link(int folder, const char *name, struct object *link, size_t size) {
  link->target = malloc(size + 1);
  if (!link->target) return -ENOMEM;
  // The buffer has one byte more than the expected length, so a target that has grown shows up as
  // got > size instead of being cut off unnoticed; at got == size that byte takes the terminator.
  const ssize_t got = readlinkat(folder, name, link->target, size + 1);
  if (got < 0) return -errno;
  if ((size_t)got > size) return -EIO;
  link->target[got] = '\0';
  return 0;
}

static int load_folder(struct model *model, struct hard_links *seen, struct object *folder, int fd);

static int load_object(struct model *model, struct hard_links *seen, int folder, const char *name,
                       struct object **loaded) {
  struct stat st;
  if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
  // A folder's link count also counts its subfolders on many file systems, so it says nothing
  // about second names.
  const bool linked = !S_ISDIR(st.st_mode) && st.st_nlink > 1;
  if (linked && (*loaded = hard_link_find(seen, &st))) return 0;
  // From here the object is on the model's list without a reference, so after a failure model_free
  // still finds it.
  struct object *object = *loaded = object_new(model, &st);
  if (!object) return -ENOMEM;
  int result = linked ? hard_link_add(seen, &st, object) : 0;
  if (result != 0) return result;
  if (S_ISREG(st.st_mode)) return read_file(folder, name, object, (size_t)st.st_size);
  if (S_ISLNK(st.st_mode)) return read_link(folder, name, object, (size_t)st.st_size);
  if (!S_ISDIR(st.st_mode)) return 0;
  const int inner = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (inner < 0) return -errno;
  result = load_folder(model, seen, object, inner);
  close(inner);
  return result;
}

static int load_folder(struct model *model, struct hard_links *seen, struct object *folder, int fd) {
  char **names;
  size_t count;
  int result = folder_names(fd, &names, &count);
  for (size_t i = 0; i < count && result == 0; ++i) {
    struct object *object = NULL;
    result = load_object(model, seen, fd, names[i], &object);
    if (result == 0) result = table_set(model, &folder->live, names[i], object);
    if (result == 0) result = table_set(model, &folder->durable, names[i], object);
    if (result != 0) fprintf(stderr, "power_cut_fs: cannot read %s: %s\n", names[i], strerror(-result));
  }
  names_free(names, count);
  return result;
}

int backing_load(struct model *model, int backing) {
  struct stat st;
  if (fstat(backing, &st) != 0) return -errno;
  model->root = object_new(model, &st);
  if (!model->root) return -ENOMEM;
  // Stands for model->root itself; the other objects get their references from the tables.
  object_ref(model->root);
  struct hard_links seen = {0};
  const int result = load_folder(model, &seen, model->root, backing);
  free(seen.links);
  return result;
}

// A folder must be empty before AT_REMOVEDIR works, hence the descent first; symbolic links are
// not followed but removed as names.
static int empty_folder(int folder) {
  char **names;
  size_t count;
  int result = folder_names(folder, &names, &count);
  for (size_t i = 0; i < count && result == 0; ++i) {
    struct stat st;
    if (fstatat(folder, names[i], &st, AT_SYMLINK_NOFOLLOW) != 0) {
      result = -errno;
    } else if (S_ISDIR(st.st_mode)) {
      const int inner = openat(folder, names[i], O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      result = inner < 0 ? -errno : empty_folder(inner);
      if (inner >= 0) close(inner);
      if (result == 0 && unlinkat(folder, names[i], AT_REMOVEDIR) != 0) result = -errno;
    } else if (unlinkat(folder, names[i], 0) != 0) {
      result = -errno;
    }
  }
  names_free(names, count);
  return result;
}

static int write_all(int fd, const char *data, size_t size) {
  while (size > 0) {
    const ssize_t done = write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return -errno;
    data += done;
    size -= (size_t)done;
  }
  return 0;
}

// Called once the contents are in place: writing a file or adding names to a folder would change
// the modification time again, and a folder with durable mode 0500 could not be filled by an
// ordinary user.
static int restore_attributes(int backing, const char *path, const struct object *object) {
  if (fchownat(backing, path, object->uid, object->gid, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
  // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
  if (!S_ISLNK(object->mode) && fchmodat(backing, path, object->mode & 07777, 0) != 0) return -errno;
  const struct timespec times[2] = {{.tv_nsec = UTIME_OMIT}, object->mtime};
  return utimensat(backing, path, times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

static int restore_folder(struct model *model, int backing, const char *path, const struct object *folder);

static int restore_file(int backing, const char *path, const struct object *file) {
  const int fd = openat(backing, path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -errno;
  const int result = write_all(fd, file->data, file->size);
  close(fd);
  return result;
}

static int restore_object(struct model *model, int backing, const char *path, struct object *object) {
  // With names a and b/c for one file, a is created first and b/c becomes a link to it.
  if (object->restored_at) {
    if (!S_ISDIR(object->mode)) return linkat(backing, object->restored_at, backing, path, 0) == 0 ? 0 : -errno;
    // Folders have one name: a folder renamed into a durable place while its old durable name
    // remained is laid out at the first of them only.
    return 0;
  }
  // Set before the contents are laid out, so a folder that is met again below itself is not
  // entered a second time.
  if (!(object->restored_at = strdup(path))) return -ENOMEM;
  int result;
  if (S_ISREG(object->mode)) {
    result = restore_file(backing, path, object);
  } else if (S_ISDIR(object->mode)) {
    result = mkdirat(backing, path, 0700) == 0 ? restore_folder(model, backing, path, object) : -errno;
  } else if (S_ISLNK(object->mode)) {
    result = symlinkat(object->target, backing, path) == 0 ? 0 : -errno;
  } else {
    result = mknodat(backing, path, object->mode & (S_IFMT | 07777), object->rdev) == 0 ? 0 : -errno;
  }
  return result == 0 ? restore_attributes(backing, path, object) : result;
}

static int restore_folder(struct model *model, int backing, const char *path, const struct object *folder) {
  for (size_t i = 0; i < folder->durable.count; ++i) {
    const struct entry *entry = &folder->durable.entries[i];
    char *inner = malloc(strlen(path) + strlen(entry->name) + 2);
    if (!inner) return -ENOMEM;
    // The root's path is empty, so its names get no slash: "a", then "a/b". The 2 extra bytes are
    // for the slash and the terminator.
    sprintf(inner, "%s%s%s", path, *path ? "/" : "", entry->name);
    const int result = restore_object(model, backing, inner, entry->object);
    if (result != 0) fprintf(stderr, "power_cut_fs: cannot restore %s: %s\n", inner, strerror(-result));
    free(inner);
    if (result != 0) return result;
  }
  return 0;
}

int backing_restore(struct model *model, int backing) {
  int result = empty_folder(backing);
  if (result != 0) {
    fprintf(stderr, "power_cut_fs: cannot empty the backing folder: %s\n", strerror(-result));
    return result;
  }
  // Paths left from an earlier restore would make restore_object link to files that empty_folder
  // has just removed.
  for (struct object *object = model->all; object; object = object->next) {
    free(object->restored_at);
    object->restored_at = NULL;
  }
  result = restore_folder(model, backing, "", model->root);
  return result == 0 ? restore_attributes(backing, ".", model->root) : result;
}
