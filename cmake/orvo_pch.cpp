// Compiles the shared precompiled header; the library itself stays empty.
