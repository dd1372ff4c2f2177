// Compiled only to produce the test programs' shared precompiled header.
