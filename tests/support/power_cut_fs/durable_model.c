/*
 * Keeps the reference-counted objects of the model and moves state from live to durable when
 * something is synced. A folder's names sit in two tables, and each entry owns its name string and
 * one reference to its object; a file has only its durable bytes here, with one span of live bytes
 * that may differ, which a sync reads from the descriptor it is given. The objects are also on the
 * model's list, which serves to search for names and to free everything at the end. Nothing here
 * takes a lock, so calls on one model must not overlap.
 */
#include "durable_model.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

struct object *object_new(struct model *model, const struct stat *st) {
  struct object *object = calloc(1, sizeof *object);
  if (!object) return NULL;
  object_take_attributes(object, st);
  object->next = model->all;
  if (model->all) model->all->prev = object;
  model->all = object;
  return object;
}

void object_ref(struct object *object) { ++object->refs; }

static void table_release(struct model *model, struct table *table) {
  // Detached first: releasing an entry may free objects whose tables lead back here.
  struct table gone = *table;
  *table = (struct table){0};
  for (size_t i = 0; i < gone.count; ++i) {
    free(gone.entries[i].name);
    object_unref(model, gone.entries[i].object);
  }
  free(gone.entries);
}

static void object_free_memory(struct object *object) {
  free(object->data);
  free(object->target);
  free(object->restored_at);
  free(object);
}

// The object leaves the list before its tables are released, because those releases can free
// further objects and change the list too. Objects that refer to each other through their tables
// keep each other above zero; model_free frees those.
void object_unref(struct model *model, struct object *object) {
  if (--object->refs > 0) return;
  if (object->prev) object->prev->next = object->next;
  else model->all = object->next;
  if (object->next) object->next->prev = object->prev;
  table_release(model, &object->live);
  table_release(model, &object->durable);
  object_free_memory(object);
}

void object_take_attributes(struct object *object, const struct stat *st) {
  object->mode = st->st_mode;
  object->uid = st->st_uid;
  object->gid = st->st_gid;
  object->rdev = st->st_rdev;
  object->mtime = st->st_mtim;
}

static ssize_t table_index(const struct table *table, const char *name, size_t length) {
  for (size_t i = 0; i < table->count; ++i) {
    const char *candidate = table->entries[i].name;
    // candidate[length] is read only when the first length characters match, so it lies within the
    // string. It keeps "ab" from matching "abc".
    if (strncmp(candidate, name, length) == 0 && candidate[length] == '\0') return (ssize_t)i;
  }
  return -1;
}

struct object *table_get(const struct table *table, const char *name) {
  const ssize_t i = table_index(table, name, strlen(name));
  return i < 0 ? NULL : table->entries[i].object;
}

static void entry_point_at(struct model *model, struct entry *entry, struct object *object) {
  struct object *before = entry->object;
  // Taken before the old reference is dropped, in case both are the same object and that reference
  // is its last one.
  object_ref(object);
  entry->object = object;
  object_unref(model, before);
}

int table_set(struct model *model, struct table *table, const char *name, struct object *object) {
  const ssize_t i = table_index(table, name, strlen(name));
  if (i >= 0) {
    entry_point_at(model, &table->entries[i], object);
    return 0;
  }
  if (table->count == table->capacity) {
    const size_t capacity = table->capacity ? 2 * table->capacity : 8;
    struct entry *entries = realloc(table->entries, capacity * sizeof *entries);
    if (!entries) return -ENOMEM;
    table->entries = entries;
    table->capacity = capacity;
  }
  char *copy = strdup(name);
  if (!copy) return -ENOMEM;
  object_ref(object);
  table->entries[table->count++] = (struct entry){copy, object};
  return 0;
}

static void table_remove_at(struct model *model, struct table *table, size_t i) {
  // The entry is copied out and the gap closed before object_unref, which may free objects and
  // their tables. Later entries move down by one, so a caller that loops must look at index i
  // again.
  struct entry gone = table->entries[i];
  memmove(&table->entries[i], &table->entries[i + 1], (table->count - i - 1) * sizeof gone);
  --table->count;
  free(gone.name);
  object_unref(model, gone.object);
}

