/*
 * Passes the command line to CheckCommand and returns run()'s exit status.
 */
#include "rv61check/checkcommand.h"

int main(int argc, char *argv[])
{
    CheckCommand command(argc, argv);
    return command.run();
}
