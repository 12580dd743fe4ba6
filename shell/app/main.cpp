/*
 * Hands over to run(), which never returns a status here.
 */
#include "run.hpp"

int main() { vorn::run(); }
