// Built only to produce the test programs' shared precompiled header; it is an
// executable so that the header is compiled with the test programs' flags.
int main() { return 0; }
