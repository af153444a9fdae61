/* A library with nothing in it but its version record. */
int ptv_version_probe_answer(void);
int ptv_version_probe_answer(void) { return 42; }
