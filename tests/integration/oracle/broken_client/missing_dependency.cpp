// A library the broken client needs and that is kept off the library path.
extern "C" int velquor_missing_dependency() { return 1; }
