// The file system's calls: each one done on the backing folder as asked, and told to the model
// (a name made or gone, bytes changed, a sync).
#pragma once

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include "durable_model.h"

// The file system's private data.
struct disk {
  struct model model;
  // The backing folder, opened before the mount: the mount may hide it.
  int backing;
};

const struct fuse_operations *power_cut_operations(void);
