// The object that owns the test files' precompiled header (tests/CMakeLists.txt).