void table_remove(struct model *model, struct table *table, const char *name) {
  const ssize_t i = table_index(table, name, strlen(name));
  if (i >= 0) table_remove_at(model, table, (size_t)i);
}

// Walks the live tables from the root, one name at a time, without treating "." or ".." in a
// special way or following symbolic links. Repeated slashes are skipped, so "/a//b" gives a, then
// b, and a length of 0 gives the root.
static struct object *find_prefix(struct model *model, const char *path, size_t length) {
  struct object *at = model->root;
  size_t i = 0;
  for (;;) {
    while (i < length && path[i] == '/') ++i;
    if (i == length) return at;
    size_t end = i;
    while (end < length && path[end] != '/') ++end;
    if (!S_ISDIR(at->mode)) return NULL;
    const ssize_t found = table_index(&at->live, path + i, end - i);
    if (found < 0) return NULL;
    at = at->live.entries[found].object;
    i = end;
  }
}

struct object *model_find(struct model *model, const char *path) { return find_prefix(model, path, strlen(path)); }

struct object *model_find_parent(struct model *model, const char *path, const char **name) {
  const char *slash = strrchr(path, '/');
  // For "/a/b" the prefix is "/a" and the name b; for "/a" the prefix is empty, which is the root.
  // "/" has no last name and gives null.
  if (!slash || slash[1] == '\0') return NULL;
  *name = slash + 1;
  struct object *parent = find_prefix(model, path, (size_t)(slash - path));
  return parent && S_ISDIR(parent->mode) ? parent : NULL;
}

// One span covers all changes: 0..10 and then 90..100 become 0..100. Being too wide costs only
// extra copying, while bytes left out would be missed by the next sync. from >= to marks an empty
// span.
void object_note_change(struct object *object, off_t from, off_t to) {
  if (from >= to) return;
  if (object->changed_from >= object->changed_to) {
    object->changed_from = from;
    object->changed_to = to;
    return;
  }
  if (from < object->changed_from) object->changed_from = from;
  if (to > object->changed_to) object->changed_to = to;
}

static int resize_durable(struct object *file, size_t size) {
  if (size > file->data_capacity) {
    size_t capacity = file->data_capacity ? 2 * file->data_capacity : 4096;
    if (capacity < size) capacity = size;
    char *data = realloc(file->data, capacity);
    if (!data) return -ENOMEM;
    file->data = data;
    file->data_capacity = capacity;
  }
  // Bytes past the old size may be left from before a shrink and must read as zeros.
  if (size > file->size) memset(file->data + file->size, 0, size - file->size);
  file->size = size;
  return 0;
}

// The durable bytes from..to := the live ones.
static int copy_live(struct object *file, int fd, off_t from, off_t to) {
  while (from < to) {
    const ssize_t got = pread(fd, file->data + from, (size_t)(to - from), from);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -errno;
    if (got == 0) {
      memset(file->data + from, 0, (size_t)(to - from));
      break;
    }
    from += got;
  }
  return 0;
}

// The folders holding a name of object, live or durable, each with a reference for the caller.
static int folders_naming(struct model *model, struct object *object, struct object ***folders, size_t *count) {
  // The whole list is searched because objects have no link to their folders. On -ENOMEM *folders
  // and *count still describe the references taken so far, for the caller to release.
  size_t capacity = 0;
  *folders = NULL;
  *count = 0;
  for (struct object *folder = model->all; folder; folder = folder->next) {
    if (!S_ISDIR(folder->mode)) continue;
    bool names = false;
    for (size_t i = 0; i < folder->live.count && !names; ++i) names = folder->live.entries[i].object == object;
    for (size_t i = 0; i < folder->durable.count && !names; ++i) names = folder->durable.entries[i].object == object;
    if (!names) continue;
    if (*count == capacity) {
      capacity = capacity ? 2 * capacity : 4;
      struct object **more = realloc(*folders, capacity * sizeof *more);
      if (!more) return -ENOMEM;
      *folders = more;
    }
    object_ref(folder);
    (*folders)[(*count)++] = folder;
  }
  return 0;
}

