/* Exports a plain C symbol whose fixed result proves a looked-up call works. */
int zev_test_answer(void) { return 42; }
