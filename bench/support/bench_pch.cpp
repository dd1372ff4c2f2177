// Built only to produce the benchmark programs' shared precompiled header; it
// is an executable so that the header is compiled with their flags.
int main() { return 0; }
