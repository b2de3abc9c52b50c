// Stands for an Instant Client whose own dependency (libnnz) is missing: found, but not loadable.
extern "C" int velquor_missing_dependency();
extern "C" int OCIClientVersion() { return velquor_missing_dependency(); }