// The ext4 rule: every name that leads to object now becomes durable, and every durable one that
// no longer does goes the way its live name went (to what replaced it, or away); then the same
// for the folders that hold its names, up to the root.
static int keep_names_of(struct model *model, struct object *object) {
  struct object **folders;
  size_t count;
  int result = folders_naming(model, object, &folders, &count);
  for (size_t f = 0; f < count && result == 0; ++f) {
    struct object *folder = folders[f];
    for (size_t i = 0; i < folder->durable.count;) {
      struct entry *entry = &folder->durable.entries[i];
      // Take a file durable as a.tmp and since renamed to a: the live table has no a.tmp, so that
      // name goes here, and the loop below adds a. i stays put after a removal, since the next
      // entry has moved into its place.
      struct object *now = entry->object == object ? table_get(&folder->live, entry->name) : entry->object;
      if (!now) {
        table_remove_at(model, &folder->durable, i);
        continue;
      }
      if (now != entry->object) entry_point_at(model, entry, now);
      ++i;
    }
    bool named_here = false;
    for (size_t i = 0; i < folder->live.count && result == 0; ++i) {
      if (folder->live.entries[i].object != object) continue;
      named_here = true;
      result = table_set(model, &folder->durable, folder->live.entries[i].name, object);
    }
    if (named_here && folder != model->root && result == 0) result = keep_names_of(model, folder);
  }
  for (size_t f = 0; f < count; ++f) object_unref(model, folders[f]);
  free(folders);
  return result;
}

int model_sync_file(struct model *model, struct object *file, int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -errno;
  if (S_ISREG(st.st_mode)) {
    int result = resize_durable(file, (size_t)st.st_size);
    // The span may reach past the end after a truncation: cut from 100 bytes to 10, it is 10..100,
    // so to becomes 10 and nothing is copied.
    const off_t to = file->changed_to < st.st_size ? file->changed_to : st.st_size;
    if (result == 0 && file->changed_from < to) result = copy_live(file, fd, file->changed_from, to);
    if (result != 0) return result;
    file->changed_from = file->changed_to = 0;
  }
  object_take_attributes(file, &st);
  return model->file_sync_keeps_names ? keep_names_of(model, file) : 0;
}

int model_sync_folder(struct model *model, struct object *folder, const struct stat *st) {
  // Built in full before the durable table is touched, so -ENOMEM leaves the old names as they
  // were. The extra slot keeps calloc from being asked for zero entries, where a null would look
  // like a failure.
  struct table copy = {calloc(folder->live.count + 1, sizeof(struct entry)), 0, folder->live.count + 1};
  if (!copy.entries) return -ENOMEM;
  for (size_t i = 0; i < folder->live.count; ++i) {
    char *name = strdup(folder->live.entries[i].name);
    if (!name) {
      table_release(model, &copy);
      return -ENOMEM;
    }
    object_ref(folder->live.entries[i].object);
    copy.entries[copy.count++] = (struct entry){name, folder->live.entries[i].object};
  }
  struct table before = folder->durable;
  folder->durable = copy;
  table_release(model, &before);
  object_take_attributes(folder, st);
  return 0;
}

// Leaves references alone, as model_free frees each object from the list; counting down would
// reach objects already freed.
static void table_free_memory(struct table *table) {
  for (size_t i = 0; i < table->count; ++i) free(table->entries[i].name);
  free(table->entries);
}

void model_free(struct model *model) {
  while (model->all) {
    struct object *object = model->all;
    model->all = object->next;
    table_free_memory(&object->live);
    table_free_memory(&object->durable);
    object_free_memory(object);
  }
  model->root = NULL;
}
