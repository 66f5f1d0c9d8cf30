// The program. Everything it does is in the core library (main.cpp and the
// modules), which the tests and the bench link as well: main() is the one
// thing they must not get.
#include "main.h"

int main(int argc, char **argv)
{
    run_pixgrid(argc, argv);
}
