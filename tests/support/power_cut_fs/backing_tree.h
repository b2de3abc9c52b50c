// The backing folder and the model: read in at mount, when all it holds is durable, and laid
// anew from the durable state after unmount, which is the power cut.
#pragma once

#include "durable_model.h"

// Builds the model of the folder open as backing (its root included). 0 or -errno.
int backing_load(struct model *model, int backing);
// Empties the folder open as backing and lays out the durable state in it. 0 or -errno; errors
// on the way are printed with the name concerned.
int backing_restore(struct model *model, int backing);
