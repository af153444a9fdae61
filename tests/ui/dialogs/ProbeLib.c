/* A shared library for the version list: built once with a version
   record and once without. */
int ptv_dialog_probe(void) { return 42; }
