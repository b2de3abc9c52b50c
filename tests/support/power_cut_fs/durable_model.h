// What the disk holds now (the live state, the backing folder's) and what it would hold after a
// power cut (the durable state), object by object: a file's durable bytes and a folder's durable
// names change only when the program syncs them.
#pragma once

#include <stdbool.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

struct object;

struct entry {
  char *name;
  struct object *object;
};

// A folder's names, each holding a reference to its object.
struct table {
  struct entry *entries;
  size_t count;
  size_t capacity;
};

struct object {
  // The durable attributes (mode with the type, owner, modification time).
  mode_t mode;
  uid_t uid;
  gid_t gid;
  dev_t rdev;
  struct timespec mtime;
  // Names, open files and the model's root hold references; the last one frees the object.
  unsigned refs;
  // A regular file: its durable bytes, and the span of its live bytes that may differ from them.
  char *data;
  size_t size;
  size_t data_capacity;
  off_t changed_from;
  off_t changed_to;
  // A symbolic link: its target, durable with its name.
  char *target;
  // A folder: its names now, and those a power cut would leave.
  struct table live;
  struct table durable;
  // Where a restore put it already, for hard links: relative to the backing folder.
  char *restored_at;
  // Every object, for the rules that look for an object's names.
  struct object *prev;
  struct object *next;
};

struct model {
  struct object *root;
  struct object *all;
  // The ext4 rule: a file's own sync also makes its names durable (its journal commit holds
  // them), and so the names of the folders on the way to them.
  bool file_sync_keeps_names;
};

// An object of the type and attributes of st, durable as it is (its bytes empty); no references.
// Null when out of memory.
struct object *object_new(struct model *model, const struct stat *st);
void object_ref(struct object *object);
void object_unref(struct model *model, struct object *object);
void object_take_attributes(struct object *object, const struct stat *st);

// The object a name of the live state leads to, or null. path starts with '/'.
struct object *model_find(struct model *model, const char *path);
// The live folder that holds path's last name, or null; *name points at that name within path.
struct object *model_find_parent(struct model *model, const char *path, const char **name);

struct object *table_get(const struct table *table, const char *name);
// Sets or replaces the name; 0 or -ENOMEM.
int table_set(struct model *model, struct table *table, const char *name, struct object *object);
void table_remove(struct model *model, struct table *table, const char *name);

// The live bytes from..to may no longer be the durable ones.
void object_note_change(struct object *object, off_t from, off_t to);
// fsync or fdatasync through fd, or a write through an O_SYNC or O_DSYNC descriptor returning
// (the kernel follows it with the file's fsync): the file's bytes, size and attributes become
// durable. 0 or -errno.
int model_sync_file(struct model *model, struct object *file, int fd);
// fsync of a folder: its names and attributes become durable. 0 or -ENOMEM.
int model_sync_folder(struct model *model, struct object *folder, const struct stat *st);

// Frees every object, referenced or not.
void model_free(struct model *model);
