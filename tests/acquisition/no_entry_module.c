/* A shared library that is not a driver: it lacks the ordinal lookup. */
int zev_not_a_driver(void) { return 1; }
